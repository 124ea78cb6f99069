// The backgammon game-options page in a real Qt Quick window: opened by the game with its values,
// Submit and Cancel through the real table index into the game, the resign page's exclusive
// switches.
#include "QVLGame.h"
#include "QVLImageProvider.h"
#include "QVLSettings.h"
#include "QVLTableIndex.h"
#include "QvlQmlResources.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Created in initMain and deleted in cleanupTestCase, so one temporary home serves every test of
// the run.
QTemporaryDir* home = nullptr;
// The game is filed in qvlGame under this number, and the page's tableNum and the recorded
// removals are compared with it.
const int kTable = 12;

// The main page's part in the options road: moveToGameOptions opens the page with the values as
// switch states, removeEntryObject closes it.
const char kMainPage[] = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
ApplicationWindow {
    id: root
    width: 480; height: 640
    property var optionValues: [false, true, false, true, false, false, false]
    property var optionStrings: ["Sound", "Count Off", "AutoBear", "AutoDone", "AutoRoll", "HighLight", "Save MatchLog"]
    property string mobileGame: "Backgammon"
    property int globalTitlePointSize: 18
    property int globalButtonPointSize: 14
    property var page: null
    property var removed: []
    function moveToGameOptions(pType, tblNumber, vals) {
        var v = [];
        for (var i = 0; i < 7; ++i)
            v.push(vals[i] > 0);
        optionValues = v;
        var c = Qt.createComponent("qrc:/qml/bgGameOptions.qml");
        if (c.status !== Component.Ready)
            console.warn(c.errorString());
        page = c.createObject(root.contentItem, {tableNum: tblNumber, pageType: pType, mainPage: root});
        page.anchors.fill = root.contentItem;
    }
    function removeEntryObject(tableNumber) {
        removed = removed.concat([tableNumber]);
        if (page) { page.destroy(); page = null; }
    }
}
)";

} // namespace

// Each test gets a fresh engine, main page, table index, image provider and game from init. A test
// sets fields of the game, lets the game open the page, works the switches and buttons, then
// checks the game and the main page's record of closed tables. Settings are not renewed between
// tests, because the home directory is shared.
class TestBGGameOptionsPage : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it constructs the application, so the paths already point into
    // the temporary directory when settings are first looked up and the user's own files stay
    // untouched.
    static void initMain()
    {
        home = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath("data")));
        qputenv("HOME", QFile::encodeName(home->path()));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void opensWithTheGamesValues();
    void submitWritesTheGame();
    void cancelLeavesTheGame();
    void resignSubmitAndCancel();

private:
    // Null before the page opens and again once removeEntryObject has run, so switches must be
    // read before a button closes the page.
    QQuickItem* page() const { return qvariant_cast<QQuickItem*>(m_root->property("page")); }
    // Asks the page's own QML function for the switch. Arguments and result travel as QVariant
    // because untyped QML functions take and return var.
    QObject* switchAt(int i) const
    {
        QVariant item;
        QMetaObject::invokeMethod(page(), "switchAt", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, i));
        return qvariant_cast<QObject*>(item);
    }
    void click(const char* button);

    // Static because qInstallMessageHandler takes a plain function pointer, which carries no
    // object.
    static QStringList s_warnings;
    static QtMessageHandler s_previous;
    static void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_warnings << text;
        // Passing the message on keeps it in the normal test log as well.
        if (s_previous)
            s_previous(type, context, text);
    }

    QQmlEngine* m_engine = nullptr;
    QObject* m_root = nullptr;
    QVLTableIndex* m_index = nullptr;
    QVLImageProvider* m_provider = nullptr;
    QVLGame* m_game = nullptr;
};

QStringList TestBGGameOptionsPage::s_warnings;
QtMessageHandler TestBGGameOptionsPage::s_previous = nullptr;

void TestBGGameOptionsPage::initTestCase()
{
    qvlInitQmlResources();
    s_previous = qInstallMessageHandler(recordWarnings);
}

void TestBGGameOptionsPage::cleanupTestCase()
{
    qInstallMessageHandler(s_previous);
    delete home;
}

void TestBGGameOptionsPage::init()
{
    s_warnings.clear();
    m_index = new QVLTableIndex(2);
    m_engine = new QQmlEngine;
    // Set before the component is created, so that bindings find tableModel when they are first
    // evaluated.
    m_engine->rootContext()->setContextProperty(QStringLiteral("tableModel"), m_index);
    QQmlComponent component(m_engine);
    component.setData(kMainPage, QUrl(QStringLiteral("qrc:/test/main.qml")));
    m_root = component.create();
    QVERIFY2(m_root, qPrintable(component.errorString()));
    m_provider = new QVLImageProvider;
    qvlImageProvider = m_provider;
    m_provider->setRootObject(m_root);
    m_game = new QVLGame(nullptr);
    m_game->tableNumber = kTable;
    // Filed by table number so that code which knows only the number can find this game.
    qvlGame.insert(kTable, m_game);
}

// The game leaves qvlGame before it is deleted, and the QML objects go before the engine and the
// index they use. The warning check comes last because a failed QVERIFY2 returns at once, which
// would skip the deletions; it also catches warnings raised during teardown.
void TestBGGameOptionsPage::cleanup()
{
    qvlGame.remove(kTable);
    delete m_game;
    delete m_root;
    delete m_engine;
    delete m_provider;
    delete m_index;
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join('\n')));
}

