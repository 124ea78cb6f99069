// The real main page in a QQmlApplicationEngine with the real models, the fake site for the block
// check and the loopback lobby server for the room: the root's start values, alert merging, the room
// chat text, page titles, entering a blocked and an open room, a second pick during a login, the lobby
// view of the session, and every page loading without a QML warning.
//
// With QVL_PAGE_SHOTS set to a folder, the listing, the lobby view and an alert are also saved there
// as PNG pictures (run under Xvfb with QT_QPA_PLATFORM=xcb for a real window).
#include "FakeSite.h"
#include "NotificationClient.h"
#include "QVLImageProvider.h"
#include "QVLMobileFriends.h"
#include "QVLMobileLobby.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QVLTableIndex.h"
#include "QVL_TestServer.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "SitePaths.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace
{

// Filled by recordWarnings() and cleared by init(), so a test that ends with an emptiness check
// answers just for its own pages.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Warnings of the pages; the offscreen platform's note on the lobby's connecting box is not one.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(QLatin1String("This plugin does not support")))
        g_warnings << text;
    if (g_previous)
        g_previous(type, context, text);
}

// The room: 20 tables; bob and carol play at table 3, dave waits at table 5; two link menus; three
// chat lines.
const char kRoom[] = R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Test Lobby", "$userId", 256, 143, 10, 2, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-key", "", "", [], [], [], 20, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_CHAT_OPTIONS", "args": ["$userId", 0, 16] },
      { "cmd": "CM_NEW_MENU_ITEM", "args": ["Lobby Links|Rules|http:\/\/127.0.0.1:9\/rules|Help|http:\/\/127.0.0.1:9\/help"] },
      { "cmd": "CM_NEW_MENU2_ITEM", "args": ["Tournaments/Events|Weekly Cup|http:\/\/127.0.0.1:9\/cup"] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] },
      { "cmd": "CM_USER_ENTER", "args": ["bob", "03410000", 7, 1, 0, 10, 3, 16, 0] },
      { "cmd": "CM_USER_ENTER", "args": ["carol", "03420000", 8, 1, 0, 10, 5, 17, 0] },
      { "cmd": "CM_USER_ENTER", "args": ["dave", "05210000", 9, 1, 0, 10, 6, 16, 0] },
      { "cmd": "CM_USER_ENTER2", "args": ["erin<b>", 10, 1, 50, 8, 16] },
      { "cmd": "CM_CHAT", "args": ["bob", "hi all :)", 1704110400, 7, 0, 3] },
      { "cmd": "CM_CHAT", "args": ["carol", "good luck at table 3", 1704110460, 8, 0, 5] },
      { "cmd": "CM_CHAT", "args": ["dave", "anyone for a 5 point match?", 1704110520, 9, 0, 6] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] } ] })J";

QStringList toStrings(QVariant v)
{
    // A JavaScript array held in a QML var property arrives wrapped in a QJSValue, which
    // toStringList() would not unfold by itself. Properties that already hold a list skip this
    // step.
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v.toStringList();
}

} // namespace

// One fixture for the whole application. init() builds the windows, models and context in the
// order the program starts them, load() brings up main.qml and ties the root object to the C++
// side, and cleanup() takes it all down again after each test. The fake site lives for the whole
// run, while the lobby server exists just in the tests that call startServer(). Most tests drive
// the root's QML functions through call() and read the outcome from its properties and the page in
// front.
class TestMainPage : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN runs this before it creates the application object. The paths have to be
    // redirected that early so that settings and data land in the temporary folder and not in the
    // user's home.
    static void initMain()
    {
        // A pointer and not a local object, because the folder must last until cleanupTestCase()
        // deletes it.
        s_home = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_home->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(s_home->filePath("data")));
        qputenv("HOME", QFile::encodeName(s_home->path()));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void styleIsUniversal();
    void rootStartValues_data();
    void rootStartValues();
    void alertMerging_data();
    void alertMerging();
    void roomChatText();
    void welcomeEscapesTheNick();
    void nicksShowAsPlainText();
    void pageTitles();
    void oneChatPagePerKey();
    void blockedRoom();
    void enteringARoom();
    void listingReloadsWhenItComesBack();
    void quittingFromARoomReadsNoListing();
    void everyPageLoads();
    void entryHintWithoutDefault_data();
    void entryHintWithoutDefault();

private:
    bool load();
    // Null when main.qml failed to load, since value(0) on an empty list gives a default pointer.
    // load() tests for this.
    QObject* root() const { return m_engine->rootObjects().value(0); }
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(root()); }
    QStringList alertTitles() const;
    QObject* popup(int i) const;
    QObject* currentPage() const;
    QQuickItem* find(const QString& name) const;
    bool startServer();
    void addRooms();
    void clickRow(int row);
    void shoot(const QString& name);
    bool call(const char* function, QVariantList args = {}, QVariant* result = nullptr);
    // The friends page's row of that player, once its delegate is there.
    QQuickItem* friendRow(QQuickItem* page, const QString& name) const;
    bool callEight(const char* function, QVariantList a);

    static QTemporaryDir* s_home;
    FakeSite* m_site = nullptr;
    QVL_TestServer* m_server = nullptr;
    // Drives m_server from the test's own event loop, so the server answers only while events are
    // being processed.
    QTimer* m_serverPoll = nullptr;
    QVLMobileLobby* m_lobby = nullptr;
    QVLMobileFriends* m_friends = nullptr;
    QVLSiteIndex* m_siteIndex = nullptr;
    QVLTableIndex* m_index = nullptr;
    QQmlApplicationEngine* m_engine = nullptr;
    // Each tester watches a model that it does not own, so cleanup() empties this list before it
    // deletes the models.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    // The body the fake site returns for the block check. The handler reads it at each request, so
    // a test may set it at any time before its click.
    QByteArray m_blockReply;
};

QTemporaryDir* TestMainPage::s_home = nullptr;

void TestMainPage::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    m_site = new FakeSite;
    QVERIFY(m_site->start());
    // Has to follow start(), because the address is taken from the running site, and to come
    // before init() creates the objects that talk to it.
    qputenv("QVL_SITE_URL", m_site->baseUrl().toLatin1());
    m_site->setHandler(SitePaths::block, [this](const FakeSiteRequest&) { return FakeSiteReply::text(m_blockReply); });
    g_previous = qInstallMessageHandler(recordWarnings);
}

void TestMainPage::cleanupTestCase()
{
    // The earlier handler goes back in before the shared objects are deleted, so messages from
    // their destructors no longer land in g_warnings.
    qInstallMessageHandler(g_previous);
    delete m_site;
    delete s_home;
}

