// The friends window's hidden widget interface: the point size from the screen, the layout, the
// font lists' bit arithmetic, the option buttons and menus, the view switches and queues; and over
// the loopback test server the colour dialog, the remove-all questions, a group's removal in
// packets and the context menu by permission word.
#include "ChatFontTables.h"
#include "FakeSite.h"
#include "PasswordVault.h"
#include "QTMessageDialog.h"
#include "QVLMobileFriends.h"
#include "QVLSettings.h"
#include "QVL_Conn.h"
#include "QVL_FriendsComm.h"
#include "QVL_TestServer.h"
#include "SitePaths.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

// The scenario grants carry the same id as a literal 1001, and the packet checks expect kMyId as
// the first long, so a change here must be made in the JSON text too.
const uint kMyId = 1001;

// Logged in as 1001 with the permission word given; room entry granted as Online.
QByteArray scenario(uint permissions)
{
    // %1 is the single placeholder and stands unquoted, so the permission word goes in as a JSON
    // number: 0x31 becomes 49. The two rules cover the login and the room entry, which login()
    // waits for before it returns.
    return QStringLiteral(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, %1, 5, 6, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })")
        .arg(permissions)
        .toUtf8();
}

// The window on a screen of our choosing.
class FormWindow : public QVLMobileFriends
{
public:
    // Set this before setMainLayout(), which derives the point size and the window height from it.
    // The default gives 9 points and a height of 540.
    QRect screenArea = QRect(0, 0, 1920, 1080);

protected:
    // Overriding this makes the layout results independent of whatever screen the offscreen
    // platform reports.
    QRect availableScreenGeometry() const override { return screenArea; }
};

// Runs `answer` once on the first modal window that `match` accepts; gives up after 20 s.
void answerModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> answer)
{
    // Call this before the statement that opens the dialog: a modal dialog blocks its caller, and
    // this timer then fires inside the dialog's own event loop. Timer and counter live on the heap
    // because they outlast this function.
    auto* timer = new QTimer;
    auto* tries = new int(0);
    // Captured by value, since the parameters are gone when the first tick comes. Answers that
    // capture a test's locals by reference need those locals to live until the tick, which holds
    // while the test waits in the blocking call.
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !match(w)) {
            // A miss keeps the timer running. With 20 ms per tick the 1000th miss falls through to
            // the clean-up below without calling `answer`.
            if (++*tries < 1000)
                return;
        } else {
            answer(w);
        }
        // Stopping first means no later tick reads the deleted counter. The timer is emitting this
        // very signal, so it is released with deleteLater() and not deleted directly.
        timer->stop();
        timer->deleteLater();
        delete tries;
    });
    timer->start(20);
}

// Dialogs are recognised by object name, so a changed title or text does not break the match; a
// changed object name leaves the dialog unanswered.
bool named(QWidget* w, const char* name)
{
    return w->objectName() == QLatin1String(name);
}

void answerLoginDialog()
{
    // Has to be queued before loginToFriendsServer(), which blocks in this dialog. Clicking the
    // real Ok button takes the dialog's own accept path and does not just close it.
    answerModal([](QWidget* w) { return named(w, "myDialog"); },
                [](QWidget* w) {
                    w->findChild<QLineEdit*>("username")->setText("annika");
                    w->findChild<QLineEdit*>("password")->setText("pw");
                    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
}

void clickButtonText(QWidget* w, const QString& text)
{
    // The text must match exactly, including any "&" mnemonic. The function returns right after
    // the click because the click may close the dialog and take the remaining buttons with it.
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    QFAIL(qPrintable("no button " + text));
}

PlayerItem friendRecord(uint id, const QString& name, const QString& group, int status = CS_ONLINE)
{
    // The status is the part that callers vary; the other numbers are fixed filler. Tests pass 0
    // for records that need not be online and an empty group for a blocked player.
    PlayerItem p(id, nullptr, nullptr, ushort(status), 0, 3, 7, 0);
    p.name = name;
    p.groupName = group;
    return p;
}

QTreeWidgetItem* rowWithText(QTreeWidget& tree, const QString& text)
{
    // Player and group rows sit below the head rows, and without the recursive flag findItems()
    // would look at the top level only. If a name occurs in more than one branch the first hit is
    // returned, and with no hit the result is null.
    const QList<QTreeWidgetItem*> rows = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return rows.isEmpty() ? nullptr : rows.first();
}

QStringList menuTexts(QMenu* menu)
{
    // Separators become "--", so one list comparison covers the texts, their order and where the
    // separators stand. Mnemonics and trailing spaces are kept as they are in the action texts.
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls init() and cleanup() around
// each data row, so a row starts with a new FakeSite and without a game server. Tests that need
// the server call login() with a window of their own. A slot ending in _data supplies the rows for
// the slot of the same name.
class TestFriendsForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pointSizeFromScreen_data();
    void pointSizeFromScreen();
    void layoutTree();
    void fontSlots_data();
    void fontSlots();
    void sampleFollowsTheWords();
    void setChatOptionsSelectsRows();
    void optionButtonsWithoutMenus();
    void chatButtonsKeepOtherBits();
    void menusAndOptionHandlers();
    void updateMenusFromWords();
    void viewSwitches();
    void queues();
    void groupDialog_data();
    void groupDialog();
    void headMenus();
    void userChoiceWithoutChatButton();

    void colourDialog();
    void removeAll_data();
    void removeAll();
    void groupOfThirtyInPackets();
    void contextMenuByPermissions_data();
    void contextMenuByPermissions();

private:
    void login(FormWindow& window, uint permissions);

    // Stays null in tests that never call login(); cleanup() can delete it regardless, because
    // deleting null does nothing.
    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
    FakeSite* site = nullptr;
};

void TestFriendsForm::init()
{
    // The site gets a new base address with every start, so the environment variable is written
    // again each time, before a test creates its window. If start() fails, Qt Test does not run
    // the test function.
    site = new FakeSite;
    QVERIFY(site->start());
    qputenv("QVL_SITE_URL", site->baseUrl().toUtf8());
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    // `settings` is not owned by this fixture and keeps its state from one test to the next, so
    // the option is put back here each time.
    settings.setSaveUserOption(false);
}

void TestFriendsForm::cleanup()
{
    // The timer goes first because its callback dereferences `server`. The pointers are reset to
    // null so that the next cleanup() does not delete them twice when its test never logged in.
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
    delete site;
    site = nullptr;
    // Otherwise the next test would inherit the port of a server that no longer exists.
    qunsetenv(QVLMobileFriends::friendsPortEnv);
    // Message dialogs can outlive the window that raised them. A leftover one could still be the
    // active modal widget when the next test waits for its own dialog.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QTMessageDialog*>(w))
            w->deleteLater();
    }
    // deleteLater() needs an event loop to take effect, and none runs here. Sending the deferred
    // deletes with a null receiver covers all objects, so finished answerModal() timers are freed
    // as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFriendsForm::login(FormWindow& window, uint permissions)
{
    // The steps depend on each other: the server must be listening before its port is known, the
    // port must be in the environment before the window connects, and the dialog's answer must be
    // queued before the call that blocks on it.
    QVL_TestScenario parsed;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(scenario(permissions), &parsed, &error), qPrintable(error));
    server = new QVL_TestServer(parsed);
    QVERIFY(server->Start(0));
    qputenv(QVLMobileFriends::friendsPortEnv, QByteArray::number(server->Port()));
    serverPoll = new QTimer;
    // The server makes progress through this timer on the test's own thread, so it reads and
    // answers only while an event loop runs, as in a modal dialog or a QTRY wait. The callback
    // reads the member on each tick and does not keep a copy of the pointer.
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);
    answerLoginDialog();
    QCOMPARE(window.loginToFriendsServer(), QString("okay"));
    // "okay" comes back before the scenario's grants have necessarily been handled, so the test
    // waits until the connection reports Online. Only then is the permission word compared.
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->GetConn(0)->m_State), int(CS_ONLINE), 10000);
    QCOMPARE(window.friendsComm->Get_Permissions(), permissions);
}

