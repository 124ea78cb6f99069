// The game page in a real Qt Quick window (offscreen): clicks, right clicks and drags in canvas
// coordinates, the chat line, "Leave Table", the header; then the page inside the whole road,
// from a watch on the loopback lobby server to the game's hot spot and back out.
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVL_CommandIds.h"
#include "QvlQmlResources.h"
#include "VelmorGame.h"
#include "support/SeatSession.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace
{

// The main page's part for game pages: a page stack of the lobby page and the game pages, with
// the functions that the game host and the game page call.
const char kMainPage[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
ApplicationWindow {
    id: root
    width: 394; height: 700
    visible: true
    // (split: a double slash in a raw string reads as a comment to moc)
    property string imageSource: "image:/" + "/qvlGameImage/red"
    property string mobileGame: "Backgammon"
    property var calls: []
    signal qmlSignal(int tNum, int sNum, bool lNum)
    function note(c) { calls = calls.concat([c]); }

    StackLayout {
        id: pages
        anchors.fill: parent
        Item { objectName: "lobbyPage" }
    }
    function pageOf(t) {
        for (var i = 1; i < pages.children.length; ++i) {
            var p = pages.children[i];
            if (p.pageType === "Table" && p.tableNum === t)
                return p;
        }
        return null;
    }
    function currentPage() { return pages.children[pages.currentIndex]; }
    function createTableObject(gameWidth, gameHeight, tableNumber) {
        var c = Qt.createComponent("qrc:/qml/GameScreen.qml");
        if (c.status !== Component.Ready) {
            console.warn(c.errorString());
            return 0;
        }
        c.createObject(pages, {objectName: "gamePage" + tableNumber, tableNum: tableNumber,
                               gameSizeWidth: gameWidth, gameSizeHeight: gameHeight, mainPage: root});
        return pages.children.length;
    }
    function moveToGame(tblNumber) {
        var p = pageOf(tblNumber);
        pages.currentIndex = 0;
        for (var i = 1; p && i < pages.children.length; ++i)
            if (pages.children[i] === p)
                pages.currentIndex = i;
    }
    function removeTableObject(tblNumber) {
        pages.currentIndex = 0;
        var p = pageOf(tblNumber);
        if (p) {
            p.parent = null;
            p.destroy();
        }
    }
    function setGameSize(tblNumber, width, height) {
        var p = pageOf(tblNumber);
        if (p) {
            p.gameSizeWidth = width;
            p.gameSizeHeight = height;
        }
    }
    function addTextToTable(tblNumber, newText) {
        var p = pageOf(tblNumber);
        if (p)
            p.bodyTextText += newText;
    }
    function moveToLobby(mode) { note("moveToLobby " + mode); pages.currentIndex = 0; }
    function removeAlertMessageObject() { note("removeAlertMessageObject"); }
    function closeCanastaResults() { note("closeCanastaResults"); }
    function showImageGrid(tableNum, chatID1, chatID2) { note("showImageGrid " + tableNum); }
    function moveToChatOptions(tableNumber) { note("moveToChatOptions " + tableNumber); }
    function moveToAboutMobile(tableNumber) { note("moveToAboutMobile " + tableNumber); }
    function showAlertWindow(messageLine, titleLine) { note("alert " + titleLine); }
}
)";

// The table index as the game page calls it.
class TableModelRecorder : public QObject
{
    Q_OBJECT
public:
    // One line per call in the order of arrival, arguments joined by blanks with the table number
    // last where there is one. The tests compare the whole list, so a call too many fails as
    // surely as a missing one.
    QStringList calls;
    Q_INVOKABLE void mouseDown(int x, int y, int button, int table)
    {
        calls << QStringLiteral("mouseDown %1 %2 %3 %4").arg(x).arg(y).arg(button).arg(table);
    }
    Q_INVOKABLE void mouseUp(int x, int y, int button, int table)
    {
        calls << QStringLiteral("mouseUp %1 %2 %3 %4").arg(x).arg(y).arg(button).arg(table);
    }
    Q_INVOKABLE void mouseDrag(int x, int y, int table)
    {
        calls << QStringLiteral("mouseDrag %1 %2 %3").arg(x).arg(y).arg(table);
    }
    Q_INVOKABLE bool sendTableChat(QString text, int table)
    {
        calls << QStringLiteral("sendTableChat %1 %2").arg(text).arg(table);
        // The page is always told that the text went out; nothing is really sent here.
        return true;
    }
    Q_INVOKABLE void invokeGameOptions(int table) { calls << QStringLiteral("invokeGameOptions %1").arg(table); }
    Q_INVOKABLE bool isMenuVisible(int) const { return true; }
    Q_INVOKABLE bool isMenuEnabled(int) const { return true; }
    // The two overloads give opposite answers, so a menu item's state shows which one it was
    // filled from: headerAndMenus() expects the sounds item checked and the gag item unchecked.
    Q_INVOKABLE bool isMenuChecked(int) const { return true; }
    Q_INVOKABLE bool isMenuChecked(int, int) const { return false; }
    Q_INVOKABLE void setMenuChecked(int id, bool on)
    {
        // The bool is written as 1 or 0, so switching item 100 off is recorded as "setMenuChecked
        // 100 0".
        calls << QStringLiteral("setMenuChecked %1 %2").arg(id).arg(on);
    }
    Q_INVOKABLE void setMenuChecked(int id, bool on, int table)
    {
        calls << QStringLiteral("setMenuChecked %1 %2 %3").arg(id).arg(on).arg(table);
    }
    Q_INVOKABLE QString getPlatformType() const { return QStringLiteral("MacOSX"); }
};

// A "property var" array reaches C++ wrapped in a QJSValue, which toStringList() can't read
// directly. It is unwrapped to a plain variant list first; any other variant is converted as it
// stands.
QStringList strings(const QVariant& value)
{
    QVariant v = value;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v.toStringList();
}

// QTest::keyClicks takes widgets only.
void typeText(QWindow* window, const char* text)
{
    // The keys go to the window, which hands them to whichever item has the focus, so the caller
    // must focus the input field first. An empty text types nothing.
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Builds the function that fills in a command for SeatSession's push(). The arguments are captured
// by value, so the result may outlive this call. The seat is narrowed through int16_t: -1, used
// for watching, becomes 65535 in the unsigned field.
auto seatCommand(uint16_t id, uint32_t user, uint16_t table, int seat)
{
    return [=](QVL_Cmd* c) { c->SetCommand_L2W(id, user, table, uint16_t(int16_t(seat))); };
}

} // namespace

// Each test loads its own engine and window through load(), drives the page with real window
// events or with calls to the root's QML functions, and compares what comes out. cleanup() takes
// everything down again, so no test relies on another's page.
class TestGameScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void clickInCanvasCoordinates_data();
    void clickInCanvasCoordinates();
    void pressHoldDragRelease();
    void chatLineSends_data();
    void chatLineSends();
    void leaveTable();
    void headerAndMenus();
    void sizeZeroPage();
    void chatFollowsItsEnd();
    void wholeRoad();

private:
    // A main page with the given context objects; the window is exposed.
    bool load(QObject* tableModel, QObject* lobby = nullptr, QObject* menu = nullptr);
    // Null when the table has no page; the tests also use that to see that a page is gone.
    QQuickItem* page(int table) const;
    QQuickItem* item(int table, const char* name) const;
    // Turns a point in the displayed image's own coordinates into window coordinates for QTest's
    // mouse functions. The page and its image must exist.
    QPoint onImage(int table, QPointF p) const;
    QStringList rootCalls() const { return strings(m_root->property("calls")); }
    QVariant rootCall(const char* name, const QVariantList& args);

    // Static, because a Qt message handler is a plain function and has no object to store into.
    static QStringList s_warnings;
    static QtMessageHandler s_previous;
    static void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_warnings << text;
        // Every message is still passed on, so that recording does not keep it out of the test's
        // normal output.
        if (s_previous)
            s_previous(type, context, text);
    }

    QQmlEngine* m_engine = nullptr;
    QQuickWindow* m_root = nullptr;
    // Lives as long as the test object, unlike the engine and window, so its calls must be emptied
    // between tests.
    TableModelRecorder m_model;
};

