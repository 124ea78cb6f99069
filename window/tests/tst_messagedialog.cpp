// The message box: its look per type, closing with and without the owner's comm, the modal box,
// and the release of dismissed boxes.
#include "QTMessageDialog.h"
#include "support/TestClientWindow.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace
{

// Returns the invalid QSize() when the layout is not a grid, the cell is empty, or the cell holds
// an item without a widget. A changed layout then fails the size comparison in looks() instead of
// dereferencing null.
QSize cellSize(QTMessageDialog& box, int row, int column)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item && item->widget() ? item->widget()->maximumSize() : QSize();
}

void flushDeletes()
{
    // deleteLater() only posts a DeferredDelete event, and a plain processEvents() does not
    // deliver those. Naming the event type sends them at once, and the null receiver means for all
    // objects, so a QPointer checked afterwards shows whether the box is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The tests reach the box by two routes. Looks, title, pictures and closing build it on the stack
// and inspect it directly. The last two tests let TestClientWindow::showMessageToUser() create it,
// find it from outside, dismiss it with Escape and watch through a QPointer that it deletes
// itself.
class TestMessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void looks_data();
    void looks();
    void titleIsShownNowhere();
    void backgroundPictures_data();
    void backgroundPictures();
    void closeKeepsOrStopsComm();
    void modalBoxBlocksUntilDismissedAndIsFreed();
    void dismissedBoxesAreFreed_data();
    void dismissedBoxesAreFreed();
};

// Each row gives the QTMessageType number, the two expected style sheets and the maximum sizes of
// the widgets in cells (0,0), (2,0) and (3,0). Only the standard type has the large sizes, such as
// 200x120 in the first cell; the other three share 100x120.
void TestMessageDialog::looks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("dialogSheet");
    QTest::addColumn<QString>("textSheet");
    QTest::addColumn<QSize>("a");
    QTest::addColumn<QSize>("b");
    QTest::addColumn<QSize>("c");

    const QString pictured = "background-image: url(:/messageBoxBackground.png);background-repeat:no-repeat;"
                             "background-color:white;";
    const QString transparent = "border-width:0px;background-color:transparent;color:#000000;";
    QTest::newRow("standard") << 0 << pictured << transparent << QSize(200, 120) << QSize(600, 50) << QSize(680, 50);
    QTest::newRow("error") << 1 << "background-repeat:no-repeat;background-color:red;"
                           << "border-width:0px;background-color:rgb(255,255,255);color:#000000;" << QSize(100, 120)
                           << QSize(300, 50) << QSize(340, 50);
    QTest::newRow("small") << 2 << pictured << transparent << QSize(100, 120) << QSize(300, 50) << QSize(340, 50);
    // The null text sheet means that the text area has no style sheet of its own. QString compares
    // null and empty as equal, so either one passes.
    QTest::newRow("modal") << 3 << "background-color:white;color:#000000" << QString() << QSize(100, 120)
                           << QSize(300, 50) << QSize(340, 50);
}

void TestMessageDialog::looks()
{
    QFETCH(int, type);
    QFETCH(QString, dialogSheet);
    QFETCH(QString, textSheet);
    QFETCH(QSize, a);
    QFETCH(QSize, b);
    QFETCH(QSize, c);

    QTMessageDialog box(nullptr, "Title", "The message", QTMessageType(type));
    QCOMPARE(box.parentWidget(), nullptr);
    QCOMPARE(box.size(), QSize(395, 141)); // before the layout's fixed sizes govern
    QCOMPARE(box.styleSheet(), dialogSheet);
    auto* text = box.findChild<QPlainTextEdit*>();
    // QVERIFY leaves the function on failure, so the uses of text below never see a null pointer.
    QVERIFY(text);
    QCOMPARE(text->styleSheet(), textSheet);
    QCOMPARE(text->toPlainText(), QString("The message"));
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->font().family(), QString("Helvetica"));
    QCOMPARE(text->font().pointSize(), 28);
    QCOMPARE(text->frameShape(), QFrame::NoFrame);

    QCOMPARE(cellSize(box, 0, 0), a);
    QCOMPARE(cellSize(box, 2, 0), b);
    QCOMPARE(cellSize(box, 3, 0), c);
    // The cell checks above have already failed if the layout is no grid, so the cast cannot give
    // null here.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // itemAtPosition() returns the same item for each cell that it spans. Finding the text area at
    // both (0,1) and (1,2) therefore proves that it covers both rows and both columns.
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), text);
    QCOMPARE(grid->itemAtPosition(1, 2)->widget(), text); // two rows, two columns

    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(!box.windowIcon().isNull());

    // A long message scrolls inside the text area; the layout keeps the spacers' sizes.
    text->setPlainText(QString("line\n").repeated(200));
    QCOMPARE(cellSize(box, 0, 0), a);
}