void TestMainPage::init()
{
    g_warnings.clear();
    m_blockReply.clear();
    // The site is shared by all tests, and without this the request counts would include those of
    // the test before.
    m_site->clearRequests();
    settings.setUsername("tester");
    // A distinctive value, so that quittingFromARoomReadsNoListing() can search the recorded
    // requests for it.
    settings.setPassword("pw-marker-main");

    // Start-up's order: the windows, the site index, the table index and its links, the context.
    m_lobby = new QVLMobileLobby;
    m_friends = new QVLMobileFriends;
    m_siteIndex = new QVLSiteIndex;
    m_siteIndex->setTimeouts(10000, 10000, 10000);
    m_engine = new QQmlApplicationEngine;
    // Stored in a global that other code reaches, so it must exist before the pages ask for
    // pictures. The engine becomes its owner at addImageProvider() below.
    qvlImageProvider = new QVLImageProvider;
    qvlImageProvider->setLobbyWindow(m_lobby);
    m_lobby->setBotsAvailable(false);
    m_lobby->setMinPlayersToStart(2);
    m_lobby->setMinPlayersToContinue(2);
    m_index = new QVLTableIndex(2);
    m_index->connectMobileLobby(m_lobby);
    m_index->connectFriendsList(m_friends);
    m_lobby->setLobbyTables(m_index);
    m_lobby->Initialize();
    m_lobby->closeDownPumpMs = 100;
    // With the QtTest mode a model that breaks the item model rules, for instance with wrong row
    // signals, fails the running test and not just a later one that happens to look at the rows.
    for (QAbstractItemModel* m : QList<QAbstractItemModel*>{m_index, &m_index->pop, m_siteIndex})
        m_testers.push_back(
            std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));

    // These names must all be set before load(), as the pages look them up while they are created.
    // Several point into members of m_index, which is why the engine has to be gone before m_index
    // is deleted.
    QQmlContext* c = m_engine->rootContext();
    c->setContextProperty("notificationClient", new NotificationClient(m_engine));
    c->setContextProperty("tableModel", m_index);
    c->setContextProperty("popModel", &m_index->pop);
    c->setContextProperty("chatModel", &m_index->lobbyChat);
    c->setContextProperty("handHistoryModel", &m_index->hands);
    c->setContextProperty("tableChatModel", &m_index->tableChat);
    c->setContextProperty("iconGridModel", &m_index->icons);
    c->setContextProperty("iconTabModel", &m_index->iconTabs);
    c->setContextProperty("menu1", &m_index->menu1);
    c->setContextProperty("menu2", &m_index->menu2);
    c->setContextProperty("friendsMenu", &m_index->friendsMenu);
    c->setContextProperty("siteModel", m_siteIndex);
    c->setContextProperty("mLobby", m_lobby);
    c->setContextProperty("qmlFriends", m_friends);
    c->setContextProperty("qmlFriendModel", &m_friends->friendsModel);
    // Registered as null so that the name exists. An unregistered name would raise a
    // ReferenceError in any binding that reads it, and that would count as a warning.
    c->setContextProperty("URLHandler", nullptr);
    m_engine->addImageProvider("qvlGameImage", qvlImageProvider);
}

// Wires the loaded root to the C++ side. The order matters in that nothing can be connected or set
// before the root exists, so each test calls this after its own changes to settings or models.
// False means that the file did not load or that the window was not exposed in time.
bool TestMainPage::load()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (!root())
        return false;
    qvlImageProvider->setRootObject(root());
    // The string form of connect is needed because the signal is declared in QML and has no C++
    // member to point at. The signatures must match to the letter, or the connection fails at run
    // time with a warning.
    connect(root(), SIGNAL(qmlSignal(int, int, bool)), m_index, SLOT(cppSlot(int, int, bool)));
    root()->setProperty("mobileGame", "Backgammon");
    root()->setProperty("mobileID", "1");
    m_friends->setQMLInterface(root());
    m_lobby->setQMLInterface(root());
    root()->setProperty("qmlGameVersion", m_index->getMobileVersion(1));
    // Mouse clicks and grabbed pictures need a window that is really shown.
    return QTest::qWaitForWindowExposed(window());
}

void TestMainPage::cleanup()
{
    // The session is stopped while the pages and models it reports to are still alive. Everything
    // below relies on no more messages coming in.
    if (m_lobby)
        m_lobby->StopQVLCommunications();
    // Pages go before the models, so no binding is left that could read a deleted one.
    delete m_engine; // takes the image provider with it
    m_engine = nullptr;
    // The engine has just deleted the provider, so the global would dangle until the next init().
    qvlImageProvider = nullptr;
    m_testers.clear();
    // m_index was connected to both windows in init(), and it goes before them.
    delete m_index;
    delete m_siteIndex;
    delete m_friends;
    delete m_lobby;
    m_lobby = nullptr;
    // The timer's callback uses m_server, so the timer has to be gone before the server is.
    delete m_serverPoll;
    m_serverPoll = nullptr;
    delete m_server;
    m_server = nullptr;
}

// Calls a function of the root object and hands back its return value through result, if one is
// given. QML functions with untyped parameters take QVariants, and the argument macros must be
// written out at compile time, hence one case per count. Returns false when the root has no
// function with that name and number of parameters, which makes a renamed function fail the test.
bool TestMainPage::call(const char* function, QVariantList args, QVariant* result)
{
    QVariant out;
    bool ok = false;
    switch (args.size()) {
    case 0:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out));
        break;
    case 1:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]));
        break;
    case 2:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]));
        break;
    case 3:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]));
        break;
    case 4:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]));
        break;
    case 5:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]),
                                       Q_ARG(QVariant, args[4]));
        break;
    // Stands for exactly six arguments. Fewer never get here, and more would be cut off after the
    // sixth, so calls with eight go through callEight().
    default:
        ok = QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]),
                                       Q_ARG(QVariant, args[4]), Q_ARG(QVariant, args[5]));
        break;
    }
    // The value is written even when the call failed, in which case it is an invalid variant. The
    // returned bool is what tells the two apart.
    if (result)
        *result = out;
    return ok;
}

// Finds the row number in the model first and then the item named after it. The items are walked
// breadth first through childItems(), because a view's delegates hang in the visual tree and
// findChild() follows the QObject tree. Returns null while the delegate has not been created, so
// callers retry.
QQuickItem* TestMainPage::friendRow(QQuickItem* page, const QString& name) const
{
    const QAbstractItemModel& model = m_friends->friendsModel;
    int row = 0;
    // A name that isn't in the model leaves row at rowCount(), one past the last valid row.
    while (row < model.rowCount() && model.data(model.index(row, 0), friendsList::UserNameRole).toString() != name)
        ++row;
    const QString wanted = QStringLiteral("friendRow_%1").arg(row);
    QList<QQuickItem*> items{page};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        if (item->objectName() == wanted)
            return item;
        items << item->childItems();
    }
    return nullptr;
}

