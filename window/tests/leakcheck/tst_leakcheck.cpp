// Leaks planted on purpose where Qt's event loop calls our code: a widget's event handler, a timer's
// tick, a Quick item's event. Built only for the sanitizer run, which passes only when LeakSanitizer
// reports every one of them under the GUI suites' suppressions: a rule that hides one of these would
// hide our own leaks in the same place.
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace
{
// Sizes of the planted blocks: each report is told apart by its size, and LeakSanitizer lists direct
// leaks largest first.
constexpr int kWidgetLeak = 3003;
constexpr int kTimerLeak = 2002;
constexpr int kQuickLeak = 1001;

// Drops the only pointer to a fresh block, so that nothing reaches it any more.
Q_NEVER_INLINE void lose(char* block)
{
    block[0] = 1;
}
} // namespace

// Not in an anonymous namespace: the reports name these classes as written.
class PlantedLeakWidget : public QWidget
{
public:
    bool pressed = false;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        lose(new char[kWidgetLeak]);
        pressed = true;
        QWidget::mousePressEvent(event);
    }
};

class PlantedLeakTicker : public QObject
{
public:
    bool ticked = false;

    void tick()
    {
        lose(new char[kTimerLeak]);
        ticked = true;
    }
};

class PlantedLeakItem : public QQuickItem
{
public:
    explicit PlantedLeakItem(QQuickItem* parent) : QQuickItem(parent) { setAcceptedMouseButtons(Qt::LeftButton); }
    bool pressed = false;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            lose(new char[kQuickLeak]);
            pressed = true;
        }
        return QQuickItem::event(event);
    }
};

class tst_LeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void plantedLeak_data();
    void plantedLeak();
};

enum class Path { WidgetMouse, TimerTick, QuickItemEvent };
Q_DECLARE_METATYPE(Path)

void tst_LeakCheck::plantedLeak_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("widget mouse event") << Path::WidgetMouse;
    QTest::newRow("timer tick through the event loop") << Path::TimerTick;
    QTest::newRow("quick item event in a view") << Path::QuickItemEvent;
}

void tst_LeakCheck::plantedLeak()
{
    QFETCH(Path, path);
    switch (path) {
    case Path::WidgetMouse: {
        PlantedLeakWidget widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(widget.pressed);
        break;
    }
    case Path::TimerTick: {
        // A timer of its own: a zero single shot would come as a posted call, not as a tick.
        PlantedLeakTicker ticker;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &ticker, &PlantedLeakTicker::tick);
        timer.start(1);
        QTRY_VERIFY(ticker.ticked);
        break;
    }
    case Path::QuickItemEvent: {
        QQuickView view;
        view.resize(100, 100);
        auto* item = new PlantedLeakItem(view.contentItem());
        item->setSize(QSizeF(100, 100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_VERIFY(item->pressed);
        break;
    }
    }
}

QTEST_MAIN(tst_LeakCheck)
#include "tst_leakcheck.moc"