QStringList TestGameScreen::s_warnings;
QtMessageHandler TestGameScreen::s_previous = nullptr;

void TestGameScreen::initTestCase()
{
    // Needed before a page is created, since createTableObject loads GameScreen.qml from the
    // resources.
    qvlInitQmlResources();
    s_previous = qInstallMessageHandler(recordWarnings);
}

void TestGameScreen::cleanupTestCase()
{
    qInstallMessageHandler(s_previous);
}

// Runs after each test function and each data row, also after a failed one, so the pointers may
// still be null here; deleting null does nothing.
void TestGameScreen::cleanup()
{
    // The global pointer is dropped before the engine deletes the provider it refers to.
    qvlImageProvider = nullptr;
    // The window goes before the engine that created it, while its bindings still have their
    // context.
    delete m_root;
    m_root = nullptr;
    delete m_engine; // owns the image provider
    m_engine = nullptr;
    m_model.calls.clear();
    forgetAllGames();
    LookupTableIndex.clear();
    // Checked after the deletes, so warnings raised while the page is taken down count as well.
    // One QML warning, such as a binding to an undefined value, is enough to fail the test.
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join('\n')));
    s_warnings.clear();
}

bool TestGameScreen::load(QObject* tableModel, QObject* lobby, QObject* menu)
{
    m_engine = new QQmlEngine;
    auto* provider = new QVLImageProvider;
    m_engine->addImageProvider(QStringLiteral("qvlGameImage"), provider);
    qvlImageProvider = provider;
    // The context properties are set before the component is created, because the pages' bindings
    // look these names up as soon as they are evaluated.
    m_engine->rootContext()->setContextProperty(QStringLiteral("tableModel"), tableModel);
    m_engine->rootContext()->setContextProperty(QStringLiteral("mLobby"), lobby);
    m_engine->rootContext()->setContextProperty(QStringLiteral("menu2"), menu);
    QQmlComponent component(m_engine);
    // The text comes from kMainPage; the URL only serves as base address and as the name in error
    // messages, so no such resource has to exist.
    component.setData(kMainPage, QUrl(QStringLiteral("qrc:/test/main.qml")));
    m_root = qobject_cast<QQuickWindow*>(component.create());
    if (!m_root) {
        // This warning is recorded too, so a broken main page shows up with its error text in
        // cleanup() as well.
        qWarning() << component.errorString();
        return false;
    }
    provider->setRootObject(m_root);
    // Mouse and key events are only sent once the window is up and laid out, so callers must check
    // this result before going on.
    return QTest::qWaitForWindowExposed(m_root);
}

