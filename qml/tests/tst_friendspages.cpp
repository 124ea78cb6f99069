// The friends list page and the chat page in a real Qt Quick window, with the real friends window,
// its list model and the table index, logged in to the loopback friends server; the main page is a
// small recording stand-in. Every QML warning fails the test.
#include "LoginDialogScript.h"
#include "FakeSite.h"
#include "PasswordVault.h"
#include "QVLMobileFriends.h"
#include "QVLMobileLobby.h"
#include "QVLSettings.h"
#include "QVLTableIndex.h"
#include "QVL_Conn.h"
#include "QVL_FriendsComm.h"
#include "QVL_TestServer.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "SitePaths.h"
#include "showMenu.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <functional>
#include <memory>

namespace
{

// CPU time of the whole process, in nanoseconds: unlike wall time, not stretched by other work on
// a busy machine.
qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Logged in as 1001 with the permission word given; the room entry brings three friends (two of
// them online), one blocked player and no ignored one; a talk request to bob is granted; chat lines
// come back to the sender.
QByteArray scenario(uint permissions)
{
    return QStringLiteral(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, %1, 5, 6, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] },
      { "cmd": "CM_FRIEND_ADD", "args": ["bob", "Pals", 1001, 42, 1, 16, 3, 9] },
      { "cmd": "CM_FRIEND_ADD", "args": ["cara", "Pals", 1001, 43, 1, 17, 3, 12] },
      { "cmd": "CM_FRIEND_ADD", "args": ["dave", "Pals", 1001, 44, 1, 0, 3, 4] },
      { "cmd": "CM_FRIEND_BLOCK", "args": ["pest", 1001, 50, 1, 0, 0, 2] } ] },
  { "on": "CM_ASK_TALK_TO_NICK", "send": [ { "cmd": "CM_FRIEND_GRANT_TALK", "args": ["bob", 42, 16, 3, 9] } ] },
  { "on": "CM_ASK_ADD_FRIEND", "count": 1, "send": [
      { "cmd": "CM_FRIEND_ADD", "args": ["eve", "Pals", 1001, 45, 1, 16, 3, 5] } ] },
  { "on": "CM_ASK_ADD_FRIEND", "count": 2, "send": [
      { "cmd": "CM_FRIEND_ADD", "args": ["cara", "Club", 1001, 43, 1, 17, 3, 12] } ] },
  { "on": "CM_FRIENDS_CHAT", "echo": "sender" },
  { "on": "CM_ONLINE_STATUS", "echo": "sender" } ] })")
        .arg(permissions)
        .toUtf8();
}

QStringList s_warnings;
QtMessageHandler s_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The offscreen platform's own note about widget windows is no page's doing.
    if (type != QtDebugMsg && type != QtInfoMsg && !text.contains(QLatin1String("propagateSizeHints")))
        s_warnings << text;
    if (s_previous)
        s_previous(type, context, text);
}

void answerLoginDialog()
{
    answerFriendsLoginDialog(true, QStringLiteral("annika"), QStringLiteral("pw"));
}

// Depth-first through the item tree, popups' items included through their QObject children.
QObject* findNamed(QObject* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    if (auto* item = qobject_cast<QQuickItem*>(from)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findNamed(child, name))
                return found;
        }
    }
    for (QObject* child : from->children()) {
        if (QObject* found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class TestFriendsPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void listCountsAndRows();
    void secondClick_data();
    void secondClick();
    void menuTextsBySelection();
    void rightsOfTheMenus_data();
    void rightsOfTheMenus();
    void chatPageEnterSendsAndClears();
    void newAndMovedFriendsShowAtOnce_data();
    void newAndMovedFriendsShowAtOnce();
    void selectionFollowsThePlayer_data();
    void selectionFollowsThePlayer();
    void chatExitLeavesAndOptionsStay();
    void longChatKeepsItsPace();
    void chatLinesFollowTheText();
    void conferenceAsksToTalk();
    void menuBarFitsTheWidth_data();
    void menuBarFitsTheWidth();

private:
    // Logs in, then loads the page with the objects the engine is given by name.
    void start(uint permissions);
    QQuickItem* item(const QString& name) const;
    QObject* object(const QString& name) const;
    void clickRow(const QString& name);
    QQuickItem* rowOf(const QString& name) const;
    // Opens the private chat with a friend of the list, as a double click on the row does.
    void openChatWith(const QString& name);
    QStringList calls() const;
    QString grab(const QString& file);
    void typeText(const char* text);
    // Opens a menu of the page, so that its entries show their own visibility.
    void openMenu(const char* name);
    // A command from the friends server to the page's client, as the server sends its reports.
    void serverSends(const char* name, const QJsonArray& args);
    QStringList talkRequests() const;
    // Sends a status request and waits for the server to have it: what went out before has arrived.
    void syncWithServer();

    FakeSite* site = nullptr;
    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
    QVLMobileFriends* friends = nullptr;
    QVLMobileLobby* lobby = nullptr;
    QVLTableIndex* index = nullptr;
    showMenu* links = nullptr;
    QQmlEngine* engine = nullptr;
    QQuickWindow* window = nullptr;
};

void TestFriendsPages::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    s_previous = qInstallMessageHandler(recordWarnings);
}