// ---------------------------------------------------------------------------------------------

void TestFriendsForm::pointSizeFromScreen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("points");

    // The expected values fit a truncated division with three steps: width/40 up to 1100 (1024/40
    // = 25.6, so 25), width/80 up to 1400 (1101/80 = 13.76, so 13) and width/200 above (1401/200 =
    // 7.005, so 7). The size therefore drops at each boundary, which is why both sides of each are
    // listed.
    QTest::newRow("1024") << 1024 << 768 << 25;
    QTest::newRow("1100, last of the narrow step") << 1100 << 800 << 27;
    QTest::newRow("1101, first of the middle step") << 1101 << 800 << 13;
    QTest::newRow("1280") << 1280 << 875 << 16;
    QTest::newRow("1400, last of the middle step") << 1400 << 900 << 17;
    QTest::newRow("1401, first of the wide step") << 1401 << 900 << 7;
    QTest::newRow("1920") << 1920 << 1080 << 9;
    QTest::newRow("2560") << 2560 << 1440 << 12;
}

void TestFriendsForm::pointSizeFromScreen()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, points);

    // The static function is checked by itself first, so a wrong step can be told apart from a
    // layout that fails to apply the right one.
    QCOMPARE(QVLMobileFriends::pointSizeForWidth(width), points);
    FormWindow window;
    window.screenArea = QRect(0, 0, width, height);
    window.setMainLayout();
    QCOMPARE(window.pointSize, points);
    // Integer halves: the 875 pixel row expects 437.
    QCOMPARE(window.height(), height / 2);
    // The widgets that the sizing walks follow the point size, the option buttons too.
    QCOMPARE(window.fontSizeList->styleSheet(), QStringLiteral("font-size:%1pt;height:6em;").arg(points));
    QCOMPARE(window.statusBusyButton.font().pointSize(), points);
    QCOMPARE(window.returnLabel.font().pointSize(), points);
    QCOMPARE(window.timestampOptionsBox.font().pointSize(), points);

    // A later login on another screen sizes the same widgets again.
    QPointer<QStackedWidget> stack = window.mainStack;
    window.screenArea = QRect(0, 0, 1100, 600);
    window.setMainLayout();
    // A QPointer turns null when its object is destroyed, so this holds only if the same stack was
    // kept. A raw pointer could match a new stack that happened to land at the old address.
    QVERIFY(window.mainStack == stack);
    QCOMPARE(window.pointSize, 27);
    QCOMPARE(window.height(), 300);
}