void TestBGGameOptionsPage::click(const char* button)
{
    QObject* b = page()->findChild<QObject*>(QLatin1String(button));
    QVERIFY(b);
    // Invoking the signal runs its handlers directly, with no mouse event or exposed window
    // needed.
    QVERIFY(QMetaObject::invokeMethod(b, "clicked"));
}

void TestBGGameOptionsPage::opensWithTheGamesValues()
{
    m_game->soundOn = true;
    m_game->autoRoll = true;
    m_game->matchLogOn = true;
    m_game->invokeGameOptions();
    QVERIFY(page());
    QCOMPARE(page()->property("tableNum").toInt(), kTable);
    QCOMPARE(page()->property("pageType").toString(), QString("Game Options"));
    // In the order of optionStrings: sound is 0, AutoRoll 4, Save MatchLog 6. The main page starts
    // with 1 and 3 on instead, so its untouched defaults would fail here.
    const bool expected[7] = {true, false, false, false, true, false, true};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(switchAt(i)->property("checked").toBool(), expected[i]);
        QVERIFY(switchAt(i)->property("visible").toBool());
    }
    QCOMPARE(switchAt(6)->property("text").toString(), QString("Save MatchLog"));
}

void TestBGGameOptionsPage::submitWritesTheGame()
{
    m_game->showHints = m_game->pipsOff = true;
    // No switch stands for this field; it must come through Submit unchanged.
    m_game->stone1 = 4;
    m_game->invokeGameOptions();
    switchAt(1)->setProperty("checked", false);
    switchAt(0)->setProperty("checked", true);
    switchAt(5)->setProperty("checked", false);
    click("submitButton");
    QVERIFY(m_game->soundOn);
    QVERIFY(!m_game->pipsOff && !m_game->showHints);
    QCOMPARE(m_game->stone1, 4);
    QCOMPARE(m_root->property("removed").toList(), QVariantList{kTable});
    QVLSettings store;
    // The fallbacks are the opposite of the expected values, so a key that was never written fails
    // the comparison too.
    QCOMPARE(store.anyValue("OPTIONSSOUND", 0).toBool(), true);
    QCOMPARE(store.anyValue("OPTIONPIPSOFF", 1).toBool(), false);
}

void TestBGGameOptionsPage::cancelLeavesTheGame()
{
    m_game->autoDone = true;
    m_game->invokeGameOptions();
    // Changes only the switch; Cancel must drop it, leaving autoDone true.
    switchAt(3)->setProperty("checked", false);
    click("cancelButton");
    QVERIFY(m_game->autoDone);
    QCOMPARE(m_root->property("removed").toList(), QVariantList{kTable});
}

void TestBGGameOptionsPage::resignSubmitAndCancel()
{
    m_game->ownSeat = 1;
    m_game->cubeExponent = 1;
    int none[7] = {0, 0, 0, 0, 0, 0, 0};
    QVariantList labels{"Single", "Gammon", "Backgammon", "", "", "", ""};
    // moveToGameOptions replaces the values but not the labels, so these are set before the page
    // opens. An empty label hides its switch, as the check on switch 3 shows.
    m_root->setProperty("optionStrings", labels);
    m_game->showGameOptions(QStringLiteral("Resign Options"), none, nullptr);
    QVERIFY(!switchAt(3)->property("visible").toBool());

    // The first three switches exclude each other.
    QMetaObject::invokeMethod(switchAt(0), "toggle");
    // toggle() changes the state without emitting toggled, which Qt Quick Controls keeps for user
    // input, so the signal is sent by hand.
    QMetaObject::invokeMethod(switchAt(0), "toggled");
    QMetaObject::invokeMethod(switchAt(1), "toggle");
    QMetaObject::invokeMethod(switchAt(1), "toggled");
    QVERIFY(!switchAt(0)->property("checked").toBool());
    QVERIFY(switchAt(1)->property("checked").toBool());
    m_game->resignDialogOpen = true;
    click("submitButton");
    QVERIFY(!m_game->resignDialogOpen);
    QCOMPARE(m_game->ownPhase, 11); // locked while the offer of 2 x 2 points waits
    // Exponent 1 means a cube of 2, and the second switch, Gammon, counts 2: 2 x 2 = 4, the fourth
    // field.
    QCOMPARE(m_game->debugLog.line(m_game->debugLog.lineCount() - 1), QByteArray("16:9:0:4:0"));

    // Cancel offers nothing.
    const int lines = m_game->debugLog.lineCount();
    const int phase = m_game->ownPhase;
    m_game->resignDialogOpen = true;
    m_game->showGameOptions(QStringLiteral("Resign Options"), none, nullptr);
    click("cancelButton");
    QVERIFY(!m_game->resignDialogOpen);
    QCOMPARE(m_game->debugLog.lineCount(), lines);
    QCOMPARE(m_game->ownPhase, phase);
}

// The class is declared in a source file, so its moc output has to be included below for the slots
// to be found.
QTEST_MAIN(TestBGGameOptionsPage)
#include "tst_bggameoptions.moc"