// QML functions with untyped parameters appear to the meta-object system as taking and returning
// QVariant, hence the QVariant arguments. Three arguments are the maximum; further ones would be
// ignored.
QVariant TestGameScreen::rootCall(const char* name, const QVariantList& args)
{
    QVariant result;
    QGenericArgument a[3];
    // Q_ARG keeps only a pointer to the value. args.at() refers to the element inside the caller's
    // list, which lives until the invocation is over; a local copy made in the loop would not.
    // Entries left unset end the argument list.
    for (int i = 0; i < args.size() && i < 3; ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    QMetaObject::invokeMethod(m_root, name, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2]);
    return result;
}

QQuickItem* TestGameScreen::page(int table) const
{
    return m_root->findChild<QQuickItem*>(QStringLiteral("gamePage%1").arg(table));
}

QQuickItem* TestGameScreen::item(int table, const char* name) const
{
    QQuickItem* p = page(table);
    return p ? p->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
}

QPoint TestGameScreen::onImage(int table, QPointF p) const
{
    // mapToScene() takes in the image's place on the page; toPoint() rounds to whole pixels.
    return item(table, "gameImage")->mapToScene(p).toPoint();
}

void TestGameScreen::clickInCanvasCoordinates_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("call");
    // The window is 394 wide and the canvas 788, so the scale is 0.5 and the click at (100, 50) on
    // the image must arrive as 100 / 0.5 = 200 and 50 / 0.5 = 100. The last two numbers are the
    // button, 1 for left and 2 for right, and table 7.
    QTest::newRow("left") << int(Qt::LeftButton) << "mouseDown 200 100 1 7";
    QTest::newRow("right") << int(Qt::RightButton) << "mouseDown 200 100 2 7";
}

void TestGameScreen::clickInCanvasCoordinates()
{
    QFETCH(int, button);
    QFETCH(QString, call);
    QVERIFY(load(&m_model));
    // The function returns the number of children in the stack: the lobby page plus the new one
    // makes 2. It returns 0 if the component could not be loaded.
    QCOMPARE(rootCall("createTableObject", {788, 479, 7}).toInt(), 2);
    // A new page is not current by itself, and a StackLayout hides the pages that are not, so
    // without this the click would not reach the image.
    rootCall("moveToGame", {7});
    QQuickItem* image = item(7, "gameImage");
    QVERIFY(image);
    QCOMPARE(page(7)->property("scaler").toReal(), 0.5);
    QCOMPARE(image->width(), 394.0);
    // 479 * 0.5: the height follows the width's scale and is not rounded.
    QCOMPARE(image->height(), 239.5);

    QTest::mouseClick(m_root, Qt::MouseButton(button), {}, onImage(7, {100, 50}));
    QCOMPARE(m_model.calls, QStringList{call}); // a click sends no mouseUp
}