// The list must hold exactly the eight values the function expects, as the elements are read
// without a check of its size. An empty QVariant in it reaches QML as undefined.
bool TestMainPage::callEight(const char* function, QVariantList a)
{
    QVariant out;
    return QMetaObject::invokeMethod(root(), function, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a[0]),
                                     Q_ARG(QVariant, a[1]), Q_ARG(QVariant, a[2]), Q_ARG(QVariant, a[3]),
                                     Q_ARG(QVariant, a[4]), Q_ARG(QVariant, a[5]), Q_ARG(QVariant, a[6]),
                                     Q_ARG(QVariant, a[7]));
}

// Gives the alert at position i of the root's JavaScript array, 0 being the first one opened in
// these tests, or null past the end. The array has to be unwrapped from its QJSValue before its
// elements can be read as objects.
QObject* TestMainPage::popup(int i) const
{
    const QVariant list = root()->property("alertMessageObject");
    const QVariantList items = list.value<QJSValue>().toVariant().toList();
    return i < items.size() ? items.at(i).value<QObject*>() : nullptr;
}

QStringList TestMainPage::alertTitles() const
{
    // Builds "title|message" strings in the same form as the rows of alertMerging_data(), so the
    // two can be compared directly. The root's own counter sets the range, and so a counter that
    // is too low shows up as a missing alert.
    QStringList out;
    const int n = root()->property("numAlertMessages").toInt();
    for (int i = 0; i < n; ++i)
        if (QObject* p = popup(i))
            out << p->property("alertTitle").toString() + '|' + p->property("alertMessage").toString();
    return out;
}

QObject* TestMainPage::currentPage() const
{
    // Reads the page in front from the stack view each time, so a pointer kept by a test can be
    // compared with it later. Null if there is no stack view.
    QObject* stack = root()->findChild<QObject*>("stackView");
    return stack ? stack->property("currentItem").value<QObject*>() : nullptr;
}

QQuickItem* TestMainPage::find(const QString& name) const
{
    // Searches by objectName through QObject children. Items that a view or repeater creates may
    // not be found this way; friendRow() and itemAtIndex() serve for those.
    return root()->findChild<QQuickItem*>(name);
}

// Parses kRoom and starts a server that plays it. Call it before addRooms(), which takes the port
// from m_server. On a failure after the parse m_server stays set, and cleanup() deletes it.
bool TestMainPage::startServer()
{
    QVL_TestScenario s;
    QString error;
    if (!QVL_TestScenario::Parse(kRoom, &s, &error)) {
        qWarning() << "scenario:" << error;
        return false;
    }
    m_server = new QVL_TestServer(s);
    // Port 0 asks for a free port, so parallel runs don't collide. The number in use is read back
    // with Port().
    if (!m_server->Start(0))
        return false;
    m_serverPoll = new QTimer;
    connect(m_serverPoll, &QTimer::timeout, [this] { m_server->Poll(); });
    // A short interval keeps the login dialogue quick: each exchange waits up to 20 ms for the
    // next poll.
    m_serverPoll->start(20);
    return true;
}

void TestMainPage::addRooms()
{
    // Without a server the rows still need some port. That is fine for tests that show the listing
    // but never click on a room.
    const QString port = m_server ? QString::number(m_server->Port()) : QStringLiteral("4000");
    m_siteIndex->addSiteLine(SiteLine("Backgammon Social", port, "Game", "127.0.0.1", 1, 12, "BG"));
    m_siteIndex->addSiteLine(SiteLine("Backgammon Chat", port, "Game", "127.0.0.1", 1, 3, "BG"));
    m_siteIndex->addSiteLine(SiteLine("Rated Backgammon", port, "Game", "127.0.0.1", 3, 27, "BG"));
    m_siteIndex->addSiteLine(SiteLine("Weekly Ladder", port, "Game", "127.0.0.1", 5, 8, "BG"));
}

// Clicks the middle of a listing row. A room's click handler runs the block check and the login
// before it returns, so callers may look at the result right after this call. As with other
// helpers, a failing check ends just the helper and not the calling test.
void TestMainPage::clickRow(int row)
{
    QQuickItem* view = find("listingView");
    QVERIFY(view);
    QQuickItem* item = nullptr;
    // Null for a row that the view has not created, so the row must be within or close to the
    // visible part.
    QVERIFY(QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row)));
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestMainPage::shoot(const QString& name)
{
    // Without the variable nothing is grabbed and the wait below is skipped, so ordinary runs lose
    // no time here.
    const QString dir = qEnvironmentVariable("QVL_PAGE_SHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(200); // let the window paint what it shows
    QDir().mkpath(dir);
    const QImage shot = window()->grabWindow();
    QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
}

void TestMainPage::styleIsUniversal()
{
    QVERIFY(load());
    // Asked after the load, when the controls' style has been settled for the running application.
    QCOMPARE(QQuickStyle::name(), QStringLiteral("Universal"));
}

void TestMainPage::rootStartValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    // The values are compared as strings in rootStartValues(), so the number 48 is matched by its
    // text "48" and false by "false". A property that is missing from the root fails there and
    // doesn't pass as empty.
    const QList<QPair<const char*, QVariant>> values = {
        {"bannerVisible", true},
        {"loginMessageText", "Logging In ..."},
        {"loginMessagePointSize", 48},
        {"loginBehaviorIndex", 0},
        {"sendUpdateMessage", false},
        {"staffOrTBX", false},
        {"aboutMobileString", ""},
        {"imageSource", "image://qvlGameImage/red"},
        {"menuModerate", "Set Moderate On"},
        {"onlineStatus", ""},
        {"systemShowOnlyOnline", false},
        {"systemSoundForNewChats", false},
        {"systemAnnounceFriendOnline", false},
        {"systemBlockAllBroadcasts", false},
        {"systemOnlineToFriendsOnly", false},
        {"systemBoldPlayerListFont", false},
        {"broadcastMessageToSend", ""},
        {"welcomeValue", "Welcome,<br />tester"},
        {"userPermits", 0},
        {"popListCount", "Friends 0, Block 0, Ignore 0"},
        {"lobbyPopListCount", "Population: 0"},
        {"onlineCount", "Online Friends: 0"},
        {"menu1Name", ""},
        {"menu2Name", ""},
        {"lobbyName", ""},
        {"loginButtonPointSize", 36},
        {"globalMenuPointSize", 28},
        {"globalMacMenuPointSize", 18},
        {"globalTableTextPointSize", 18},
        {"globalTableRowPointSize", 36},
        {"globalPopTextPointSize", 24},
        {"globalMacTableTextPointSize", 18},
        {"globalTitlePointSize", 24},
        {"globalMessagePointSize", 20},
        {"globalTableMultiLinePointSize", 28},
        {"globalButtonPointSize", 28},
        {"globalHeaderPointSize", 28},
        {"globalcheckboxX", 34},
        {"globalCheckboxwidth", 58},
        {"globalCheckboxheight", 64},
        {"globalFontFamily", "Verdana"},
        {"player1Text", "<bot>"},
        {"player2Text", "<bot>"},
        {"player3Text", "<bot>"},
        {"player4Text", "<bot>"},
        {"lobbyChatText", ""},
        {"lobbyOpened", false},
        {"lobbyModerated", false},
        {"invisibleOption", "Go Invisible"},
        {"tableNumber", 1},
        {"seatNumber", 1},
        {"numTables", 0},
        {"numChats", 0},
        {"chatsAvailable", false},
        {"numAlertMessages", 0},
        {"numDialogs", 0},
        {"closingDown", false},
        {"singleApp", 100},
        {"isSwiping", false},
        {"questionTitle", ""},
        {"defaultValue", ""},
        {"aboutMobileTitle", ""},
        {"dialogBusy", false},
    };
    // One row per property, so a failure names the property and the others are still tested.
    for (const auto& v : values)
        QTest::newRow(v.first) << QString::fromLatin1(v.first) << v.second;
}

