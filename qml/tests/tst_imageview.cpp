// The emoticon picker page in a real Qt Quick window over the real grid model.
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "iconGrid.h"
#include "iconTab.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// The table index as the page asks it.
class PlatformStub : public QObject
{
    Q_OBJECT
public:
    // Set this before load(). The getter has no change signal, so a page that is already built
    // would not notice a new value.
    QString platform = QStringLiteral("MacOSX");
    Q_INVOKABLE QString getPlatformType() const { return platform; }
};

// The main page's entry-line functions.
class OpenerRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void addMacroToLobbyEntry(const QString& macro) { calls << "lobby " + macro; }
    Q_INVOKABLE void addMacroToChatEntry(const QString& macro, int id1, int id2)
    {
        calls << QStringLiteral("chat %1 %2 %3").arg(macro).arg(id1).arg(id2);
    }
    Q_INVOKABLE void addMacroToTableEntry(const QString& macro, int table)
    {
        calls << QStringLiteral("table %1 %2").arg(macro).arg(table);
    }
};

// Each test gets fresh models, stubs and a view from init(), and calls load() itself so that it
// can change the stubs first. The page's warnings are gathered in a static list that most tests
// expect to be empty at their end.
class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheSecondTab();
    void tabChangesResizeTheGrid();
    void clickAppendsToTheOpener_data();
    void clickAppendsToTheOpener();
    void androidCells();

private:
    bool load();
    QQuickItem* gridView() const;
    void clickCell(int row);

    // Static because a Qt message handler is a plain function without an object to reach members
    // through.
    static QStringList s_warnings;
    static QtMessageHandler s_previous;
    static void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text);

    iconGrid* m_grid = nullptr;
    iconTab* m_tabs = nullptr;
    PlatformStub* m_platform = nullptr;
    OpenerRecorder* m_opener = nullptr;
    QQuickView* m_view = nullptr;
};

QStringList TestImageView::s_warnings;
QtMessageHandler TestImageView::s_previous = nullptr;

void TestImageView::recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        s_warnings << text;
    // Passing the message on keeps it in the test log, since the handler installed before this one
    // would otherwise no longer see it.
    if (s_previous)
        s_previous(type, context, text);
}

void TestImageView::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    s_previous = qInstallMessageHandler(recordWarnings);
}

void TestImageView::init()
{
    s_warnings.clear();
    m_grid = new iconGrid;
    m_tabs = new iconTab;
    m_platform = new PlatformStub;
    m_opener = new OpenerRecorder;
    m_view = new QQuickView;
    QQmlContext* context = m_view->engine()->rootContext();
    // The names have to be in the context before load() sets the source, because the page's
    // bindings look them up while it is being created. The context takes no ownership, so
    // cleanup() deletes the objects.
    context->setContextProperty(QStringLiteral("iconGridModel"), m_grid);
    context->setContextProperty(QStringLiteral("iconTabModel"), m_tabs);
    context->setContextProperty(QStringLiteral("tableModel"), m_platform);
}

void TestImageView::cleanup()
{
    // The view goes first, and with it the engine and the page, whose bindings still point at the
    // models and stubs deleted below.
    delete m_view;
    delete m_opener;
    delete m_platform;
    delete m_tabs;
    delete m_grid;
    m_view = nullptr;
}

// Returns false when the page does not compile or has no root. The wait for exposure matters to
// clickCell(), which sends mouse events to the window.
bool TestImageView::load()
{
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/qml/imageView.qml")));
    if (m_view->status() != QQuickView::Ready || !m_view->rootObject())
        return false;
    // The root exists only after setSource(), so the opener can't be handed over earlier. The
    // explicit QObject* type is what lets QML call the recorder's invokable functions.
    m_view->rootObject()->setProperty("opener", QVariant::fromValue<QObject*>(m_opener));
    m_view->resize(400, 500);
    m_view->show();
    return QTest::qWaitForWindowExposed(m_view);
}

QQuickItem* TestImageView::gridView() const
{
    return m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("iconGridView"));
}