void TestGameScreen::pressHoldDragRelease()
{
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {788, 479, 7});
    rootCall("moveToGame", {7});
    QQuickItem* p = page(7);

    QTest::mousePress(m_root, Qt::LeftButton, {}, onImage(7, {100, 50}));
    // The press turns into a drag only after a while, without any movement, so the state is polled
    // rather than checked at once.
    QTRY_VERIFY(p->property("dragging").toBool());
    // Entering the drag already reports the pressed point once, before the mouse has moved.
    QCOMPARE(m_model.calls, (QStringList{"mouseDown 200 100 1 7", "mouseDrag 200 100 7"}));
    QTest::mouseMove(m_root, onImage(7, {110, 60}));
    QTest::mouseMove(m_root, onImage(7, {120, 70}));
    QTest::mouseRelease(m_root, Qt::LeftButton, {}, onImage(7, {120, 70}));
    QVERIFY(!p->property("dragging").toBool());
    // Each move is scaled by 2: (110, 60) gives 220 120 and (120, 70) gives 240 140. The release
    // at the last point adds just the mouseUp, with no further drag.
    QCOMPARE(m_model.calls, (QStringList{"mouseDown 200 100 1 7", "mouseDrag 200 100 7", "mouseDrag 220 120 7",
                                         "mouseDrag 240 140 7", "mouseUp 240 140 1 7"}));

    // Moving without a held press is hovering: nothing goes to the game.
    m_model.calls.clear();
    QTest::mouseMove(m_root, onImage(7, {50, 50}));
    QCOMPARE(m_model.calls, QStringList());
}

void TestGameScreen::chatLineSends_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestGameScreen::chatLineSends()
{
    QFETCH(int, key);
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {788, 479, 7});
    rootCall("moveToGame", {7});
    QQuickItem* input = item(7, "chatInput");
    QVERIFY(input);
    // typeText() relies on this focus, here and for the second text below.
    input->forceActiveFocus();
    typeText(m_root, "gl hf");
    QTest::keyClick(m_root, Qt::Key(key));
    // The blank inside the text is kept; the 7 at the end is the table.
    QCOMPARE(m_model.calls, QStringList{"sendTableChat gl hf 7"});
    QCOMPARE(input->property("text").toString(), QString());
    // An empty line sends nothing.
    QTest::keyClick(m_root, Qt::Key(key));
    QCOMPARE(m_model.calls.size(), 1);

    // "Send" also closes an open alert page first.
    typeText(m_root, "again");
    QQuickItem* send = item(7, "sendButton");
    // Clicks the button's centre, whatever its size.
    QTest::mouseClick(m_root, Qt::LeftButton, {}, send->mapToScene({send->width() / 2, send->height() / 2}).toPoint());
    QCOMPARE(m_model.calls.last(), QStringLiteral("sendTableChat again 7"));
    // Exactly one entry: the sends by key above left the alert page alone.
    QCOMPARE(rootCalls(), QStringList{"removeAlertMessageObject"});
}

void TestGameScreen::leaveTable()
{
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {788, 479, 7});
    // The string form of the signal is required, since qmlSignal is declared in QML and has no C++
    // member to point to.
    QSignalSpy seat(m_root, SIGNAL(qmlSignal(int, int, bool)));
    QObject* leave = page(7)->findChild<QObject*>(QStringLiteral("leaveTableItem"));
    QVERIFY(leave);
    // The menu item's signal is emitted directly, so neither the menu nor the page has to be on
    // screen.
    QMetaObject::invokeMethod(leave, "triggered");
    QCOMPARE(seat.size(), 1);
    // Table 7, seat 0 and false is how the page asks to leave; wholeRoad() shows the same signal
    // ending in an UNSIT for the server.
    QCOMPARE(seat.at(0), (QVariantList{7, 0, false}));
    QCOMPARE(rootCalls(), (QStringList{"removeAlertMessageObject", "closeCanastaResults"}));
}