void TestFriendsForm::layoutTree()
{
    FormWindow window;
    window.chatOptions = 9; // past the seven sizes: no size row is chosen
    window.setMainLayout();

    QVERIFY(window.layoutBuilt());
    QCOMPARE(window.windowTitle(), QString("Quorvel Friends"));
    QCOMPARE(window.mainStack->count(), 2);
    QCOMPARE(window.mainStack->currentIndex(), 0);
    // isHidden() reads the widget's own flag. isVisible() would be false for every child here,
    // because the window itself is never shown.
    QVERIFY(window.buttonsBox.isHidden());
    QVERIFY(window.chatTree.isHidden());
    QVERIFY(!window.friendsTree.isHidden());
    QVERIFY(window.isHidden());
    // The title line is laid out, but its box sits on no page.
    QCOMPARE(window.chatTitleLabel.parentWidget(), &window.statusLineBox);
    QVERIFY(!window.statusLineBox.parentWidget());
    QVERIFY(window.mainStack->widget(0)->isAncestorOf(&window.friendsTree));
    QVERIFY(window.mainStack->widget(1)->isAncestorOf(&window.fontOptionsBox));
    QCOMPARE(window.buttonsBox.objectName(), QString("ButtonsBox"));

    QCOMPARE(window.fontSizeList->count(), 7);
    QCOMPARE(window.fontNameList->count(), 17);
    // The row number is what gets stored in the font word, so the order of this list is part of
    // the data format. Moving an entry would give saved and received words a different font.
    QCOMPARE(window.fontNameList->item(8)->text(), QString("Tempus Sans ITC"));
    QCOMPARE(window.fontNameList->item(11)->text(), QString("Jokerman"));
    QCOMPARE(window.fontStyleList->count(), 4);
    QVERIFY(window.fontSizeList->selectedItems().isEmpty());

    // Option buttons in their groups, in set-up order.
    const QList<QVLOptionsButton*> group4 = buttonList.value(4);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // The comparison is by address and order, so the list must hold this window's own buttons and
    // none left from an earlier window.
    QCOMPARE(group4, (QList<QVLOptionsButton*>{&window.timestampOffButton, &window.timestampDateTimeButton,
                                               &window.timestampTimeOnlyButton}));
    QCOMPARE(window.playerColorsButton.text(), QString("Player's Colors"));
    QCOMPARE(window.onlineToFriendsOnlyButton.savedValue(), 4);

    window.goSettings();
    QCOMPARE(window.mainStack->currentIndex(), 1);
    window.returnToMain();
    QCOMPARE(window.mainStack->currentIndex(), 0);
}

void TestFriendsForm::fontSlots_data()
{
    // The rows spell out the layout of both words. In the font word, bits 31 and 30 are bold and
    // italic, bits 29 to 24 the name row and the low 24 bits the colour. In the chat options the
    // low four bits hold the size row and the rest are display switches.
    QTest::addColumn<int>("list"); // 0 size, 1 name, 2 style
    QTest::addColumn<int>("row");
    QTest::addColumn<uint>("fontKey");
    QTest::addColumn<int>("chatOptions");
    QTest::addColumn<uint>("newFontKey");
    QTest::addColumn<int>("newChatOptions");

    // The low nibble A is replaced by 3 and the upper twelve bits, 0xFF5, stay.
    QTest::newRow("size row 3 keeps the display bits") << 0 << 3 << 0xC0123456u << 0xFF5A << 0xC0123456u << 0xFF53;
    QTest::newRow("size row 6") << 0 << 6 << 0u << 0x0100 << 0u << 0x0106;
    // Row 11 is 0x0B; joined with the style bits 0xC0 it gives the top byte 0xCB.
    QTest::newRow("name row 11 keeps colour and style") << 1 << 11 << 0xC0123456u << 0 << 0xCB123456u << 0;
    // The top byte 0x7F is italic (0x40) plus name 0x3F. Clearing the name leaves 0x40, and the
    // colour 000001 is untouched.
    QTest::newRow("name row 0 clears the name bits") << 1 << 0 << 0x7F000001u << 5 << 0x40000001u << 5;
    QTest::newRow("style Regular clears both bits") << 2 << 0 << 0xFF123456u << 0 << 0x3F123456u << 0;
    // The top byte 0x85 is bold with name row 5. Choosing Italic gives 0x45: the style is
    // replaced, not added to, so the bold bit has to go.
    QTest::newRow("style Italic") << 2 << 1 << 0x85123456u << 0 << 0x45123456u << 0;
    QTest::newRow("style Bold") << 2 << 2 << 0x05123456u << 0 << 0x85123456u << 0;
    QTest::newRow("style Bold Italic") << 2 << 3 << 0x05000000u << 0 << 0xC5000000u << 0;
}

void TestFriendsForm::fontSlots()
{
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(uint, fontKey);
    QFETCH(int, chatOptions);

    FormWindow window;
    window.setMainLayout();
    window.fontKey = fontKey;
    window.chatOptions = uint16_t(chatOptions);
    // The order must match the numbers in the "list" column: size, name, style.
    QListWidget* lists[] = {window.fontSizeList, window.fontNameList, window.fontStyleList};
    // Through the list's own click signal, as a click on the row would send it.
    emit lists[list]->clicked(lists[list]->model()->index(row, 0));

    // QTEST fetches the expected value by column name and needs the same type as the column, hence
    // the casts here and on the 16-bit chat options below.
    QTEST(uint(window.fontKey), "newFontKey");
    QTEST(int(window.chatOptions), "newChatOptions");
}