void TestMainPage::rootStartValues()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    // Loads the file directly and not through load(), which writes properties such as mobileGame
    // and connects the lobby. The values have to be seen before anything changes them.
    m_engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    QVERIFY(root());
    const QVariant actual = root()->property(name.toLatin1().constData());
    // A property that isn't declared gives an invalid variant, whose string is empty. Without this
    // check it would pass in the rows that expect an empty text.
    QVERIFY2(actual.isValid(), qPrintable(name + " is not declared"));
    QCOMPARE(actual.toString(), value.toString());
    QCOMPARE(window()->width(), 800);
    // The height is derived from the table index's screen height less 100, so the expected value
    // follows the screen the test runs on.
    QCOMPARE(window()->height(), m_index->getScreenHeight() - 100);
    // The two lists belong together by position: "Count Off" and "AutoDone", at places 1 and 3,
    // are the entries that start as "true".
    QCOMPARE(toStrings(root()->property("optionStrings")),
             (QStringList{"Sound", "Count Off", "AutoBear", "AutoDone", "AutoRoll", "HighLight", "Save MatchLog"}));
    QCOMPARE(toStrings(root()->property("optionValues")),
             (QStringList{"false", "true", "false", "true", "false", "false", "false"}));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestMainPage::alertMerging_data()
{
    QTest::addColumn<QStringList>("alerts"); // "title|message" in the order shown
    QTest::addColumn<QStringList>("expected");
    // Nothing stands before the bar, so the title is empty and the message is dropped.
    QTest::newRow("empty title shows nothing") << QStringList{"|lost"} << QStringList{};
    QTest::newRow("Tarquel merges after a blank line")
        << QStringList{"From Tarquel|first", "From Tarquel|second"} << QStringList{"From Tarquel|first\n\nsecond"};
    QTest::newRow("broadcast of one nick merges on a new line")
        << QStringList{"Broadcast from ann|one", "Broadcast from ann|two"}
        << QStringList{"Broadcast from ann|one\ntwo"};
    // The whole title has to match for a merge, nick included, so these two stay apart although
    // both are broadcasts.
    QTest::newRow("broadcast of another nick opens a second popup")
        << QStringList{"Broadcast from ann|one", "Broadcast from bob|two"}
        << QStringList{"Broadcast from ann|one", "Broadcast from bob|two"};
    // An equal title alone is not enough: two "Attention" alerts stay two popups.
    QTest::newRow("other titles never merge")
        << QStringList{"Attention|a", "Attention|b"} << QStringList{"Attention|a", "Attention|b"};
    // The tags must come through unchanged in the property. alertMerging() also checks that the
    // label shows them as characters.
    QTest::newRow("markup stays text") << QStringList{"Message From: Tarquel|<b>bold</b>"}
                                       << QStringList{"Message From: Tarquel|<b>bold</b>"};
}

void TestMainPage::alertMerging()
{
    QFETCH(QStringList, alerts);
    QFETCH(QStringList, expected);
    QVERIFY(load());
    // The function takes the message first and the title second, the reverse of the row's text.
    // section('|', 1) runs to the end of the string, so a message with a bar in it would stay
    // whole.
    for (const QString& a : alerts)
        QVERIFY(call("showAlertWindow", {a.section('|', 1), a.section('|', 0, 0)}));
    QCOMPARE(alertTitles(), expected);
    if (!expected.isEmpty()) {
        // The message is shown as plain text.
        QQuickItem* message = find("alertMessage");
        QVERIFY(message);
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        shoot("alert");
        QVERIFY(call("removeAlertMessageObject"));
        // One call removes one popup. With two expected alerts the counter must then read 1, with
        // one merged alert 0.
        QCOMPARE(root()->property("numAlertMessages").toInt(), expected.size() - 1);
    }
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestMainPage::roomChatText()
{
    QVERIFY(load());
    // Text is appended unless it begins with a space, which replaces everything shown so far. So
    // "a" and "b" add up, the single space wipes both and stays as the new text, and "x" is then
    // appended to it as " x".
    QVERIFY(call("addTextToLobby", {"a<br />\n"}));
    QVERIFY(call("addTextToLobby", {"b<br />\n"}));
    QCOMPARE(root()->property("lobbyChatText").toString(), QStringLiteral("a<br />\nb<br />\n"));
    QVERIFY(call("addTextToLobby", {" "}));
    QCOMPARE(root()->property("lobbyChatText").toString(), QStringLiteral(" "));
    QVERIFY(call("addTextToLobby", {"x"}));
    QCOMPARE(root()->property("lobbyChatText").toString(), QStringLiteral(" x"));
}

void TestMainPage::welcomeEscapesTheNick()
{
    // Replaces the name from init() and must come before load(), as the root builds its welcome
    // text from the setting.
    settings.setUsername("ann<i>&co");
    QVERIFY(load());
    QCOMPARE(root()->property("welcomeValue").toString(), QStringLiteral("Welcome,<br />ann&lt;i&gt;&amp;co"));
}

// A nick that looks like markup shows as the characters it is made of, at its full width.
void TestMainPage::nicksShowAsPlainText()
{
    QVERIFY(load());
    const QString nick = QStringLiteral("<b>x</b>");
    // Two signs are needed. The text property keeps the tags even when they are interpreted, so
    // the width decides: as markup the label would be as wide as one "x", as plain text it is as
    // wide as all eight characters. The 1 allows for rounding.
    const auto showsPlain = [](QQuickItem* item, const QString& text) {
        const QFontMetricsF metrics(item->property("font").value<QFont>());
        return item->property("text").toString() == text &&
               item->implicitWidth() >= metrics.horizontalAdvance(text) - 1;
    };

    // The nick is put in the second seat, which is why the label searched for below belongs to
    // seat 2.
    QVERIFY(call("showTableOptions",
                 {"Table 3 Options", 3, "tester", QStringList{"tester", nick, "", ""}, QVariantList{1, 0, 0, 0}}));
    QObject* options = popup(0);
    QVERIFY(options);
    // Repeater rows hang in the popup's item tree.
    std::function<QQuickItem*(QQuickItem*)> named = [&](QQuickItem* item) -> QQuickItem* {
        // Also ends the search for a null item, which is what the cast below yields if the popup
        // isn't a QQuickItem. The lambda calls itself, which needs a named std::function type.
        if (!item || item->objectName() == QLatin1String("seatRow2name"))
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = named(child))
                return found;
        return nullptr;
    };
    // findChild() can't be used here, since the repeater's rows are visual children of the popup.
    QQuickItem* seatName = named(qobject_cast<QQuickItem*>(options));
    QVERIFY(seatName);
    QVERIFY(showsPlain(seatName, "Seat 2: " + nick));
    shoot("table-options-markup-nick");
    QVERIFY(call("removeAlertMessageObject"));

    QVERIFY(call("createTournamentPage", {false}));
    QVERIFY(call("moveToLobby", {0}));
    QObject* lobby = currentPage();
    auto* heading = lobby->findChild<QObject*>("playerHeading");
    QVERIFY(heading);
    // The heading takes its text from the item around it, so the nick is set there and read back
    // from the label the button draws.
    heading->parent()->setProperty("player", nick);
    auto* label = heading->property("contentItem").value<QQuickItem*>();
    QVERIFY(label);
    QVERIFY(showsPlain(label, nick));

    // The room chat's local line about a player who left, with his nick escaped.
    m_lobby->lobbyInitialized = true;
    // No server is running, so the session's flag was set by hand above to let the line through to
    // the page.
    m_lobby->addtoLobbyChatList(7, "<i>bob</i>", "has left the game", m_lobby->fontKey, 1, 0, true);
    QVERIFY(root()->property("lobbyChatText").toString().contains("<b>&lt;i&gt;bob&lt;/i&gt;</b> has left the game"));
    shoot("room-chat-left-the-game");
}