void TestGameScreen::headerAndMenus()
{
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {788, 479, 7});
    rootCall("moveToGame", {7});
    QQuickItem* options = item(7, "gameOptionsButton");
    QVERIFY(options->isVisible());
    QTest::mouseClick(m_root, Qt::LeftButton, {}, options->mapToScene({5, 5}).toPoint());
    QCOMPARE(m_model.calls, QStringList{"invokeGameOptions 7"});
    QQuickItem* lobby = item(7, "lobbyButton");
    QTest::mouseClick(m_root, Qt::LeftButton, {}, lobby->mapToScene({5, 5}).toPoint());
    QCOMPARE(rootCalls(), QStringList{"moveToLobby 0"});
    // The lobby button made the lobby page current. Without going back, the button below would be
    // invisible merely because its page is, and the check would prove nothing.
    rootCall("moveToGame", {7});

    // Changing the property on the live page shows that the header is bound to it and not just set
    // up once.
    m_root->setProperty("mobileGame", "Canasta");
    QVERIFY(!options->isVisible());
    QCOMPARE(item(7, "tableButton")->property("font").value<QFont>().pointSize(), 24);
    m_root->setProperty("mobileGame", "Backgammon");
    QCOMPARE(item(7, "tableButton")->property("font").value<QFont>().pointSize(), 19);

    // The menu opens with the table index's states; its toggles go back with their menu ids.
    QObject* menu = page(7)->findChild<QObject*>(QStringLiteral("tableMenu"));
    QVERIFY(menu);
    QMetaObject::invokeMethod(menu, "open");
    QObject* gag = page(7)->findChild<QObject*>(QStringLiteral("gagItem"));
    QObject* sounds = page(7)->findChild<QObject*>(QStringLiteral("tableSoundsItem"));
    QVERIFY(gag && sounds);
    QVERIFY(!gag->property("checked").toBool());
    QVERIFY(sounds->property("checked").toBool());
    m_model.calls.clear();
    // toggle() changes the checked state but does not emit toggled(), which the control reserves
    // for user action. Both are invoked to act like a click.
    QMetaObject::invokeMethod(gag, "toggle");
    QMetaObject::invokeMethod(gag, "toggled");
    QMetaObject::invokeMethod(sounds, "toggle");
    QMetaObject::invokeMethod(sounds, "toggled");
    // The gag item went from off to on and names its table; the sounds item went from on to off
    // and uses the overload without a table.
    QCOMPARE(m_model.calls, (QStringList{"setMenuChecked 101 1 7", "setMenuChecked 100 0"}));

    // Hiding the game gives its room to the chat.
    QObject* hide = page(7)->findChild<QObject*>(QStringLiteral("hideGameItem"));
    // The text names what the next click will do, so it changes along with the image's visibility.
    QCOMPARE(hide->property("text").toString(), QStringLiteral("Hide Game"));
    QMetaObject::invokeMethod(hide, "triggered");
    QVERIFY(!item(7, "gameImage")->isVisible());
    QCOMPARE(hide->property("text").toString(), QStringLiteral("Show Game"));
    // With the image hidden, the chat area starts right below the header.
    QCOMPARE(item(7, "chatArea")->y(), item(7, "headerRow")->height());
}

// A page can be created before its game has a size. Dividing the window's width by a width of 0
// would give an infinite scale, so the page must hold a finite, positive one until the size is
// known.
void TestGameScreen::sizeZeroPage()
{
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {0, 0, 8});
    rootCall("moveToGame", {8});
    QQuickItem* p = page(8);
    const qreal scaler = p->property("scaler").toReal();
    QVERIFY(qIsFinite(scaler) && scaler > 0);
    QCOMPARE(item(8, "gameImage")->width(), 0.0);

    // The game's own size arrives later.
    rootCall("setGameSize", {8, 788, 479});
    QCOMPARE(p->property("scaler").toReal(), 0.5);
    QTest::mouseClick(m_root, Qt::LeftButton, {}, onImage(8, {10, 10}));
    // With the scale now 0.5, the point (10, 10) becomes 20 20: clicks use the new size, not the
    // one the page was created with.
    QCOMPARE(m_model.calls, QStringList{"mouseDown 20 20 1 8"});
}