void TestFriendsForm::sampleFollowsTheWords()
{
    FormWindow window;
    window.setMainLayout();
    // The top byte 0xCB splits into 11 for bold and italic and 001011 for name row 11.
    window.fontKey = 0xCB0A0B0Cu; // bold italic, Jokerman, colour 0x0C0B0A as red 0x0A
    window.chatOptions = 6;
    window.setSampleFont();
    QCOMPARE(window.sampleLabel.font().family(), QString("Jokerman"));
    // Size row 6, the last of the seven, stands for 18 points.
    QCOMPARE(window.sampleLabel.font().pointSize(), 18);
    QVERIFY(window.sampleLabel.font().italic());
    // 75 is the value of QFont::Bold on Qt 5's weight scale.
    QCOMPARE(window.sampleLabel.font().weight(), 75);
    QCOMPARE(window.fontStyleList->currentRow(), 3);
    QCOMPARE(window.fontNameList->currentRow(), 11);
    // The colour is stored with red in the lowest byte, so 0A0B0C in the word is written in the
    // reverse order in the style sheet.
    QCOMPARE(window.sampleLabel.styleSheet(), QString("color:#0C0B0A;"));

    // Rows past the lists change neither the selection nor the font attribute.
    window.fontKey = 0x3F000000u;
    window.chatOptions = 12;
    window.setSampleFont();
    // Name index 63 and size index 12 are past lists of 17 and 7 entries, so the values from the
    // first call stay in place. The style has just two bits and cannot be out of range: 00 still
    // selects Regular and switches italic off.
    QCOMPARE(window.fontNameList->currentRow(), 11);
    QCOMPARE(window.sampleLabel.font().family(), QString("Jokerman"));
    QCOMPARE(window.sampleLabel.font().pointSize(), 18);
    QCOMPARE(window.fontStyleList->currentRow(), 0);
    QVERIFY(!window.sampleLabel.font().italic());
}

void TestFriendsForm::setChatOptionsSelectsRows()
{
    FormWindow window;
    window.setMainLayout();
    // Name row 5 comes from the top byte 0x05 and size row 4 from the low nibble of 0x0104.
    window.Rcv_SetChatOptions(0x05000000u, 0x0104);
    QCOMPARE(window.fontSizeList->currentRow(), 4);
    QCOMPARE(window.fontNameList->currentRow(), 5);
    // Indexes past the lists fall back to the first entries.
    window.Rcv_SetChatOptions(0x3F000000u, 0x000F);
    // This differs from setSampleFont(), which leaves the old row standing for an index out of
    // range: here 15 and 63 both end at row 0.
    QCOMPARE(window.fontSizeList->currentRow(), 0);
    QCOMPARE(window.fontNameList->currentRow(), 0);
    // The fallback affects the selected rows alone. Both words are kept as received, so opening
    // the settings does not by itself rewrite a stored value.
    QCOMPARE(window.fontKey, 0x3F000000u);
    QCOMPARE(int(window.chatOptions), 0x000F);
}

void TestFriendsForm::optionButtonsWithoutMenus()
{
    FormWindow window;
    window.setMainLayout();
    window.systemOptions = 0x40000;
    window.chatOptions = 0x0105;

    // No menu bar: status and site-option buttons change only their own selection.
    window.statusBusyButton.click();
    QVERIFY(window.statusBusyButton.isSelected());
    window.blockAllBroadcastsButton.click();
    QVERIFY(window.blockAllBroadcastsButton.isSelected());
    // GenerateMenus() has not been called, so there are no menu entries to carry the effect.
    // menusAndOptionHandlers() shows these kinds of button working once the entries exist.
    QCOMPARE(window.systemOptions, 0x40000u);
    QCOMPARE(int(window.chatOptions), 0x0105);

    // A click on the selected "Date and Time" leaves no time stamps; "OFF" stays unselected.
    window.timestampDateTimeButton.setSelected(true, 24);
    // The group allows having nothing selected: this click removes bit 0x0100 from 0x0105 and
    // leaves the size 5.
    window.timestampDateTimeButton.click();
    QVERIFY(!window.timestampDateTimeButton.isSelected());
    QVERIFY(!window.timestampOffButton.isSelected());
    QCOMPARE(int(window.chatOptions), 0x0005);
    // "Time Only" in the exclusive group.
    window.timestampTimeOnlyButton.click();
    // Bit 0x0200 joins the size 5. The next click swaps it for 0x0100, so the two time-stamp bits
    // are not set together by the buttons.
    QCOMPARE(int(window.chatOptions), 0x0205);
    window.timestampDateTimeButton.click();
    QCOMPARE(int(window.chatOptions), 0x0105);
    QVERIFY(!window.timestampTimeOnlyButton.isSelected());
}

void TestFriendsForm::chatButtonsKeepOtherBits()
{
    FormWindow window;
    window.setMainLayout();
    window.chatOptions = 0x0F03; // size 3, both time-stamp bits, colours and fonts
    window.emoticonsButton.click();
    // Emoticons is bit 0x10 and the exits and entries table bit 0x80. Each click flips its own
    // bit, so the second emoticons click takes 0x0F93 back to 0x0F83.
    QCOMPARE(int(window.chatOptions), 0x0F13);
    window.exitsEntriesTableButton.click();
    QCOMPARE(int(window.chatOptions), 0x0F93);
    window.emoticonsButton.click();
    QCOMPARE(int(window.chatOptions), 0x0F83);
    // The group's bits follow its buttons: colours on, fonts off as its button shows.
    window.playerColorsButton.click();
    // The word was assigned directly, without updateMenus(), so the fonts button was never
    // selected. The click recomputes the pair from the buttons: 0x400 stays for colours, 0x800 for
    // fonts is cleared, and 0x0F83 becomes 0x0783.
    QCOMPARE(int(window.chatOptions), 0x0783);
}