// The constructor takes a title, yet neither the window title nor the message text may carry it.
void TestMessageDialog::titleIsShownNowhere()
{
    QTMessageDialog box(nullptr, "A title", "Body", SmallMessage);
    QVERIFY(box.windowTitle().isEmpty());
    QVERIFY(!box.findChild<QPlainTextEdit*>()->toPlainText().contains("A title"));
}

// An empty picture means that neither large background may appear. The modal type paints the error
// picture, while the error type paints none. The expectation concerns the painted result, so it is
// kept apart from the style sheets in looks_data().
void TestMessageDialog::backgroundPictures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("picture");
    QTest::newRow("standard") << 0 << ":/messageBoxBackground_Large.png";
    QTest::newRow("error") << 1 << QString();
    QTest::newRow("small") << 2 << QString();
    QTest::newRow("modal") << 3 << ":/errorBoxBackground_Large.png";
}

void TestMessageDialog::backgroundPictures()
{
    QFETCH(int, type);
    QFETCH(QString, picture);

    QTMessageDialog box(nullptr, "T", "M", QTMessageType(type));
    // The box is never shown, so it gets its layout's preferred size by hand before grab() renders
    // it offscreen.
    box.resize(box.sizeHint());
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The pictures carry an opaque mark in their top-left corner, inside the layout margin.
    const QRgb corner = shot.pixel(1, 1);
    if (picture.isEmpty()) {
        // Without an expected picture the corner must differ from both marks, so a type that
        // paints the wrong background is caught too.
        QVERIFY(corner != QImage(":/messageBoxBackground_Large.png").pixel(1, 1));
        QVERIFY(corner != QImage(":/errorBoxBackground_Large.png").pixel(1, 1));
    } else {
        QCOMPARE(corner, QImage(picture).pixel(1, 1));
    }
}

void TestMessageDialog::closeKeepsOrStopsComm()
{
    TestClientWindow window;
    // Declared after the window and so destroyed before it; the box never outlives the owner it
    // was given.
    QTMessageDialog box(&window, "T", "M", SmallMessage);
    box.show();
    box.close(true);
    QVERIFY(box.isHidden());
    QCOMPARE(window.stops, 0);

    box.show();
    box.close(false);
    QVERIFY(box.isHidden());
    // The counter is never reset, so exactly 1 here means that close(false) stopped the comm once
    // and close(true) added nothing.
    QCOMPARE(window.stops, 1);
}

void TestMessageDialog::modalBoxBlocksUntilDismissedAndIsFreed()
{
    TestClientWindow window;
    QPointer<QTMessageDialog> seen;
    bool loopRan = false;
    // The caller's timers keep running inside the box; one of them dismisses it.
    QTimer::singleShot(10, [&loopRan] { loopRan = true; });
    // Both timers must be armed before showMessageToUser(), because that call returns only after
    // the box is dismissed. At 10 ms the flag is set, at 60 ms Escape goes to the active modal
    // widget, and the guard would step in at 5000 ms.
    QTimer::singleShot(60, [&seen] {
        seen = qobject_cast<QTMessageDialog*>(QApplication::activeModalWidget());
        if (seen)
            QTest::keyClick(seen.data(), Qt::Key_Escape);
    });
    QTimer guard; // never hang: a box that is still open after 5 s is rejected
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    guard.start(5000);

    window.showMessageToUser(ModalMessage, "Title", "Modal text");
    // Nothing else in this test processes events before this point, so the flag can only be set by
    // an event loop running inside the call.
    QVERIFY(loopRan);
    QVERIFY(guard.isActive()); // dismissed by the Escape key, not by the guard
    flushDeletes();
    // seen would also be null if the 60 ms timer had found no box. The two checks above exclude
    // that case, since then only the guard could have ended the call.
    QVERIFY(seen.isNull()); // the box freed itself
    QVERIFY(openMessageBoxes().isEmpty());
}

// The modal type is left out because showMessageToUser() blocks for it; the test above covers it
// with timers.
void TestMessageDialog::dismissedBoxesAreFreed_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("standard") << 0;
    QTest::newRow("error") << 1;
    QTest::newRow("small") << 2;
}

void TestMessageDialog::dismissedBoxesAreFreed()
{
    QFETCH(int, type);
    TestClientWindow window;
    window.showMessageToUser(QTMessageType(type), "Title", "Text");
    const QList<QTMessageDialog*> boxes = openMessageBoxes();
    // This count must hold before first() is called, which requires a non-empty list.
    QCOMPARE(boxes.size(), 1);
    QPointer<QTMessageDialog> box = boxes.first();
    QVERIFY(box->isVisible());
    QCOMPARE(box->messageType(), QTMessageType(type));
    QCOMPARE(box->findChild<QPlainTextEdit*>()->toPlainText(), QString("Text"));

    QTest::keyClick(box.data(), Qt::Key_Escape);
    flushDeletes();
    QVERIFY(box.isNull());
    // Dismissing with Escape must not stop the owner's comm, unlike close(false).
    QCOMPARE(window.stops, 0);
}

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