void TestGameScreen::chatFollowsItsEnd()
{
    QVERIFY(load(&m_model));
    rootCall("createTableObject", {788, 479, 7});
    rootCall("moveToGame", {7});
    QQuickItem* view = item(7, "chatView");
    QVERIFY(view);
    rootCall("addTextToTable", {7, "<b>bob</b>: hi<br />\n"});
    // One line fits the view, so it must stay at the top.
    QCOMPARE(view->property("contentY").toReal(), 0.0);
    for (int i = 0; i < 60; ++i)
        rootCall("addTextToTable", {7, QStringLiteral("line %1<br />\n").arg(i)});
    const qreal contentHeight = view->property("contentHeight").toReal();
    // Makes sure that the 60 lines really overflow the view; otherwise the check of the end
    // position would mean nothing.
    QVERIFY(contentHeight > view->height());
    // The largest scroll position: the last line sits at the lower edge of the view.
    QCOMPARE(view->property("contentY").toReal(), contentHeight - view->height());
}

void TestGameScreen::wholeRoad()
{
    // The previous factory is kept and put back at the end, after the session has gone out of
    // scope.
    const VelmorGameFactory previousFactory = ProbeGame::installFactory();
    {
        SeatSession s(0x7, 2, true);
        QVERIFY(s.ok);
        // The session's real table index takes the recorder's place, so the page's calls go
        // through the program's own code to the game.
        QVERIFY(load(&s.index, &s.lobby, &s.index.menu2));
        s.lobby.setQMLInterface(m_root);
        // Connected by strings because the signal exists only in QML. A signature that doesn't
        // match shows up only in the return value, hence the check.
        QVERIFY(connect(m_root, SIGNAL(qmlSignal(int, int, bool)), &s.index, SLOT(cppSlot(int, int, bool))));

        // Another user's start, then this user watches: one page, made current.
        s.seat(7, 1, kBob, Seat::kReady);
        s.seat(7, 2, kCarol, Seat::kReady);
        QVERIFY(s.push(kBob, seatCommand(CM_START_GAME_AT_TABLE, kBob, 7, 1), [&] { return s.index.tableActive(7); }));
        // Seat -1 means watching. The condition waits for the game object, since the page is
        // checked right after it.
        QVERIFY(s.push(0, seatCommand(CM_SIT_AT_TABLE, kSeatMe, 7, -1), [&] { return qvlGame.contains(7); }));
        QVERIFY(page(7));
        QCOMPARE(qvariant_cast<QObject*>(rootCall("currentPage", {})), page(7));
        // The index holds the number that createTableObject returned: 2, for the lobby page and
        // this one.
        QCOMPARE(LookupTableIndex.value(7), 2);
        QVERIFY(page(7)->property("bodyTextText").toString().contains("has joined the game"));

        // The game sizes its canvas and declares a hot spot; a click finds both.
        auto* game = qobject_cast<ProbeGame*>(qvlGame.value(7));
        game->SetGameSize(788, 479);
        QCOMPARE(page(7)->property("scaler").toReal(), 0.5);
        game->DefineHotSpot(3, 150, 80, 100, 50, 1);
        // Drops what the set-up steps recorded, so that only the click's calls are compared.
        game->calls.clear();
        QTest::mouseClick(m_root, Qt::LeftButton, {}, onImage(7, {100, 50}));
        // The click at (100, 50) is canvas point (200, 100), which lies in the hot spot. The game
        // hears of the hot spot first and then gets the plain mouse press as well.
        QCOMPARE(game->calls, (QStringList{"HotSpot(3)", "MouseDown(200,100,1)"}));

        // "Leave Table": the leave goes to the server, its echo removes the page and the game.
        QPointer<ProbeGame> alive(game);
        QMetaObject::invokeMethod(page(7)->findChild<QObject*>(QStringLiteral("leaveTableItem")), "triggered");
        QCOMPARE(s.sent(), QStringList{"UNSIT 7"});
        QVERIFY(s.rig.until([&] { return !qvlGame.contains(7); }));
        QVERIFY(!alive);
        QCOMPARE(qvariant_cast<QObject*>(rootCall("currentPage", {}))->objectName(), QStringLiteral("lobbyPage"));
        // QML's destroy() deletes the page later, from the event loop, so the page can still be
        // found for a moment after the stack has moved to the lobby.
        QTRY_VERIFY(!page(7));
        qvlImageProvider = nullptr;
        // The window's bindings refer to the session's index and lobby, which end with this block,
        // so it can't wait for cleanup(). Setting the pointer to null keeps cleanup() from
        // deleting it twice.
        delete m_root;
        m_root = nullptr;
    }
    setGameFactory(previousFactory);
}

QVL_LOBBY_TEST_MAIN(TestGameScreen)
#include "tst_gamescreen.moc"