void TestFriendsForm::menusAndOptionHandlers()
{
    FormWindow window;
    window.setMainLayout();
    // 0x8000 blocks all broadcasts and 0x40000 is online to friends only. The word is set before
    // GenerateMenus() because the new entries take their check marks from it.
    window.systemOptions = 0x8000 | 0x40000;
    window.GenerateMenus();

    // Without a comm object no broadcast entries.
    QVERIFY(!window.broadcastAllFriendsAction && !window.broadcastGroupAction && !window.broadcastEveryoneAction);
    QVERIFY(window.blockAllBroadcastsAction->isChecked());
    QVERIFY(window.onlineToFriendsOnlyAction->isChecked());
    QVERIFY(!window.onlineToFriendsOnlyAction->isEnabled());
    QVERIFY(!window.whereIsAction->isEnabled());
    QCOMPARE(window.addFriendAction->text(), QString("Add a New Friend "));
    QCOMPARE(window.showOnlyOnlineAction->text(), QString("Show Only Online"));

    // Unchecking "Announce Friend Online" sets the "no announce" bit.
    window.announceFriendOnlineAction->setChecked(false);
    // setChecked() emits toggled() but not triggered(), so the signal that a user's click would
    // send is raised by hand.
    emit window.announceFriendOnlineAction->triggered(false);
    QVERIFY(window.systemOptions & 0x80000);
    // A site-option button now carries its effect through the entry.
    window.showOnlyOnlineButton.click();
    QVERIFY(window.showOnlyOnlineAction->isChecked());
    // Show only online is stored directly, as bit 0x10000. Sound and announcing are stored
    // inverted, so there a selected button means a cleared bit.
    QVERIFY(window.systemOptions & 0x10000);
    window.soundForChatsButton.click(); // selected: sound on, the "no sound" bit clear
    QVERIFY(!(window.systemOptions & 0x20000));
    window.soundForChatsButton.click();
    QVERIFY(window.systemOptions & 0x20000);

    // Status buttons check their entry alone.
    window.statusDndButton.click();
    QVERIFY(window.statusDndAction->isChecked());
    QVERIFY(!window.statusOnlineAction->isChecked());

    // A fresh build replaces the entries.
    QPointer<QAction> old = window.whereIsAction;
    window.GenerateMenus();
    // The old action is really destroyed, so a plain pointer to a menu entry must not be kept
    // across a GenerateMenus() call.
    QVERIFY(!old);
    QVERIFY(window.whereIsAction);
}

void TestFriendsForm::updateMenusFromWords()
{
    FormWindow window;
    window.setMainLayout();
    window.GenerateMenus();
    // This test goes the opposite way from the click tests: the words are set first and
    // updateMenus() has to bring entries and buttons into line. 0x20000 means no sound and 0x10000
    // show only online.
    window.systemOptions = 0x20000 | 0x10000;
    window.chatOptions = 0x0300 | 0x10 | 0x800;
    window.updateMenus();
    // Own status 0 shows as Appear Offline.
    QVERIFY(window.statusAppearOfflineAction->isChecked());
    QVERIFY(window.statusAppearOfflineButton.isSelected());
    QVERIFY(!window.statusOnlineButton.isSelected());
    QVERIFY(window.showOnlyOnlineButton.isSelected());
    QVERIFY(!window.soundForChatsButton.isSelected());
    // Bit 0x80000 is clear, and since it means "do not announce", the button shows as selected.
    QVERIFY(window.announceFriendOnlineButton.isSelected());
    QVERIFY(!window.announceFriendOnlineButton.isEnabled());
    // Both time-stamp bits, 0x0100 and 0x0200, are set, yet one button of the exclusive group can
    // be shown: the date-and-time bit takes precedence.
    QVERIFY(window.timestampDateTimeButton.isSelected());
    QVERIFY(!window.timestampTimeOnlyButton.isSelected());
    QVERIFY(!window.timestampOffButton.isSelected());
    QVERIFY(window.emoticonsButton.isSelected());
    QVERIFY(window.playerFontsButton.isSelected());
    QVERIFY(!window.playerColorsButton.isSelected());
    QVERIFY(window.loginAction->isEnabled());
    QVERIFY(!window.logoutAction->isEnabled());
}

void TestFriendsForm::viewSwitches()
{
    FormWindow window;
    window.updateMenuButtons(); // before the layout: nothing may become a window of its own
    QVERIFY(window.loginButton.isHidden());
    window.setMainLayout();

    // Setting the flag directly lets the logged-in button row be tested without a server.
    window.loggedIn = true;
    window.updateMenuButtons();
    QVERIFY(window.loginButton.isHidden());
    QVERIFY(!window.logoutButton.isHidden());

    window.toggleAddPlayersButton();
    // The buttons box and the chat display take turns: showing one hides the other, and the
    // button's text names what the next click does.
    QVERIFY(!window.buttonsBox.isHidden());
    QVERIFY(window.chatBox.isHidden());
    QCOMPARE(window.editFriendsButton.text(), QString("Hide Friends"));
    window.toggleAddPlayersButton();
    QVERIFY(window.buttonsBox.isHidden());
    QVERIFY(!window.chatBox.isHidden());
    QCOMPARE(window.editFriendsButton.text(), QString("Edit Friends"));

    // "See Chats" with the chat tree hidden shows it and clears show-only-online.
    window.systemOptions = 0x10000;
    window.setOnlineFriends();
    QCOMPARE(window.seeChatsButton.text(), QString("See Friends"));
    QVERIFY(!window.chatTree.isHidden());
    QVERIFY(window.friendsTree.isHidden());
    // The chat view drops bit 0x10000 and switching back to the friends sets it again, so the
    // option word changes along with the view.
    QCOMPARE(window.systemOptions, 0u);
    window.setOnlineFriends();
    QCOMPARE(window.seeChatsButton.text(), QString("See Chats"));
    QCOMPARE(window.systemOptions, 0x10000u);
    QVERIFY(window.chatTree.isHidden());

    // Logged out: the box goes, the chat display comes back, "Login" is the only menu-row button.
    window.toggleAddPlayersButton();
    window.logout();
    // The box was opened just before, so this shows that logout() itself puts the view back.
    QVERIFY(window.buttonsBox.isHidden());
    QVERIFY(!window.chatBox.isHidden());
    QVERIFY(!window.loginButton.isHidden());
    for (QVLPushButton* b :
         {&window.logoutButton, &window.seeChatsButton, &window.settingsButton, &window.editFriendsButton})
        QVERIFY(b->isHidden());
}