// Needs a loaded page and a row whose cell has been created. A failing QVERIFY here leaves just
// this helper: the test is marked failed, but its caller runs on.
void TestImageView::clickCell(int row)
{
    QQuickItem* grid = gridView();
    QQuickItem* cell = nullptr;
    // The view returns null for a row without a created cell, which the next check catches.
    QVERIFY(QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, cell), Q_ARG(int, row)));
    QVERIFY(cell);
    // mouseClick() takes window coordinates, so the middle of the cell is mapped out of the cell's
    // own system.
    const QPointF centre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestImageView::opensOnTheSecondTab()
{
    QCOMPARE(m_grid->getTab(), 0);
    QVERIFY(load());
    QQuickItem* root = m_view->rootObject();
    QCOMPARE(root->findChild<QQuickItem*>("pickerTitle")->property("text").toString(), QStringLiteral("Choose Icons"));
    QCOMPARE(root->findChild<QQuickItem*>("pickerMessage")->property("text").toString(),
             QStringLiteral("Click on Icon to add"));
    QQuickItem* selector = root->findChild<QQuickItem*>("tabSelector");
    QCOMPARE(selector->property("currentIndex").toInt(), 1);
    QCOMPARE(selector->property("currentText").toString(), QStringLiteral("Animals2"));
    // The model stood at 0 before the load, so the 1 shows that the page passed its selector's
    // start index on to the model.
    QCOMPARE(m_grid->getTab(), 1);
    // Retries while events run, since the view need not have followed the model's reset yet.
    QTRY_COMPARE(gridView()->property("count").toInt(), 82);
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join('\n')));
}

void TestImageView::tabChangesResizeTheGrid()
{
    QVERIFY(load());
    QQuickItem* selector = m_view->rootObject()->findChild<QQuickItem*>("tabSelector");
    QCOMPARE(selector->property("count").toInt(), 25);
    for (int tab = 0; tab < 25; ++tab) {
        selector->setProperty("currentIndex", tab);
        QCOMPARE(selector->property("currentText").toString(),
                 m_tabs->data(m_tabs->index(tab), iconTab::tabRole).toString());
        // The expected size is asked of the model for that tab, so icons added to a tab need no
        // change in this loop.
        QTRY_COMPARE(gridView()->property("count").toInt(), m_grid->numberList(tab).size());
    }
    // Goes from a long tab to a short one, 120 cells down to 14, so cells left over from the long
    // tab would show in the count.
    selector->setProperty("currentIndex", 9);
    QTRY_COMPARE(gridView()->property("count").toInt(), 120);
    selector->setProperty("currentIndex", 8);
    QTRY_COMPARE(gridView()->property("count").toInt(), 14);
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join('\n')));
}

void TestImageView::clickAppendsToTheOpener_data()
{
    QTest::addColumn<int>("tableNum");
    QTest::addColumn<QString>("expected");
    // The page picks the opener's function by tableNum: 0 goes to the lobby entry, -1 to the chat
    // entry with both chat ids, and 12 to the entry of table 12.
    QTest::newRow("lobby") << 0 << "lobby :-)";
    QTest::newRow("private chat") << -1 << "chat :-) 17 4";
    QTest::newRow("table") << 12 << "table :-) 12";
}

void TestImageView::clickAppendsToTheOpener()
{
    QFETCH(int, tableNum);
    QFETCH(QString, expected);
    QVERIFY(load());
    QQuickItem* root = m_view->rootObject();
    root->setProperty("tableNum", tableNum);
    root->setProperty("chatID1", 17);
    root->setProperty("chatID2", 4);
    // The first icon of this tab stands for the macro in the expected strings, so another tab
    // would break the rows of the data function.
    root->findChild<QQuickItem*>("tabSelector")->setProperty("currentIndex", 8);
    QTRY_COMPARE(gridView()->property("count").toInt(), 14);
    clickCell(0);
    clickCell(0);
    // Two clicks on the same cell must give two calls. The second shows that the page stays open
    // and reacts although that cell is already the current one.
    QCOMPARE(m_opener->calls, (QStringList{expected, expected}));
    QCOMPARE(gridView()->property("currentIndex").toInt(), 0);
    QVERIFY2(s_warnings.isEmpty(), qPrintable(s_warnings.join('\n')));
}

void TestImageView::androidCells()
{
    m_platform->platform = QStringLiteral("Android");
    QVERIFY(load());
    QCOMPARE(gridView()->property("cellWidth").toInt(), 104);
    QCOMPARE(gridView()->property("cellHeight").toInt(), 108);
    m_platform->platform = QStringLiteral("MacOSX");
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