void TestMainPage::pageTitles()
{
    QVERIFY(load());
    // At load the title follows the first page, as every later page change does.
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Listings"));
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon"));
    // The title changes with the call itself, so no waiting is needed after any of these moves.
    QVERIFY(call("moveToFriends", {0}));
    QCOMPARE(window()->title(), QStringLiteral("Friends List"));
    QVERIFY(call("moveToListings"));
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon"));

    QVERIFY(call("createTournamentPage", {false}));
    QVERIFY(call("moveToLobby", {0}));
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Lobby"));
    // Without a session the lobby name is empty, so the title ends right after the separator.
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon - "));

    QVariant count;
    // The last number is the table's key, by which moveToGame() and removeTableObject() find it
    // again.
    QVERIFY(call("createTableObject", {600, 400, 7}, &count));
    QCOMPARE(count.toInt(), 4);
    QCOMPARE(root()->property("numTables").toInt(), 1);
    QVERIFY(call("moveToGame", {7}));
    // The empty lobby name sits between the two separators, which gives the double space.
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon -  - Table 7"));
    QVERIFY(call("moveToGame", {8})); // no such table: the lobby
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Lobby"));

    QVERIFY(call("createChatObject", {"bob", 7, 0, QVariantList{7, 16, 0, 3, 0}, QVariantList{1, 16, 0, 2, 0}}));
    QCOMPARE(window()->title(), QStringLiteral("Chat Screen"));
    QCOMPARE(root()->property("numChats").toInt(), 1);
    // The chat is addressed by the pair of ids it was created with. Closing the last one clears
    // chatsAvailable and leaves the friends page in front, not the table that was shown before.
    QVERIFY(call("closeChat", {7, 0}));
    QCOMPARE(root()->property("chatsAvailable").toBool(), false);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Friends"));

    // Options opened for table 7 return to table 7 when their entry is removed with the same
    // number.
    QVERIFY(call("moveToChatOptions", {7}));
    QCOMPARE(window()->title(), QStringLiteral("Chat Options"));
    QVERIFY(call("removeEntryObject", {7, QVariant()}));
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon -  - Table 7"));

    // The table is taken down before the lobby page that it belongs to, after which the listing
    // and its title are back.
    QVERIFY(call("removeTableObject", {7}));
    QCOMPARE(root()->property("numTables").toInt(), 0);
    QVERIFY(call("removeTournamentPage"));
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon"));
    QCOMPARE(root()->property("lobbyOpened").toBool(), false);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

// A chat asked for again, by the conference entry or by a second talk grant, brings its open page
// to the front and adds none.
void TestMainPage::oneChatPagePerKey()
{
    QVERIFY(load());
    root()->setProperty("bannerVisible", false);
    // The receiving functions get writable character data, so the names are held in named byte
    // arrays and not passed as literals.
    QByteArray bob("bob"), pals("Pals");
    m_friends->Rcv_FriendAdd(42, bob.data(), pals.data(), 16, 1, 3, 9);
    // The grant is what opens the chat page. The friend has to be added first, so that the friends
    // page has a row for him further down.
    m_friends->Rcv_FriendGrantTalk2(42, bob.data(), 16, 3, 9);
    QObject* chat = currentPage();
    QCOMPARE(chat->property("windowType").toString(), QStringLiteral("Chat"));
    QCOMPARE(root()->property("numChats").toInt(), 1);
    QVariant pages;
    // Taken with the chat already open. The same number at the end proves that neither way of
    // asking again has added a page.
    QVERIFY(call("pageCount", {}, &pages));

    // The conference entry for bob, chosen on the friends page.
    QVERIFY(call("moveToFriends", {0}));
    QQuickItem* friendsPage = find("friendsPage");
    QQuickItem* row = nullptr;
    // Delegates are created as the view gets round to them, so the search is repeated. The
    // assignment inside the macro keeps the item from the successful try.
    QTRY_VERIFY((row = friendRow(friendsPage, "bob")));
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QCOMPARE(friendsPage->property("selectedName").toString(), QStringLiteral("bob"));
    QObject* conference = friendsPage->findChild<QObject*>("conferenceItem");
    QVERIFY(conference);
    // The entry's signal is fired directly, so the menu need not be opened on the screen first.
    QVERIFY(QMetaObject::invokeMethod(conference, "triggered"));
    // Compares the objects themselves: a new page for the same player would look alike but fail
    // here.
    QCOMPARE(currentPage(), chat);
    QCOMPARE(root()->property("numChats").toInt(), 1);

    // A second grant for the same key, while the friends page is in front.
    QVERIFY(call("moveToFriends", {0}));
    // Sent with the friends page in front, so bringing the chat forward is a visible change and
    // not something that was true before.
    m_friends->Rcv_FriendGrantTalk2(42, bob.data(), 16, 3, 9);
    QCOMPARE(currentPage(), chat);
    QVERIFY(chat->property("visible").toBool());
    QCOMPARE(root()->property("numChats").toInt(), 1);
    QVariant pagesAfter;
    QVERIFY(call("pageCount", {}, &pagesAfter));
    QCOMPARE(pagesAfter.toInt(), pages.toInt());
    // The list of open chats is checked besides the counter, since the two could drift apart if a
    // second entry were added.
    QCOMPARE(root()->property("chatList").value<QObject*>()->property("count").toInt(), 1);
    shoot("chat-to-front");
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestMainPage::blockedRoom()
{
    // A working server stands behind the room. If the block were ignored, the login would reach it
    // and be seen in the command list.
    QVERIFY(startServer());
    addRooms();
    QVERIFY(load());
    root()->setProperty("bannerVisible", false);
    // The answer that marks the player as blocked. init() clears it, and the tests that enter a
    // room leave it cleared.
    m_blockReply = "T";
    clickRow(1);
    QCOMPARE(alertTitles(), QStringList{"System Alert|You are blocked from this lobby"});
    QCOMPARE(m_site->requestsTo(SitePaths::block).size(), 1);
    // The room's port is stored before the block check is done, so it is set even though the room
    // stays shut.
    QCOMPARE(settings.portToInit(), int(m_server->Port()));
    // The refusal must come before any contact with the lobby server, not after a login that is
    // then dropped.
    QVERIFY(m_server->Commands("CM_LOGIN").isEmpty());
    QCOMPARE(root()->property("lobbyOpened").toBool(), false);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

// The listing is read again each time its page comes back to the front; a failed read keeps the rows.
void TestMainPage::listingReloadsWhenItComesBack()
{
    addRooms();
    QVERIFY(load());
    const int rows = m_siteIndex->rowCount();
    QVERIFY(rows > 0);
    m_site->clearRequests();
    QVERIFY(call("moveToListings"));
    // A request that must not happen can't be waited for, so this gives a delayed one time to show
    // up.
    QTest::qWait(200);
    QCOMPARE(m_site->requestsTo(SitePaths::listing).size(), 0); // it was in front already

    // A failed read (the site refuses) keeps what is shown.
    m_site->setReply(SitePaths::listing, FakeSiteReply::text("", 500));
    // Leaving for another page and coming back is what counts as a return. The call above, with
    // the listing already in front, did not.
    QVERIFY(call("moveToFriends", {0}));
    QVERIFY(call("moveToListings"));
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsTo(SitePaths::listing).size(), 1, 10000);
    // The request reaching the site is not the end of the reload, so the flag is waited for as
    // well before the rows are compared.
    QTRY_VERIFY_WITH_TIMEOUT(!root()->property("listingReloadPending").toBool(), 10000);
    QCOMPARE(m_siteIndex->rowCount(), rows);

    // The next return reads the new head counts.
    m_site->setReply(SitePaths::listing,
                     FakeSiteReply::text("games|BG|START\nBG|Backgammon Social|5001|127.0.0.1|1|42|BG"));
    // Comes back by closing the lobby page this time, a different way to the listing than the move
    // from the friends page above.
    QVERIFY(call("createTournamentPage", {false}));
    QVERIFY(call("moveToLobby", {0}));
    QVERIFY(call("removeTournamentPage"));
    // The count goes on from the failed read, as the requests were not cleared in between: one
    // then, one now.
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requestsTo(SitePaths::listing).size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_siteIndex->rowCount(), 2, 10000);
}

// Closing the window from inside a room brings the listing page forward on the way out; the
// listing is not read again then (its request would log in to the site with the password).
void TestMainPage::quittingFromARoomReadsNoListing()
{
    QVERIFY(startServer());
    addRooms();
    QVERIFY(load());
    root()->setProperty("bannerVisible", false);
    // The login has finished when the click returns, which is why the checks below don't retry.
    clickRow(1);
    QCOMPARE(root()->property("lobbyOpened").toBool(), true);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Lobby"));
    // Forgets the requests made while entering the room, so everything recorded from here on
    // belongs to the closing.
    m_site->clearRequests();

    // Goes through the window's own closing and not through a function of the page, as a user's
    // click would.
    QVERIFY(window()->close());
    // The farewell reaches the server only while events run and the poll timer fires, hence the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->Commands("CM_GOODBYE").size(), 1, 5000);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Listings"));
    // Whatever the page left for later has run by now.
    QTRY_VERIFY(!root()->property("listingReloadPending").toBool());
    // Delivers anything still queued once the flag has dropped, so a late request can't slip past
    // the counts below.
    QCoreApplication::processEvents();
    QCOMPARE(m_site->requestsTo(SitePaths::listing).size(), 0);
    QCOMPARE(m_site->requestsTo(SitePaths::login).size(), 0);
    // Looks through the body and the address of every recorded request, so a password sent along
    // with some other page than the listing or login is caught as well.
    for (const FakeSiteRequest& r : m_site->requests())
        QVERIFY2(!r.body.contains("pw-marker-main") && !r.target.contains("pw-marker-main"), r.target.constData());
}

void TestMainPage::enteringARoom()
{
    QVERIFY(startServer());
    addRooms();
    QVERIFY(load());
    shoot("listing-banner");

    // While the banner shows, a pick starts nothing.
    clickRow(1);
    // The block check is the first thing a pick sends to the site, so no request there means that
    // the pick went no further.
    QVERIFY(m_site->requestsTo(SitePaths::block).isEmpty());

    root()->setProperty("bannerVisible", false);
    // The banner has to be gone from the window, not just switched off, before clicks are meant to
    // reach the rows.
    QTRY_VERIFY(!find("loginBanner")->isVisible());
    shoot("listing");

    // A second pick while the first login runs is ignored.
    m_site->clearRequests();
    bool secondPick = false;
    // The timer is due at once but can fire only when events are processed. That happens inside
    // the first pick, whose login keeps an event loop running, so this click lands in the middle
    // of it.
    QTimer::singleShot(0, this, [this, &secondPick] {
        clickRow(2);
        secondPick = true;
    });
    clickRow(1);
    QVERIFY(secondPick); // it came while the first pick was still running
    // Both counts stay at one. The second pick was dropped before its block check, not merely
    // before its login.
    QCOMPARE(m_site->requestsTo(SitePaths::block).size(), 1);
    QCOMPARE(m_server->Commands("CM_LOGIN").size(), 1);

    // The lobby view of the session.
    QCOMPARE(root()->property("lobbyOpened").toBool(), true);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Lobby"));
    QCOMPARE(window()->title(), QStringLiteral("Quorvel Games Backgammon - Test Lobby"));
    // The view has one card per table, and the 20 expected below is the table count that kRoom
    // sends in its room info.
    QQuickItem* tables = find("tablesView");
    QVERIFY(tables);
    QTRY_COMPARE(tables->property("count").toInt(), 20);
    // Tables count from 1 and the view's rows from 0, so card(3) asks for row 2. Gives null if
    // that card has not been created.
    const auto card = [tables](int table) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(tables, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, table - 1));
        return item;
    };
    QQuickItem* table3 = card(3);
    QVERIFY(table3);
    QTRY_VERIFY(table3->property("text").toString().contains("bob"));
    QVERIFY(table3->property("text").toString().contains("carol"));
    QQuickItem* table1 = card(1);
    QQuickItem* table5 = card(5);
    QVERIFY(table1 && table5);
    // Nobody sits at table 1, so it is open, while dave alone at table 5 makes it wait for an
    // opponent.
    QCOMPARE(table1->property("tableState").toString(), QStringLiteral("Open"));
    QCOMPARE(table5->property("tableState").toString(), QStringLiteral("Waiting"));
    // Seated at the table where dave waits: the card asks for Start until the seat is ready.
    m_index->updateTableInfo(m_index->myUserId(), 5, 2, false);
    // The state depends on who is looking. To a player at the table it tells what he has to do, so
    // it differs from the plain "Waiting" shown before.
    QTRY_COMPARE(table5->property("tableState").toString(), QStringLiteral("Choose Start"));
    // A change at table 5 must leave the other cards as they were.
    QCOMPARE(table3->property("tableState").toString(), QStringLiteral("Playing"));
    shoot("lobby-choose-start");
    // Same seat with the last argument now true: the player is ready, and the card turns to the
    // opponent.
    m_index->updateTableInfo(m_index->myUserId(), 5, 2, true);
    QTRY_COMPARE(table5->property("tableState").toString(), QStringLiteral("Waiting for the other player"));
    shoot("lobby-waiting-for-other");
    // With the seat free again dave is alone, and the card must return to its text for onlookers.
    m_index->unsitAtTable(5, m_index->myUserId());
    QTRY_COMPARE(table5->property("tableState").toString(), QStringLiteral("Waiting"));

    QQuickItem* population = find("populationView");
    QTRY_COMPARE(population->property("count").toInt(), m_index->pop.rowCount());
    // The player himself and the four others of kRoom. The view's row count is compared with the
    // model's rows instead, as those are not taken here to equal the number of players.
    QCOMPARE(m_index->getLobbyPlayerCount(), 5);
    QTRY_COMPARE(find("populationCount")->property("text").toString(), QStringLiteral("Population: 5"));
    QTRY_VERIFY(root()->property("lobbyChatText").toString().contains("anyone for a 5 point match?"));
    // The leading space is the mark by which addTextToLobby() replaces the text, so the session's
    // chat has been set as a whole at least once.
    QVERIFY(root()->property("lobbyChatText").toString().startsWith(' '));
    QCOMPARE(root()->property("welcomeValue").toString(), QStringLiteral("Welcome,<br />tester"));
    // Sent by the client to tell the server that the lobby has been reached, so it arrives some
    // time after the page is shown.
    QTRY_VERIFY(!m_server->Commands("CM_AM_NOW_IN_LOBBY").isEmpty());
    // The two link menus under the titles the server gave.
    QCOMPARE(find("menu1Button")->property("text").toString(), QStringLiteral("Links"));
    QCOMPARE(find("menu2Button")->property("text").toString(), QStringLiteral("Tours"));
    QVERIFY(find("menu1Button")->isVisible());
    shoot("lobby");

    // A click on a player shows his status.
    QVERIFY(QMetaObject::invokeMethod(currentPage(), "showStatus", Q_ARG(QVariant, "Bob")));
    const QStringList status = alertTitles();
    QCOMPARE(status.size(), 1);
    // The player was asked for as "Bob" and is found under his nick "bob", so the lookup does not
    // depend on the case.
    QVERIFY2(status.at(0).startsWith("Status for bob|Bob\nRatings: 0\n"), qPrintable(status.at(0)));
    // The seat is checked as well as the table, since the server sends one position that the
    // client has to split into both.
    QVERIFY2(status.at(0).endsWith("\nBob\nplays at table 3, seat 1"), qPrintable(status.at(0)));
    shoot("lobby-status-alert");
    QVERIFY(call("removeAlertMessageObject"));

    // A typed line goes to the server as room chat and the entry line empties.
    QQuickItem* entry = find("chatEntry");
    // Contains angle brackets on purpose: typed text may look like markup and must still go out as
    // one chat line.
    entry->setProperty("text", "hello <there>");
    QVERIFY(QMetaObject::invokeMethod(currentPage(), "sendEntry"));
    QTRY_COMPARE(m_server->Commands("CM_CHAT").size(), 1);
    // The entry empties as part of sending. If it kept its text, a second press would send the
    // line again.
    QCOMPARE(entry->property("text").toString(), QString());

    // The Exit entry stops the session and the page goes.
    m_index->stopQVLCommunications();
    // No retry here: stopping the session closes the lobby page before the call returns.
    QCOMPARE(root()->property("lobbyOpened").toBool(), false);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Listings"));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TestMainPage::entryHintWithoutDefault_data()
{
    QTest::addColumn<QVariant>("defVal");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("text");
    // No value and an empty string are different things in QML, undefined and "". Both have to
    // lead to the hint and an empty field, never to a field that shows the word "undefined".
    QTest::newRow("no default") << QVariant() << "Tap To Enter Username" << "";
    QTest::newRow("empty default") << QVariant(QString()) << "Tap To Enter Username" << "";
    // With a default the field starts filled, and the hint is left empty.
    QTest::newRow("a name") << QVariant(QString("bob")) << "" << "bob";
}