void TestFriendsForm::queues()
{
    FormWindow window;
    // An empty queue yields an empty string or request 0, not an error, so neither value can be
    // told apart from "nothing queued".
    QCOMPARE(window.getNextQueuedData(), QString(""));
    QCOMPARE(int(window.getNextRequest()), 0);
    window.addQueuedData("first");
    window.addQueuedData("second");
    window.addQueuedRequest(QVLMobileFriends::QueuedRequests(7));
    // Entries come out in the order they went in. The request queued last is still there once the
    // data queue is empty, since the two queues are separate.
    QCOMPARE(window.getNextQueuedData(), QString("first"));
    QCOMPARE(window.getNextQueuedData(), QString("second"));
    QCOMPARE(window.getNextQueuedData(), QString(""));
    QCOMPARE(int(window.getNextRequest()), 7);
    QCOMPARE(int(window.getNextRequest()), 0);
}

void TestFriendsForm::groupDialog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("chosen");

    // The text has 22 characters, so ten spaces bring it to 32; the second row's 37 characters get
    // none. With no current group the dialog starts on the first one, Alpha.
    QTest::newRow("padded to 32") << "Get Group to Broadcast"
                                  << "" << QString("Get Group to Broadcast") + QString(10, ' ') << "Alpha";
    QTest::newRow("longer stays whole") << "Get Group to Remove from Friends List"
                                        << "Club"
                                        << "Get Group to Remove from Friends List"
                                        << "Club";
}

