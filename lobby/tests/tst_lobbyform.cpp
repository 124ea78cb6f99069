// The lobby window's widget form, built offscreen: its point sizes and sheets by width, and what
// its option buttons, menu entries and prompts do, against the loopback test server on 127.0.0.1.
#include "QVLSettings.h"
#include "QVL_LobbyComm.h"
#include "QVL_TestServer.h"
#include "ScriptedPrompter.h"
#include "support/LobbyTestKit.h"

#include <QJsonArray>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>

namespace
{

// The empty functions give the lobby's calls a target without recording them; only alerts are
// kept.
class PageRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList alerts;
    Q_INVOKABLE void showAlertWindow(QVariant message, QVariant title)
    {
        alerts << title.toString() + '|' + message.toString();
    }
    Q_INVOKABLE void addTextToLobby(QVariant) {}
    Q_INVOKABLE void removeAllTableObjects() {}
    Q_INVOKABLE void removeTournamentPage() {}
};

// Answers a login with the grant and the room's data, then the room entry with the user's record
// and the chat options. The 784 sent there is the value the test waits for before touching a
// button.
QByteArray roomScenario()
{
    return R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Test Lobby", "$userId", 256, 143, 10, 2, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-key", "", "", [], [], [], 20, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_CHAT_OPTIONS", "args": ["$userId", 0, 784] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] } ] })J";
}

} // namespace

class TestLobbyForm : public QObject
{
    Q_OBJECT

private slots:
    void pointSizeForWidth_data();
    void pointSizeForWidth();
    void formBuildsAtThreeWidths_data();
    void formBuildsAtThreeWidths();
    void optionButtonsAndMenusSend();
    void fontStyleRows();
    void promptsGoThroughThePromptLayer();
};

// The rows sit on both sides of the steps at 1100 and 1400. The expected values fit width / 40, /
// 80 and / 120, rounded down: 1100 / 40 = 27.5 gives 27, and 1101 / 80 = 13.76 gives 13.
void TestLobbyForm::pointSizeForWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("points");
    QTest::newRow("1000") << 1000 << 25;
    QTest::newRow("1100") << 1100 << 27;
    QTest::newRow("1101") << 1101 << 13;
    QTest::newRow("1400") << 1400 << 17;
    QTest::newRow("1401") << 1401 << 11;
    QTest::newRow("1920") << 1920 << 16;
}

void TestLobbyForm::pointSizeForWidth()
{
    QFETCH(int, width);
    QFETCH(int, points);
    QCOMPARE(QVLMobileLobby::pointSizeForWidth(width), points);
}

// The sizes fit 2% and 3% of the window width, rounded down: 1010 gives 20.2 and 30.3, so 20px and
// 30px; 1600 gives 32px and 48px.
void TestLobbyForm::formBuildsAtThreeWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("menuSheet");
    QTest::addColumn<QString>("buttonFont");
    QTest::newRow("1000") << 1000 << "font-size:20px;"
                          << "font-size:30px;";
    QTest::newRow("1010") << 1010 << "font-size:20px;"
                          << "font-size:30px;";
    QTest::newRow("1600") << 1600 << "font-size:32px;"
                          << "font-size:48px;";
}