void TestFriendsPages::start(uint permissions)
{
    site = new FakeSite;
    QVERIFY(site->start());
    qputenv("QVL_SITE_URL", site->baseUrl().toUtf8());
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    settings.setSaveUserOption(false);

    QVL_TestScenario parsed;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(scenario(permissions), &parsed, &error), qPrintable(error));
    server = new QVL_TestServer(parsed);
    QVERIFY(server->Start(0));
    qputenv(QVLMobileFriends::friendsPortEnv, QByteArray::number(server->Port()));
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);

    // As start-up wires them: the friends login first, then the table index and the page.
    friends = new QVLMobileFriends;
    answerLoginDialog();
    QCOMPARE(friends->loginToFriendsServer(), QString("okay"));
    QTRY_COMPARE_WITH_TIMEOUT(friends->friendsModel.getBlockedFriendsCount(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(friends->friendsModel.getFriendsPlayerCount(), 3, 10000);
    // Online as the server reports it back, so that chat lines are shown.
    friends->setMyStatus("Online");
    QTRY_COMPARE_WITH_TIMEOUT(int(friends->friendsComm->Get_MyOnlineStatus()), int(CS_ONLINE), 5000);
    lobby = new QVLMobileLobby;
    index = new QVLTableIndex(2);
    index->connectMobileLobby(lobby);
    lobby->setLobbyTables(index);
    index->connectFriendsList(friends);
    links = new showMenu;

    s_warnings.clear();
    engine = new QQmlEngine;
    QQmlContext* context = engine->rootContext();
    context->setContextProperty("qmlFriends", friends);
    context->setContextProperty("qmlFriendModel", &friends->friendsModel);
    context->setContextProperty("tableModel", index);
    context->setContextProperty("menu2", links);
    QQmlComponent component(
        engine, QUrl::fromLocalFile(qEnvironmentVariable("QVL_SOURCE_DIR") + "/qml/tests/pages/FriendsTestMain.qml"));
    QObject* root = component.create();
    QVERIFY2(root, qPrintable(component.errorString()));
    window = qobject_cast<QQuickWindow*>(root);
    QVERIFY(window);
    friends->setQMLInterface(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QMetaObject::invokeMethod(window, "moveToFriends", Q_ARG(QVariant, 0));
}

void TestFriendsPages::cleanup()
{
    if (friends)
        friends->logout();
    delete window;
    window = nullptr;
    delete engine;
    engine = nullptr;
    delete links;
    links = nullptr;
    delete index;
    index = nullptr;
    delete lobby;
    lobby = nullptr;
    delete friends;
    friends = nullptr;
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
    delete site;
    site = nullptr;
    qunsetenv(QVLMobileFriends::friendsPortEnv);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No warning from the pages while they loaded and ran.
    const QStringList warnings = s_warnings;
    s_warnings.clear();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QObject* TestFriendsPages::object(const QString& name) const
{
    return findNamed(window ? window->contentItem() : nullptr, name);
}

QQuickItem* TestFriendsPages::item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(object(name));
}

QQuickItem* TestFriendsPages::rowOf(const QString& name) const
{
    const QAbstractItemModel& model = friends->friendsModel;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.data(model.index(r, 0), friendsList::UserNameRole).toString() == name)
            return item(QStringLiteral("friendRow_%1").arg(r));
    }
    return nullptr;
}