void TestFriendsForm::groupDialog()
{
    QFETCH(QString, text);
    QFETCH(QString, current);
    QFETCH(QString, heading);

    FormWindow window;
    window.setMainLayout();
    // The dialog offers the groups found in the tree, so at least one friend per group has to be
    // filed before it opens.
    window.friendsTree.addFriend(friendRecord(5, "anna", "Alpha"));
    window.friendsTree.addFriend(friendRecord(6, "bert", "Club"));
    QString seenHeading;
    answerModal([](QWidget* w) { return named(w, "groupNameDialog"); },
                [&](QWidget* w) {
                    // Read while the dialog is open, because its label may no longer exist once
                    // getGroupNameDialog() has returned.
                    seenHeading = w->findChild<QLabel*>("groupHeading")->text();
                    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
    QTEST(window.getGroupNameDialog(text, current), "chosen");
    QCOMPARE(seenHeading, heading);

    answerModal([](QWidget* w) { return named(w, "groupNameDialog"); },
                [](QWidget* w) { w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    // Cancel gives an empty string even when a current group was preselected.
    QCOMPARE(window.getGroupNameDialog(text, current), QString(""));
}

void TestFriendsForm::headMenus()
{
    FormWindow window;
    window.setMainLayout();
    window.friendsTree.addFriend(friendRecord(5, "anna", "Alpha"));
    // Must come before the table below, which reads the three head pointers as it is built.
    window.friendsTree.addTreeTopItems();
    const struct {
        QTTreeWidgetItem* head;
        QStringList texts;
    } heads[] = {
        {window.friendsTree.friendsHead(), {"Add a New Friend ", "Remove all Friends"}},
        {window.friendsTree.blockedHead(), {"Add a New Blocked Player ", "Remove all Blocked Players"}},
        {window.friendsTree.ignoredHead(), {"Ignore a new Player ", "Remove all Ignored Players"}},
    };
    for (const auto& h : heads) {
        QVERIFY(h.head);
        // The caller owns the menu that is returned, and the unique_ptr releases it at the end of
        // each round.
        std::unique_ptr<QMenu> menu(window.buildPopupMenu(h.head));
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu.get()), h.texts);
    }
    // A group row shows no menu, and a row without a record neither.
    QVERIFY(!window.buildPopupMenu(rowWithText(window.friendsTree, "Alpha")));
    QVERIFY(!window.buildPopupMenu(nullptr));
}

void TestFriendsForm::userChoiceWithoutChatButton()
{
    FormWindow window;
    window.setMainLayout();
    // The Do Not Disturb status is what this case is about: the choice dialog then comes without
    // its chat button.
    window.friendsTree.addFriend(friendRecord(5, "anna", "Alpha", CS_DND));
    QTreeWidgetItem* row = rowWithText(window.friendsTree, "anna");
    QVERIFY(row);
    window.friendsTree.setCurrentItem(row);
    // Starts at -1 so that an answer that never ran is not mistaken for a dialog without buttons.
    int buttons = -1;
    answerModal([](QWidget* w) { return named(w, "userChoiceDialog"); },
                [&](QWidget* w) {
                    buttons = w->findChildren<QPushButton*>().size();
                    w->findChild<QPushButton*>("closeButton")->click();
                });
    window.getUserChoiceDialog(row);
    // The count includes the close button. Closing that way must leave all four choice flags
    // unset.
    QCOMPARE(buttons, 5);
    QVERIFY(!window.choseWhereIs && !window.choseBlock && !window.choseIgnore && !window.choseRemove);
}

// ---------------------------------------------------------------------------------------------
// Against the loopback server

void TestFriendsForm::colourDialog()
{
    FormWindow window;
    // setMainLayout() is not called here: the login builds the layout, which the font list used
    // further down depends on.
    login(window, 0x31);
    window.fontKey = 0xC5000000u | 0x00102030u;
    window.chatOptions = 0x0103;
    QColor initial;
    answerModal([](QWidget* w) { return qobject_cast<QColorDialog*>(w) != nullptr; },
                [&](QWidget* w) {
                    auto* dialog = static_cast<QColorDialog*>(w);
                    initial = dialog->currentColor();
                    dialog->setCurrentColor(QColor(0x33, 0x66, 0xCC));
                    dialog->accept();
                });
    window.getColorChoiceDialog();
    // Red is the lowest byte of the word, so 0x102030 opens the dialog with red 0x30, green 0x20
    // and blue 0x10.
    QCOMPARE(initial, QColor(0x30, 0x20, 0x10));
    // The chosen colour 3366CC is stored as CC6633, and the top byte 0xC5 with style and name is
    // kept.
    QCOMPARE(window.fontKey, 0xC5CC6633u);
    QCOMPARE(window.sampleLabel.styleSheet(), QString("color:#3366cc;"));
    // The packet has to pass through the polled server, so the check waits with the event loop
    // running and does not look just once.
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_CHAT_OPTIONS").size(), 1, 5000);
    const QJsonObject sent = server->Commands("CM_CHAT_OPTIONS").first();
    // JSON numbers are doubles. 0xC5CC6633 does not fit a signed 32-bit int but is exact as a
    // double.
    QCOMPARE(sent.value("longs").toArray(), (QJsonArray{double(kMyId), double(0xC5CC6633u)}));
    QCOMPARE(sent.value("shorts").toArray(), QJsonArray{0x0103});

    // Cancelled: nothing changes, nothing more is sent.
    answerModal([](QWidget* w) { return qobject_cast<QColorDialog*>(w) != nullptr; },
                [](QWidget* w) { static_cast<QColorDialog*>(w)->reject(); });
    window.getColorChoiceDialog();
    QCOMPARE(window.fontKey, 0xC5CC6633u);
    // A font list click goes the same way.
    emit window.fontSizeList->clicked(window.fontSizeList->model()->index(5, 0));
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_CHAT_OPTIONS").size(), 2, 5000);
    // This also guards the cancelled dialog: a packet sent by it would have been the second one
    // and would carry 0x0103 here, not 0x0105.
    QCOMPARE(server->Commands("CM_CHAT_OPTIONS").last().value("shorts").toArray(), QJsonArray{0x0105});
    window.logout();
}

void TestFriendsForm::removeAll_data()
{
    QTest::addColumn<int>("which"); // 0 friends, 1 blocked, 2 ignored
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("list");

    // The last column is the list value sent as the second long: 1 friends, 2 blocked, 4 ignored.
    // In the "no" row it is unused, because nothing may be sent.
    QTest::newRow("friends, yes") << 0 << true << "Remove all friends" << 1;
    QTest::newRow("blocked, yes") << 1 << true << "Remove all Blocked Players" << 2;
    QTest::newRow("ignored, yes") << 2 << true << "Remove all Ignored Players" << 4;
    QTest::newRow("friends, no") << 0 << false << "Remove all friends" << 0;
}

void TestFriendsForm::removeAll()
{
    QFETCH(int, which);
    QFETCH(bool, yes);
    QFETCH(QString, title);
    QFETCH(int, list);

    FormWindow window;
    login(window, 0x31);
    QString seenTitle;
    answerModal([](QWidget* w) { return named(w, "areYouSureDialog"); },
                [&](QWidget* w) {
                    seenTitle = w->windowTitle();
                    clickButtonText(w, yes ? "Yes" : "No");
                });
    // Through the buttons of the buttons box, as a click would reach them.
    QVLPushButton* buttons[] = {&window.removeAllFriendsButton, &window.removeAllBlockedButton,
                                &window.removeAllIgnoredButton};
    // click() returns only after the question has been answered, so the title can be compared
    // straight away.
    buttons[which]->click();
    QCOMPARE(seenTitle, title);
    if (yes) {
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ASK_DELETE_ALL").size(), 1, 5000);
        QCOMPARE(server->Commands("CM_ASK_DELETE_ALL").first().value("longs").toArray(),
                 (QJsonArray{double(kMyId), list}));
    } else {
        // Something sent afterwards arrives; the refusal sent nothing before it.
        window.friendsComm->Snd_RequestStatus(9);
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_REQUEST_STATUS").size(), 1, 5000);
        QVERIFY(server->Commands("CM_ASK_DELETE_ALL").isEmpty());
    }
    window.logout();
}

void TestFriendsForm::groupOfThirtyInPackets()
{
    FormWindow window;
    login(window, 0x31);
    QList<double> expected;
    // A record with id 0, filed first, would end the id list at once: it is left out.
    window.friendsTree.addFriend(friendRecord(0, "aghost", "Club", 0));
    for (uint i = 0; i < 30; ++i) {
        window.friendsTree.addFriend(friendRecord(2000 + i, QStringLiteral("club%1").arg(i), "Club", 0));
        expected << double(2000 + i);
    }
    // A friend of another group, whose id must not turn up among the removals.
    window.friendsTree.addFriend(friendRecord(77, "outsider", "Other"));
    // A context request on the group row asks for the group at once, with that group chosen.
    window.friendsTree.setCurrentItem(rowWithText(window.friendsTree, "Club"));
    QString chosen;
    answerModal([](QWidget* w) { return named(w, "groupNameDialog"); },
                [&](QWidget* w) {
                    chosen = w->findChild<QComboBox*>()->currentText();
                    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                });
    window.doPopupMenu(QPoint(1, 1));
    QCOMPARE(chosen, QString("Club"));

    // The closing command is the last one of the sequence, so once it has arrived the opening and
    // the removals are there too and can be read without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_DELETE_LIST_END").size(), 1, 5000);
    const QList<QJsonObject> begins = server->Commands("CM_DELETE_LIST_BEGIN");
    const QList<QJsonObject> removes = server->Commands("CM_ASK_REMOVE_FRIEND_ID");
    const QList<QJsonObject> ends = server->Commands("CM_DELETE_LIST_END");
    QCOMPARE(begins.size(), 1);
    QCOMPARE(removes.size(), 30);
    QList<double> ids;
    QMap<int, int> perPacket;
    for (const QJsonObject& r : removes) {
        ids << r.value("longs").toArray().at(0).toDouble();
        ++perPacket[r.value("packet").toInt()];
    }
    // The order of removal is not part of the check. By name, for instance, club10 sorts before
    // club2, so the ids need not arrive in ascending order.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, expected);
    // Split as the friends role splits: the opening and 25 ids, then 5 ids and the closing.
    QCOMPARE(perPacket.size(), 2);
    // QMap returns its values in key order, so this reads as first packet 25, second packet 5.
    QCOMPARE(perPacket.values(), (QList<int>{25, 5}));
    QCOMPARE(begins.first().value("packet").toInt(), perPacket.firstKey());
    QCOMPARE(ends.first().value("packet").toInt(), perPacket.lastKey());
    window.logout();
}

void TestFriendsForm::contextMenuByPermissions_data()
{
    QTest::addColumn<uint>("permissions");
    QTest::addColumn<bool>("whereIsEnabled");
    // The entries expected after the fixed part of the menu, with "--" for a separator.
    QTest::addColumn<QStringList>("tail");

    const QStringList none;
    // 0xB1: the where-is right with the basic, friends and chat rights that the login needs.
    QTest::newRow("0xB1: where-is right, yet disabled") << 0xB1u << false << none;
    // The rows fit a comparison of the whole word with 255, not a test of one bit: 0xB1 is 177 and
    // stays disabled, 255 is enabled, and 0x131, which is 305, is enabled although it lacks bit
    // 0x80.
    QTest::newRow("255 enables where-is") << 0xFFu << true << none;
    QTest::newRow("0x100 without 0x8000000") << 0x131u << true << QStringList{"--", "Broadcast to All Friends"};
    // The separator comes with the 0x100 entry, so the two entries of 0x8000000 alone follow
    // directly on "Delete Group...".
    QTest::newRow("0x8000000 alone") << 0x8000031u << true << QStringList{"Broadcast to a Group", "Broadcast to all"};
    QTest::newRow("both") << 0x8000131u << true
                          << QStringList{"--", "Broadcast to All Friends", "Broadcast to a Group", "Broadcast to all"};
}

void TestFriendsForm::contextMenuByPermissions()
{
    QFETCH(uint, permissions);
    QFETCH(bool, whereIsEnabled);
    QFETCH(QStringList, tail);

    FormWindow window;
    login(window, permissions);
    window.friendsTree.addFriend(friendRecord(5, "anna", "Alpha"));
    // The same id is filed as a friend and as blocked, which is why the menu is expected to offer
    // "Unblock Friend".
    window.friendsTree.addBlocked(friendRecord(5, "anna", QString()));
    QTreeWidgetItem* row = rowWithText(window.friendsTree, "anna");
    QVERIFY(row);
    window.friendsTree.setCurrentItem(row);
    std::unique_ptr<QMenu> menu(window.buildPopupMenu(row));
    QVERIFY(menu);
    const QStringList head{"Where is this friend", "&Remove Friend",    "Unblock Friend", "Ignore Friend",
                           "Talk to a Friend",     "Add a New Friend ", "Delete Group..."};
    QCOMPARE(menuTexts(menu.get()), head + tail);
    // "Where is this friend" is the first entry. It is present with any of these words, and the
    // permission changes only whether it can be used.
    QCOMPARE(menu->actions().first()->isEnabled(), whereIsEnabled);
    window.logout();
}

int main(int argc, char** argv)
{
    // Declared before the application so that it is destroyed after it: the directory still exists
    // while the application shuts down, and is then removed with its contents.
    QTemporaryDir home;
    // These variables must be set before QApplication is constructed, since the platform plugin is
    // chosen there. The two XDG paths keep the tests away from the user's own configuration and
    // data.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Has to precede the first login, which types a password into the dialog.
    PasswordVault::setCredentialStoreEnabled(false);
    TestFriendsForm test;
    // QApplication has already taken its own options out of argc and argv, so Qt Test sees the
    // rest. The result is non-zero when a test failed and becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_friendsform.moc"