void TestLobbyForm::formBuildsAtThreeWidths()
{
    QFETCH(int, width);
    QFETCH(QString, menuSheet);
    QFETCH(QString, buttonFont);
    LobbyFixture f;
    // The width is set before the form is built, because the style sheets checked below are made
    // for it.
    f.lobby.resize(width, 700);
    f.lobby.setMainLayout();
    f.lobby.GenerateMenus();
    f.lobby.updateMenus();

    // The point size follows the screen's width, not the window's, so it is worked out from the
    // geometry here instead of being listed in the data rows.
    QCOMPARE(f.lobby.pointSize, QVLMobileLobby::pointSizeForWidth(f.lobby.getScreenGeometry().width()));
    QCOMPARE(f.lobby.windowTitle(), QStringLiteral("Quorvel Lobby"));
    QCOMPARE(f.lobby.pageStack->count(), 2);
    QCOMPARE(f.lobby.pageStack->currentIndex(), 0);
    f.lobby.goSettings();
    QCOMPARE(f.lobby.pageStack->currentIndex(), 1);
    f.lobby.returnToMain();
    QCOMPARE(f.lobby.pageStack->currentIndex(), 0);
    QCOMPARE(f.lobby.menuBar()->styleSheet(), menuSheet);
    QVERIFY(f.lobby.addFriendButton.styleSheet().contains(buttonFont));
    QCOMPARE(f.lobby.buttonsBox.objectName(), QStringLiteral("ButtonsBox"));
    // The window is not shown, so isVisible would be false for every child. isVisibleTo asks
    // whether the widget would appear if its parent did.
    QVERIFY(!f.lobby.buttonsBox.isVisibleTo(&f.lobby.mainBox));
    QStringList menus;
    for (QAction* a : f.lobby.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"&Friends", "Status", "Options", "Help", "&Items"}));
    // Not logged in: only "Login" of the menu-box buttons, and only the "&Login" entry enabled.
    QVERIFY(f.lobby.loginAction->isEnabled());
    QVERIFY(!f.lobby.logoutAction->isEnabled());
    QVERIFY(!f.lobby.logoutButton.isVisibleTo(&f.lobby.menuBox));
    QVERIFY(f.lobby.loginButton.isVisibleTo(&f.lobby.menuBox));
    // My status is still 0: "Appear Offline".
    QVERIFY(f.lobby.statusActions[3]->isChecked());
    QVERIFY(f.lobby.appearOfflineButton.isSelected());
}

// Logs in to a local server, works the buttons and menu entries, and compares the lobby's state
// with the commands the server received.
void TestLobbyForm::optionButtonsAndMenusSend()
{
    QVL_TestScenario s;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(roomScenario(), &s, &error), qPrintable(error));
    QVL_TestServer server(s);
    // Port 0 lets the system pick a free port; the chosen one is handed to the lobby through the
    // settings below.
    QVERIFY(server.Start(0));
    // The server runs in this same thread and moves on only when polled. The waits below must
    // therefore keep the event loop running, as the QTRY macros do; a plain sleep would stall both
    // ends.
    QTimer serverPoll;
    connect(&serverPoll, &QTimer::timeout, [&] { server.Poll(); });
    serverPoll.start(20);
    // Set before the lobby is built, so that it finds the local address from the start.
    qputenv("QVL_SITE_URL", "http://127.0.0.1/");
    settings.setUsername("tester");
    settings.setPassword("pw-marker-form");
    settings.setPortToInit(server.Port());

    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    f.lobby.resize(1000, 700);
    f.lobby.setMainLayout();
    f.lobby.GenerateMenus();
    QVERIFY(f.index.loginToLobby(QString()));
    QTRY_COMPARE_WITH_TIMEOUT(int(f.lobby.chatOptions), 784, 5000);
    f.lobby.updateMenus();
    // 784: emoticons and both time-stamp bits; "Date and Time" wins.
    QVERIFY(f.lobby.emoticonsButton.isSelected());
    QVERIFY(f.lobby.stampDateTimeButton.isSelected());
    QVERIFY(!f.lobby.stampTimeOnlyButton.isSelected());
    QVERIFY(!f.lobby.stampOffButton.isSelected());
    QVERIFY(f.lobby.logoutAction->isEnabled());

    // A chat option button: the word without emoticons, sent twice.
    f.lobby.emoticonsButton.click();
    // 784 is 0x310, so clearing the emoticon bit 0x10 leaves 768, with both time-stamp bits
    // untouched.
    QCOMPARE(int(f.lobby.chatOptions), 784 & ~0x10);
    // Waits for both copies before the loop below reads them; checking at once could find only
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(server.Commands("CM_CHAT_OPTIONS").size(), 2, 5000);
    for (const QJsonObject& c : server.Commands("CM_CHAT_OPTIONS"))
        QCOMPARE(c.value("shorts").toArray().at(0).toInt(), 784 & ~0x10);
    // A time-stamp button: only "Time Only" stays.
    f.lobby.stampTimeOnlyButton.click();
    // Of the two time-stamp bits, 0x100 is cleared and 0x200 remains, which is the "Time Only"
    // state.
    QCOMPARE(int(f.lobby.chatOptions) & 0x300, 0x200);

    // A site option button: its menu entry checked, the option word sent and kept.
    f.lobby.blockBroadcastsButton.click();
    QVERIFY(f.lobby.optionActions[3]->isChecked());
    QVERIFY(f.lobby.systemOptions & 0x40000);
    QTRY_COMPARE_WITH_TIMEOUT(server.Commands("CM_SYSTEM_OPTIONS").size(), 1, 5000);
    const QJsonArray longs = server.Commands("CM_SYSTEM_OPTIONS").at(0).value("longs").toArray();
    // JSON numbers are doubles, hence the conversion. The value at index 2 carries the new state:
    // 262144 when switched on here, 0 after the menu entry is unchecked.
    QCOMPARE(longs.at(1).toDouble(), double(0x40000));
    QCOMPARE(longs.at(2).toDouble(), double(0x40000));
    // The menu entry itself, unchecked again.
    f.lobby.optionActions[3]->trigger();
    QVERIFY(!(f.lobby.systemOptions & 0x40000));
    QTRY_COMPARE_WITH_TIMEOUT(server.Commands("CM_SYSTEM_OPTIONS").size(), 2, 5000);
    QCOMPARE(server.Commands("CM_SYSTEM_OPTIONS").at(1).value("longs").toArray().at(2).toDouble(), 0.0);

    // A status button moves the check between the Status entries and sends nothing.
    f.lobby.busyButton.click();
    // The entries exclude one another: checking entry 1 has to release entry 3, which is the
    // checked one while the status is 0.
    QVERIFY(f.lobby.statusActions[1]->isChecked());
    QVERIFY(!f.lobby.statusActions[3]->isChecked());

    f.lobby.logout();
    // Commands arrive in the order sent, so once the goodbye is in, a further option command from
    // the status button would have been counted as well.
    QTRY_COMPARE_WITH_TIMEOUT(server.Commands("CM_GOODBYE").size(), 1, 5000);
    QCOMPARE(server.Commands("CM_SYSTEM_OPTIONS").size(), 2);
}