// The friends page's "Add a New Friend" with nobody selected passes an empty default.
void TestMainPage::entryHintWithoutDefault()
{
    QFETCH(QVariant, defVal);
    QVERIFY(load());
    // The sixth value is the default under test, and the seventh is kept by the root as
    // defaultSource, which is checked further down.
    QVERIFY(callEight("moveToEnter", {"Add Friend", "Username", 3, true, "Add Group", defVal, 1, QVariant()}));
    QObject* page = currentPage();
    QCOMPARE(page->property("pageType").toString(), QStringLiteral("Enter Text"));
    // QTEST compares with the named column of the current row. The root's properties are checked
    // first and the field on the page after them, so a failure shows which of the two went wrong.
    QTEST(root()->property("questionHint").toString(), "hint");
    QTEST(root()->property("defaultValue").toString(), "text");
    QObject* field = page->findChild<QObject*>("firstField");
    QVERIFY(field);
    QTEST(field->property("placeholderText").toString(), "hint");
    QTEST(field->property("text").toString(), "text");
    QCOMPARE(root()->property("defaultSource").toInt(), 1);
    if (QTest::currentDataTag() == QLatin1String("empty default"))
        shoot("add-friend");
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

// Opens page after page in one run and removes each again, so the stack has to be right at every
// step for the next one to work. The one check for warnings at the end covers them all, which
// makes this the place to add a new page.
void TestMainPage::everyPageLoads()
{
    QVERIFY(load());
    root()->setProperty("bannerVisible", false);
    QVERIFY(call("createTournamentPage", {false}));
    QVERIFY(call("moveToLobby", {0}));
    QVERIFY(call("createFlagPage", {"Warning", "Mind your language"}));
    QCOMPARE(currentPage()->property("pageType").toString(), QStringLiteral("Flag"));
    QVERIFY(call("removeFlagMessage", {0}));
    // The hint is made from the second value: "Player Name" becomes "Tap To Enter Player Name".
    // The default is undefined here, as in entryHintWithoutDefault().
    QVERIFY(callEight("moveToEnter", {"Gag 5 Minutes", "Player Name", 15, true, "Reason", QVariant(), 0, QVariant()}));
    QCOMPARE(root()->property("questionHint").toString(), QStringLiteral("Tap To Enter Player Name"));
    shoot("enter-text");
    QCOMPARE(currentPage()->property("pageType").toString(), QStringLiteral("Enter Text"));
    // The number names the place the entry belongs to, 0 for the lobby, so the lobby page is in
    // front again for the next move.
    QVERIFY(call("removeEntryObject", {0, 0}));
    QVERIFY(call("moveToChatOptions", {0}));
    shoot("chat-options");
    // Submit writes the lobby window's option word and closes the page.
    QCOMPARE(int(m_lobby->chatOptions & 0x10), 0);
    QObject* options = currentPage();
    QCOMPARE(options->property("pageType").toString(), QStringLiteral("Chat Options"));
    // Two boxes are ticked and the rest are left alone, which gives the expected word below.
    options->findChild<QObject*>("emoticons")->setProperty("checked", true);
    options->findChild<QObject*>("dateAndTime")->setProperty("checked", true);
    QVERIFY(QMetaObject::invokeMethod(options->findChild<QObject*>("submitButton"), "clicked"));
    // The mask 0x310 picks the bits 0x200, 0x100 and 0x10. The expected 0x110 says that the last
    // two are on and that 0x200 has stayed off, while other bits of the word are not looked at.
    QCOMPARE(int(m_lobby->chatOptions & 0x310), 0x110);
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Lobby"));
    QVERIFY(call("moveToAboutMobile", {0}));
    QCOMPARE(root()->property("aboutMobileTitle").toString(),
             QStringLiteral("About Mobile Backgammon<br /> Version 05.05.018"));
    QVERIFY(call("removeEntryObject", {0, QVariant()}));
    // One number per game option, seven as in the root's optionStrings list. The 3 is the table,
    // and the same number closes the page again.
    QVERIFY(call("moveToGameOptions", {"Game Options", 3, QVariantList{1, 0, 0, 1, 0, 0, 1}}));
    QCOMPARE(currentPage()->property("pageType").toString(), QStringLiteral("Game Options"));
    QVERIFY(call("removeEntryObject", {3, QVariant()}));
    QVERIFY(call("createTableObject", {600, 400, 3}));
    QVERIFY(call("moveToGame", {3}));
    QVERIFY(call("addTextToTable", {3, "line<br />"}));
    QVERIFY(call("addTextToTable", {3, "more<br />"}));
    // The two lines add up without a separator, as each brings its own line break.
    QCOMPARE(currentPage()->property("bodyTextText").toString(), QStringLiteral("line<br />more<br />"));
    // The table's chat after a trim replaces the page's text.
    QVERIFY(call("addTextToTable", {3, " kept<br />"}));
    // The leading space makes it a replacement, the same rule as for the room chat in
    // roomChatText().
    QCOMPARE(currentPage()->property("bodyTextText").toString(), QStringLiteral(" kept<br />"));
    QVERIFY(call("removeTableObject", {3}));
    // Opens as an alert popup and not as a page on the stack, so it is reached with popup(0) and
    // closed with removeAlertMessageObject().
    QVERIFY(call("showTableOptions",
                 {"Table 3 Options", 3, "tester", QStringList{"tester", "<bot>", "", ""}, QVariantList{1, 0, 0, 0}}));
    QCOMPARE(root()->property("player1Text").toString(), QStringLiteral("tester"));
    shoot("table-options");
    QObject* tableOptions = popup(0);
    QVERIFY(tableOptions && tableOptions->findChild<QObject*>("submitButton"));
    QVariant editable;
    QVERIFY(
        QMetaObject::invokeMethod(tableOptions, "seatEditable", Q_RETURN_ARG(QVariant, editable), Q_ARG(QVariant, 1)));
    // One editable and one locked seat are checked, so a function that gives the same answer for
    // all seats fails.
    QVERIFY(editable.toBool());
    QVERIFY(
        QMetaObject::invokeMethod(tableOptions, "seatEditable", Q_RETURN_ARG(QVariant, editable), Q_ARG(QVariant, 2)));
    QVERIFY(!editable.toBool());
    QVERIFY(call("removeAlertMessageObject"));
    QVERIFY(call("showImageGrid", {0, 0, 0}));
    // Adds to the entry line of the lobby page while the picker lies over it, as a click on an
    // icon does.
    QVERIFY(call("addMacroToLobbyEntry", {":)"}));
    QCOMPARE(find("chatEntry")->property("text").toString(), QStringLiteral(":)"));
    // The picker counts as an alert too. Left open, it would lie over the pages that follow.
    QVERIFY(call("removeAlertMessageObject"));
    QVERIFY(call("addChat", {"bob", 7, 0, QVariantList{7, 16, 0, 3, 0}, QVariantList{1, 16, 0, 2, 0}, "hi<br />"}));
    QVERIFY(call("updatePlayerStatus", {7, 17}));
    // Called with the lobby and a chat still open. All of that has to give way to the listing,
    // whose banner shows the title and the message with a blank line between them.
    QVERIFY(call("bootUser", {"Booted", "You were booted"}));
    QCOMPARE(find("bannerText")->property("text").toString(), QStringLiteral("Booted\n\nYou were booted"));
    QCOMPARE(currentPage()->property("windowType").toString(), QStringLiteral("Listings"));
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

// This macro creates a full application object, after it has called initMain().
QTEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