void TestFriendsPages::clickRow(const QString& name)
{
    QQuickItem* row = rowOf(name);
    QVERIFY2(row, qPrintable(name));
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestFriendsPages::openChatWith(const QString& name)
{
    QTRY_VERIFY(rowOf(name));
    clickRow(name);
    clickRow(name);
    QTRY_COMPARE_WITH_TIMEOUT(window->property("numChats").toInt(), 1, 5000);
}

QStringList TestFriendsPages::calls() const
{
    return window->property("calls").toStringList();
}

void TestFriendsPages::openMenu(const char* name)
{
    QObject* menu = object(name);
    QVERIFY2(menu, name);
    QVERIFY(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());
}

void TestFriendsPages::serverSends(const char* name, const QJsonArray& args)
{
    QVL_ScenarioCommand command;
    command.name = QString::fromLatin1(name);
    command.id = QVL_CommandIdByName(command.name);
    command.args = args;
    QVL_Conn* client = nullptr;
    for (int i = 0; i < QVL_TestServer::kSlots && !client; ++i)
        client = server->Slot(i);
    QVERIFY(client);
    QVERIFY(server->SendTo(client, {command}, QVL_ScenarioContext()));
}

QStringList TestFriendsPages::talkRequests() const
{
    QStringList nicks;
    for (const QJsonObject& c : server->Commands("CM_ASK_TALK_TO_NICK"))
        nicks << c.value("strings").toArray().at(0).toString();
    return nicks;
}

void TestFriendsPages::syncWithServer()
{
    static uint sentinel = 7000;
    const uint id = ++sentinel;
    friends->friendsComm->Snd_RequestStatus(id);
    const auto arrived = [this, id] {
        for (const QJsonObject& c : server->Commands("CM_REQUEST_STATUS")) {
            if (c.value("longs").toArray().contains(double(id)))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(), 5000);
}

void TestFriendsPages::typeText(const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

QString TestFriendsPages::grab(const QString& file)
{
    QString dir = qEnvironmentVariable("QVL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return QString();
    const QImage image = window->grabWindow();
    const QString path = dir + "/" + file;
    if (!image.save(path))
        qDebug() << "screenshot not saved" << path << image.size();
    return path;
}

// ---------------------------------------------------------------------------------------------

void TestFriendsPages::listCountsAndRows()
{
    start(0xB1);
    QTRY_COMPARE(item("popListCountText")->property("text").toString(), QString("Friends 3, Block 1, Ignore 0"));
    QCOMPARE(item("onlineCountText")->property("text").toString(), QString("Online Friends: 2"));
    QCOMPARE(item("welcomeText")->property("text").toString(), QString("annika"));

    // Rows: the group, its three members, the blocked head, pest, the ignored head and its
    // empty placeholder, which takes no height.
    QTRY_VERIFY(rowOf("pest"));
    QQuickItem* placeholder = item(QStringLiteral("friendRow_%1").arg(friends->friendsModel.rowCount() - 1));
    QVERIFY(placeholder);
    QCOMPARE(placeholder->height(), 0.0);
    QVERIFY(rowOf("Ignore In Lobby")->height() > 0);
    QVERIFY(rowOf("bob")->height() > 0);
    // Heads start flush left; members two icon widths in.
    const QQuickItem* headRow = rowOf("Blocked Players")->childItems().first();
    QCOMPARE(headRow->childItems().first()->width(), 0.0);
    const QQuickItem* memberRow = rowOf("bob")->childItems().first();
    QCOMPARE(memberRow->childItems().first()->width(), 32.0);
    grab("friends-list.png");
}

void TestFriendsPages::secondClick_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("chatOpen");
    QTest::addColumn<int>("talkRequests");
    QTest::addColumn<QStringList>("pageCalls");

    QTest::newRow("friend without a chat: talk request") << "bob" << false << 1 << QStringList();
    QTest::newRow("friend with an open chat: to the chat")
        << "bob" << true << 1 << QStringList{"findAndMoveToChat bob", "moveToChat 42,0"};
    QTest::newRow("blocked player: only cleared") << "pest" << false << 0 << QStringList();
    QTest::newRow("group head: only cleared") << "Pals" << false << 0 << QStringList();
}

void TestFriendsPages::secondClick()
{
    QFETCH(QString, name);
    QFETCH(bool, chatOpen);
    QFETCH(int, talkRequests);
    QFETCH(QStringList, pageCalls);

    start(0xB1);
    QQuickItem* page = item("friendsPage");
    QTRY_VERIFY(rowOf(name));
    if (chatOpen) {
        // The grant opens the chat page; back to the list for the clicks.
        friends->friendsComm->Snd_Ask2Talk2Nick("bob");
        QTRY_COMPARE_WITH_TIMEOUT(window->property("numChats").toInt(), 1, 5000);
        QMetaObject::invokeMethod(window, "moveToFriends", Q_ARG(QVariant, 0));
        QTRY_VERIFY(rowOf(name));
    }
    const int before = calls().size();
    clickRow(name);
    QCOMPARE(page->property("selectedName").toString(), name == "Pals" ? QString() : name);
    QCOMPARE(page->property("selectedGroup").toString(), name == "pest" ? QString("Blocked Players") : QString("Pals"));
    QVERIFY(page->property("selectedRow").toInt() >= 0);
    QCOMPARE(calls().size(), before);

    clickRow(name);
    QCOMPARE(page->property("selectedRow").toInt(), -1);
    QCOMPARE(page->property("selectedName").toString(), QString());
    QCOMPARE(page->property("selectedGroup").toString(), QString());
    QCOMPARE(calls().mid(before), pageCalls);
    if (talkRequests && !chatOpen) {
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ASK_TALK_TO_NICK").size(), 1, 5000);
        QCOMPARE(server->Commands("CM_ASK_TALK_TO_NICK").first().value("strings").toArray(), QJsonArray{"bob"});
        // The grant opens the chat page.
        QTRY_COMPARE_WITH_TIMEOUT(window->property("numChats").toInt(), 1, 5000);
    } else {
        // Anything later still arrives; nothing went out for the click.
        friends->friendsComm->Snd_RequestStatus(9);
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_REQUEST_STATUS").size() > 0, true, 5000);
        QCOMPARE(server->Commands("CM_ASK_TALK_TO_NICK").size(), talkRequests);
    }
}

void TestFriendsPages::menuTextsBySelection()
{
    start(0x8000131 | 0x80);
    QQuickItem* page = item("friendsPage");
    openMenu("friendsMenu");
    QObject* toggle = object("toggleItem");
    QObject* broadcastGroup = object("broadcastGroupItem");
    QVERIFY(toggle && broadcastGroup);
    QCOMPARE(toggle->property("text").toString(), QString("Remove Friend"));
    // Shown with the site-broadcast right, but usable only once a group is chosen.
    QVERIFY(broadcastGroup->property("visible").toBool());
    QVERIFY(!broadcastGroup->property("enabled").toBool());
    QVERIFY(object("broadcastFriendsItem")->property("visible").toBool());

    QTRY_VERIFY(rowOf("pest"));
    const struct {
        const char* row;
        const char* text;
    } cases[] = {{"Blocked Players", "Block Player"}, {"pest", "Unblock Player"}, {"bob", "Remove Friend"}};
    for (const auto& c : cases) {
        clickRow(c.row);
        QCOMPARE(toggle->property("text").toString(), QString(c.text));
        QVERIFY(broadcastGroup->property("enabled").toBool());
        clickRow(c.row); // clears
        QVERIFY(!broadcastGroup->property("enabled").toBool());
    }
    QCOMPARE(page->property("selectedRow").toInt(), -1);

    // A chosen entry opens the text-entry page with the request type of the selection.
    clickRow("pest");
    QVERIFY(QMetaObject::invokeMethod(toggle, "triggered"));
    QCOMPARE(calls().last(), QString("moveToEnter Unblock Player|Username|4|false||pest|1"));
}

void TestFriendsPages::rightsOfTheMenus_data()
{
    QTest::addColumn<uint>("permissions");
    QTest::addColumn<bool>("whereIs");
    QTest::newRow("with 0x80") << 0xB1u << true;
    QTest::newRow("without 0x80") << 0x31u << false;
}

void TestFriendsPages::rightsOfTheMenus()
{
    QFETCH(uint, permissions);
    QFETCH(bool, whereIs);

    start(permissions);
    for (const char* name : {"whereIsItem", "statusOnline", "statusBusy", "statusDnd", "statusAppearOffline",
                             "optionShowOnlyOnline", "optionSoundForChats", "optionAnnounceFriendOnline",
                             "optionBlockAllBroadcasts", "optionOnlineToFriendsOnly", "optionBoldPlayerList"}) {
        QObject* entry = object(name);
        QVERIFY2(entry, name);
        QCOMPARE(entry->property("enabled").toBool(), whereIs);
    }
    openMenu("optionsMenu");
    QObject* chatOptions = object("chatOptionsItem");
    QVERIFY(chatOptions->property("enabled").toBool());
    QVERIFY(chatOptions->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(chatOptions, "triggered"));
    QCOMPARE(calls().last(), QString("moveToChatOptions -1"));
    QCOMPARE(window->property("defaultSource").toInt(), 1);

    if (whereIs) {
        // A status choice goes to the server; the check marks follow the server's report.
        QObject* busy = object("statusBusy");
        QVERIFY(QMetaObject::invokeMethod(busy, "triggered"));
        QVERIFY(busy->property("checked").toBool());
        auto busySent = [this] {
            for (const QJsonObject& c : server->Commands("CM_ONLINE_STATUS")) {
                if (c.value("shorts").toArray().at(0).toInt() == 17)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(busySent(), 5000);
    }
}

void TestFriendsPages::chatPageEnterSendsAndClears()
{
    start(0xB1);
    friends->fontKey = 0x00CC6633;
    openChatWith("bob");
    if (QTest::currentTestFailed())
        return;
    QQuickItem* chat = item("chatPage");
    QVERIFY(chat);
    QVERIFY(chat->isVisible());
    QCOMPARE(chat->property("chatID1").toInt(), 42);
    QCOMPARE(chat->property("chatID2").toInt(), 0);

    QQuickItem* entry = item("chatEntry");
    entry->forceActiveFocus();
    typeText("Hello bob");
    QCOMPARE(entry->property("text").toString(), QString("Hello bob"));
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(entry->property("text").toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_FRIENDS_CHAT").size(), 1, 5000);
    const QJsonObject sent = server->Commands("CM_FRIENDS_CHAT").first();
    QCOMPARE(uint(sent.value("to").toDouble()), 42u);
    QCOMPARE(sent.value("strings").toArray().at(1).toString(), QString("Hello bob"));
    // The relayed line shows on the page.
    QTRY_VERIFY_WITH_TIMEOUT(chat->property("bodyTextText").toString().contains("Hello bob"), 5000);

    // Enter on an empty line sends an empty line.
    QTest::keyClick(window, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_FRIENDS_CHAT").size(), 2, 5000);
    QCOMPARE(server->Commands("CM_FRIENDS_CHAT").last().value("strings").toArray().at(1).toString(), QString());

    // The panel lists the own user and bob; the options menu folds it.
    QCOMPARE(object("populationItem")->property("text").toString(), QString("Show Only Chat"));
    QVERIFY(QMetaObject::invokeMethod(object("exitItem"), "triggered"));
    QCOMPARE(calls().last(), QString("closeChat 42,0"));
    typeText("typed, not sent");
    grab("chat-page.png");
}

void TestFriendsPages::newAndMovedFriendsShowAtOnce_data()
{
    QTest::addColumn<bool>("onlyOnline");
    QTest::newRow("all shown") << false;
    QTest::newRow("only online") << true;
}

// The server's answer to an add shows the friend and both counts at once; an add with another
// group moves the friend there.
void TestFriendsPages::newAndMovedFriendsShowAtOnce()
{
    QFETCH(bool, onlyOnline);
    start(0xB1);
    if (onlyOnline)
        friends->setMySystemOptions("menuShowOnlyOnline", true);
    QTRY_VERIFY(rowOf("bob"));
    QCOMPARE(bool(rowOf("dave")), !onlyOnline);
    QQuickItem* counts = item("popListCountText");
    QQuickItem* online = item("onlineCountText");
    QTRY_COMPARE(counts->property("text").toString(), QString("Friends 3, Block 1, Ignore 0"));

    // As the "Add a New Friend" page submits.
    index->requestFriendAction("eve", "Pals", 3, 1);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("eve"), 5000);
    QTRY_COMPARE(counts->property("text").toString(), QString("Friends 4, Block 1, Ignore 0"));
    QCOMPARE(online->property("text").toString(), QString("Online Friends: 3"));
    grab(onlyOnline ? "friends-after-add-online-only.png" : "friends-after-add.png");

    index->requestFriendAction("cara", "Club", 3, 1);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("Club"), 5000);
    QTRY_COMPARE(friends->friendsModel.data(friends->friendsModel.index(1, 0), friendsList::UserNameRole).toString(),
                 QString("cara"));
    QCOMPARE(counts->property("text").toString(), QString("Friends 4, Block 1, Ignore 0"));
    // A broadcast to a group reaches the friend in the new group only.
    QCOMPARE(friends->friendsModel.getGroupList("Club"), QList<uint>({43}));
    QVERIFY(!friends->friendsModel.getGroupList("Pals").contains(43));
}

void TestFriendsPages::selectionFollowsThePlayer_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("clicksOnCara");
    // Only online players show: bob going offline moves cara up one row.
    QTest::newRow("selected player moves up: one more click talks") << "cara" << 1;
    QTest::newRow("selected player leaves: the selection goes") << "bob" << 2;
}

void TestFriendsPages::selectionFollowsThePlayer()
{
    QFETCH(QString, selected);
    QFETCH(int, clicksOnCara);
    start(0xB1);
    friends->setMySystemOptions("menuShowOnlyOnline", true);
    QQuickItem* page = item("friendsPage");
    QTRY_VERIFY(rowOf("cara"));
    QVERIFY(!rowOf("dave"));
    clickRow(selected);
    QCOMPARE(page->property("selectedName").toString(), selected);

    serverSends("CM_ONLINE_STATUS", {42, 0});
    QTRY_VERIFY_WITH_TIMEOUT(!rowOf("bob"), 5000);
    QCOMPARE(page->property("selectedName").toString(), selected == "bob" ? QString() : selected);
    QTRY_VERIFY(rowOf("cara"));
    QCOMPARE(rowOf("cara")->property("selected").toBool(), selected == "cara");

    for (int i = 0; i < clicksOnCara; ++i)
        clickRow("cara");
    QTRY_COMPARE_WITH_TIMEOUT(talkRequests().size(), 1, 5000);
    syncWithServer();
    QCOMPARE(talkRequests(), QStringList{"cara"});
    QCOMPARE(page->property("selectedName").toString(), QString());
}

// "Exit" leaves the chat at the server and closes the page; "Chat Options" only opens the options.
void TestFriendsPages::chatExitLeavesAndOptionsStay()
{
    start(0xB1);
    openChatWith("bob");
    if (QTest::currentTestFailed())
        return;

    QVERIFY(QMetaObject::invokeMethod(object("chatOptionsItem"), "triggered"));
    QCOMPARE(calls().last(), QString("moveToChatOptions -1"));
    syncWithServer();
    QCOMPARE(server->Commands("CM_LEAVE_CHAT").size(), 0);

    QVERIFY(QMetaObject::invokeMethod(object("exitItem"), "triggered"));
    QCOMPARE(calls().last(), QString("closeChat 42,0"));
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_LEAVE_CHAT").size(), 1, 5000);
    QVERIFY2(server->Commands("CM_LEAVE_CHAT").first().value("longs").toArray().contains(42),
             qPrintable(QJsonDocument(server->Commands("CM_LEAVE_CHAT").first()).toJson()));
}

// Each line of a long chat costs what the first ones cost: the second 500 lines of a chat take no
// more than 1.5 times the CPU of the first 500. Lines come as the friends window builds them, a
// picture every fifth line, and the window draws a frame every few lines, as a live chat does.
void TestFriendsPages::longChatKeepsItsPace()
{
    start(0xB1);
    friends->chatOptions |= ChatTracker::kShowEmoticons;
    openChatWith("bob");
    if (QTest::currentTestFailed())
        return;
    QQuickItem* chat = item("chatPage");
    QVERIFY(chat);

    int sent = 0;
    // Feeds lines until `count` are in or, when `limitNs` is given, until they took that much CPU.
    const auto feed = [&](int count, qint64 limitNs) {
        const qint64 before = processCpuNs();
        for (int i = 0; i < count; ++i, ++sent) {
            QString text = QStringLiteral("line %1: a roll of double sixes and the race is on again").arg(sent);
            if (sent % 5 == 0)
                text += QStringLiteral(" :)");
            // Some lines wrap: lines out of sight are not all of one height.
            if (sent % 7 == 3)
                text += QStringLiteral(", with the cube turned twice, a back game held for ten rolls, a prime broken");
            friends->addNewChat(42, 0, 42, QStringLiteral("bob"), 16, 3, 9, 0x00CC6633, 1700000000 + sent,
                                friends->chatTextToHtml(text), false);
            if (i % 10 == 9) {
                window->grabWindow();
                if (limitNs && processCpuNs() - before > limitNs)
                    break;
            }
        }
        window->grabWindow();
        return processCpuNs() - before;
    };
    // A busy machine can slow a round down: up to two rounds on fresh pages, the best counts. A
    // second 500 at twice the first is no machine's doing, and is not run to its end.
    double best = 1e9;
    QString figures;
    for (int round = 0; round == 0 || (round < 2 && best > 1.5 && best < 2); ++round) {
        if (round > 0) {
            chat->setProperty("bodyTextText", QString());
            sent = 0;
        }
        const qint64 first = feed(500, 0);
        const qint64 second = feed(500, 2 * first);
        best = std::min(best, double(second) / double(first));
        figures += QStringLiteral("first 500: %1 ms, second 500: %2 ms (%3 lines); ")
                       .arg(first / 1000000)
                       .arg(second / 1000000)
                       .arg(sent - 500);
    }
    qInfo("%s", qPrintable(figures));
    QVERIFY2(best <= 1.5, qPrintable(figures));
    QVERIFY(chat->property("bodyTextText").toString().contains("line 999: a roll"));

    // The newest line in view, the empty line under it too.
    QQuickItem* area = item("chatArea");
    QQuickItem* end = area->property("footerItem").value<QQuickItem*>();
    QVERIFY(end);
    const auto endInView = [&] {
        end = area->property("footerItem").value<QQuickItem*>();
        const qreal top = area->property("contentY").toReal();
        return end->y() >= top && end->y() + end->height() <= top + area->height();
    };
    QTRY_VERIFY(endInView());

    // Scrolled back, the view stays there while lines out of sight are laid out; the next line
    // brings the end back.
    QVERIFY(QMetaObject::invokeMethod(area, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, 3000)));
    QTRY_VERIFY(!area->property("moving").toBool());
    QVERIFY(!endInView());
    const qreal readingAt = area->property("contentY").toReal();
    for (int i = 0; i < 20; ++i)
        window->grabWindow();
    QCOMPARE(area->property("contentY").toReal(), readingAt);
    feed(1, 0);
    QTRY_VERIFY(endInView());
}

// The chat area shows the page's text as one text would: the lines as they come, each right under
// the one before, and the whole text again when it is set other than line by line. Pictures and
// links come through.
void TestFriendsPages::chatLinesFollowTheText()
{
    start(0xB1);
    friends->chatOptions |= ChatTracker::kShowEmoticons;
    openChatWith("bob");
    if (QTest::currentTestFailed())
        return;
    QQuickItem* chat = item("chatPage");
    QQuickItem* area = item("chatArea");
    QVERIFY(chat && area);

    // The line items in view, top to bottom.
    const auto lineItems = [&] {
        QList<QQuickItem*> lines;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == QLatin1String("chatLine") && at->isVisible())
                lines << at;
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        walk(area);
        std::sort(lines.begin(), lines.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return lines;
    };
    const auto texts = [&] {
        QStringList out;
        for (QQuickItem* line : lineItems())
            out << line->property("text").toString();
        return out;
    };

    const QString long_ = QStringLiteral("a line long enough to wrap on the page, ") + QString(20, QLatin1Char('w')) +
                          QStringLiteral(" and on about the cube and the race and the prime that held :)");
    friends->addNewChat(42, 0, 42, QStringLiteral("bob"), 16, 3, 9, 0x00CC6633, 1700000000,
                        friends->chatTextToHtml(long_), false);
    friends->addNewChat(42, 0, 1001, QStringLiteral("annika"), 16, 0, -7, 0x00CC6633, 1700000001,
                        QStringLiteral("see <a href=\"https://example.org/rules\">the rules</a>"), false);
    QTRY_COMPARE(lineItems().size(), 2);
    const QString store = chat->property("bodyTextText").toString();
    QStringList lines = store.split(QStringLiteral("\n\n"));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(store.startsWith(QLatin1Char('\n')) && store.endsWith(QLatin1String("<br />\n")), qPrintable(store));
    QVERIFY(texts().at(0).contains(QLatin1String("<img src=\"qrc:/10001.png\"")));
    QVERIFY(texts().at(1).contains(QLatin1String("href=\"https://example.org/rules\"")));

    // Laid out as the whole text in one block: each line right under the one before, the empty
    // line of the last break under the chat, no more.
    QQmlComponent whole(engine);
    whole.setData("import QtQuick 2.15\nText { leftPadding: 10; textFormat: Text.RichText; wrapMode: Text.Wrap }",
                  QUrl());
    std::unique_ptr<QQuickItem> reference(qobject_cast<QQuickItem*>(whole.create()));
    QVERIFY2(reference, qPrintable(whole.errorString()));
    reference->setWidth(area->width());
    reference->setProperty("text", store);
    QQuickItem* first = lineItems().at(0);
    QQuickItem* second = lineItems().at(1);
    reference->setProperty("text", lines.at(0) + QStringLiteral("\n"));
    const qreal firstAlone = reference->implicitHeight();
    reference->setProperty("text", store);
    QVERIFY(first->height() > 0);
    QCOMPARE(second->y(), first->y() + first->height());
    QQuickItem* end = area->property("footerItem").value<QQuickItem*>();
    QVERIFY(end);
    QCOMPARE(end->y() + end->height() - first->y(), reference->implicitHeight());
    QVERIFY(first->height() < firstAlone);
    QCOMPARE(first->x(), 0.0);
    QCOMPARE(first->width(), area->width());

    // Set whole: shown whole; lines added after it follow.
    chat->setProperty("bodyTextText", QStringLiteral("\n<b>kept</b><br />\n"));
    QTRY_COMPARE(texts(), QStringList{"\n<b>kept</b><br />\n"});
    friends->addNewChat(42, 0, 42, QStringLiteral("bob"), 16, 3, 9, 0x00CC6633, 1700000002, QStringLiteral("after"),
                        false);
    QTRY_COMPARE(lineItems().size(), 2);
    QVERIFY(texts().at(1).contains(QLatin1String("after")));
    QVERIFY(chat->property("bodyTextText").toString().startsWith(QLatin1String("\n<b>kept</b><br />\n\n<span")));
    chat->setProperty("bodyTextText", QString());
    QTRY_COMPARE(lineItems().size(), 0);
}

// The conference entry asks the friends server to talk to the player, as a second click on a
// friend does; it adds nobody.
void TestFriendsPages::conferenceAsksToTalk()
{
    start(0xB1);
    QTRY_VERIFY(rowOf("cara"));
    clickRow("cara");
    openMenu("friendsMenu");
    QVERIFY(QMetaObject::invokeMethod(object("conferenceItem"), "triggered"));
    const QString call = calls().last();
    QVERIFY2(call.startsWith("moveToEnter Start Group Conference|"), qPrintable(call));
    // As the text-entry page submits: its name field, the mode and the source it was given.
    const QStringList fields = call.mid(QString("moveToEnter ").size()).split('|');
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields.at(5), QString("cara"));
    QCOMPARE(fields.at(3), QString("false")); // no group field
    index->requestFriendAction(fields.at(5), QString(), fields.at(2).toInt(), fields.at(6).toInt());
    QTRY_COMPARE_WITH_TIMEOUT(talkRequests(), QStringList{"cara"}, 5000);
    syncWithServer();
    QCOMPARE(server->Commands("CM_ASK_ADD_FRIEND").size(), 0);
}

void TestFriendsPages::menuBarFitsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("chats");
    QTest::newRow("800, Chats(1)") << 800 << true;
    QTest::newRow("800") << 800 << false;
    QTest::newRow("1600, Chats(1)") << 1600 << true;
}

// Every menu of the bar is on the page and opens with a click, with "Chats(1)" too.
void TestFriendsPages::menuBarFitsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, chats);
    start(0xB1);
    window->setWidth(width);
    window->setProperty("numChats", chats ? 1 : 0);
    window->setProperty("chatsAvailable", chats);
    QQuickItem* page = item("friendsPage");
    QTRY_COMPARE(page->width(), qreal(width));
    QQuickItem* help = item("helpMenuText");
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(item("chatsMenuText")->isVisible(), chats);
    qreal right = 0;
    // Each label whole, after the one before it and inside the page; empty when all hold.
    const auto misplaced = [&]() -> QString {
        right = 0;
        for (const char* name :
             {"friendsMenuText", "chatsMenuText", "statusMenuText", "optionsMenuText", "helpMenuText"}) {
            QQuickItem* text = item(name);
            if (!text->isVisible())
                continue;
            const QRectF box = text->mapRectToItem(page, QRectF(0, 0, text->width(), text->height()));
            if (box.left() < right || text->width() < text->property("implicitWidth").toReal() ||
                box.right() > page->width())
                return QString("%1 at %2..%3").arg(name).arg(box.left()).arg(box.right());
            right = box.right();
        }
        return QString();
    };
    QTRY_COMPARE(misplaced(), QString());
    const qreal fullSize = window->property("globalMenuPointSize").toReal();
    const qreal size = help->property("font").value<QFont>().pointSizeF();
    // Only as small as the width needs.
    QVERIFY(size <= fullSize);
    if (width >= 1600)
        QCOMPARE(size, fullSize);
    else
        QVERIFY(right > page->width() * 0.8);

    if (chats && width == 800)
        grab("menu-bar-chats.png");
    const QPointF centre = help->mapToScene(QPointF(help->width() / 2, help->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTRY_VERIFY(object("helpMenu")->property("opened").toBool());
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    TestFriendsPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_friendspages.moc"