// The top byte of fontKey holds the face in its low bits and the style in 0xC0; the other three
// bytes hold the colour. Row 3 turns 0x05 into 0xC5, which is bold and italic, and keeps the rest.
void TestLobbyForm::fontStyleRows()
{
    LobbyFixture f;
    f.lobby.setMainLayout();
    f.lobby.fontKey = 0x050000FF; // face 5, red
    f.lobby.setUserFontStyle(f.lobby.fontStyleList->model()->index(3, 0));
    QCOMPARE(f.lobby.fontKey, 0xC50000FFu);
    QVERIFY(f.lobby.getSampleFont().bold());
    QVERIFY(f.lobby.getSampleFont().italic());
    // Red is the lowest byte of the key, but the text form puts red first, so 0x0000FF reads as
    // FF0000.
    QCOMPARE(f.lobby.getSampleTextColor(), QStringLiteral("FF0000"));
    f.lobby.setUserFontStyle(f.lobby.fontStyleList->model()->index(0, 0));
    // Row 0 has to clear both style bits again, not just add to them, and leave face 5 and the
    // colour alone.
    QCOMPARE(f.lobby.fontKey, 0x050000FFu);
    QCOMPARE(f.lobby.fontStyleList->currentRow(), 0);
    QCOMPARE(f.lobby.fontNameList->currentRow(), 5);
}

void TestLobbyForm::promptsGoThroughThePromptLayer()
{
    LobbyFixture f;
    ScriptedPrompter prompter;
    // Answers are queued ahead and used in order: Yes goes to the direct prompt, which returns 1,
    // and No to the one that removeAllIgnored puts up.
    prompter.answer(QMessageBox::Yes);
    prompter.answer(QMessageBox::No);
    QCOMPARE(f.lobby.promptAreYouSure("Sure?", "Really?"), 1);
    f.lobby.removeAllIgnored();
    QCOMPARE(prompter.asked.size(), 2);
    QCOMPARE(prompter.asked.at(1).title, QStringLiteral("Remove all Ignored Players"));
    QCOMPARE(prompter.asked.at(1).text,
             QStringLiteral("Are you sure you want to remove\nall the players you are ignoring?"));
    QCOMPARE(prompter.asked.at(1).buttons, QMessageBox::Yes | QMessageBox::No);
    // The first two answers are used up, so the third prompt needs its own; No must come back as
    // 0.
    prompter.answer(QMessageBox::No);
    QCOMPARE(f.lobby.promptAreYouSure("Sure?", "Really?"), 0);
    QCOMPARE(prompter.unexpected, 0);
}

QVL_LOBBY_TEST_MAIN(TestLobbyForm)
#include "tst_lobbyform.moc"
