// The window widgets: push buttons that fit their font, option groups, labels, the chat input
// line and the chat display with its close cross and expand area.
#include "ChatFontTables.h"
#include "QVLChatBoxEdit.h"
#include "QVLLabel.h"
#include "QVLLineEdit.h"
#include "QVLOptionsButton.h"
#include "QVLPushButton.h"
#include "support/TestClientWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace
{

// The %1 takes the point size through QString::arg. The tests compare the whole string, so a
// change to the button's sheet, even in spacing, has to be made here too.
const QString kButtonSheet = "background-color:#eeeeee;font-size:%1pt;height:2em;line-height:2em;"
                             "border:3px outset #888888";

// Gives the tests their own yardstick for normalizePointSize: the width of 32 capital X at the
// given size. It works on a copy of the font, so the button being tested keeps its size.
int measure32X(const QFont& font, int pt)
{
    QFont f = font;
    f.setPointSize(pt);
    return QFontMetrics(f).boundingRect(QString(32, QLatin1Char('X'))).width();
}

// Both sides of an icon comparison go through the same size and pixel format, because QImage
// equality also depends on format and dimensions, not just on how the icon looks.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool showsCheck(const QVLOptionsButton& b)
{
    return iconImage(b.icon()) == iconImage(QIcon(":/greenCheckmark-64-icon.png"));
}

bool showsBlank(const QVLOptionsButton& b)
{
    return iconImage(b.icon()) == iconImage(QIcon(":/blankTransparent-64-icon.png"));
}

// Accepts a range of reds rather than one exact value, so blended edge pixels don't decide the
// result: (230,60,60) counts, (230,90,90) does not. The scan stops at the first match.
bool hasRedStroke(const QImage& shot)
{
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    return false;
}

// Delivers the event synchronously and straight to the target, so the real pointer position plays
// no part. The position is in the target's own coordinates. A move carries no button; other types
// carry the left one.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), target->mapToGlobal(pos), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// Qt exposes only the top of its override cursor stack, so the depth is found by popping
// everything and then pushing it back. Callers see the same stack afterwards.
int overrideDepth()
{
    int depth = 0;
    QList<QCursor> popped;
    while (QApplication::overrideCursor()) {
        // The cursor is copied before the pop that discards it. Prepending restores the order:
        // with A below B, B is popped first and then A, which leaves the list as A, B, and pushing
        // in that order puts B back on top.
        popped.prepend(*QApplication::overrideCursor());
        QApplication::restoreOverrideCursor();
        ++depth;
    }
    for (const QCursor& c : popped)
        QApplication::setOverrideCursor(c);
    return depth;
}

} // namespace

// A window with the slot the option buttons connect to.
class SlotWindow : public TestClientWindow
{
    Q_OBJECT
public slots:
    void handleSlotStatus() { ++calls; }

public:
    int calls = 0;
};

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The tests share buttonList, so each one that sets up option buttons uses group numbers
// of its own, 41 to 45.
class TestWindowWidgets : public QObject
{
    Q_OBJECT

private slots:
    void normalizePointSize_data();
    void normalizePointSize();
    void normalizeKeepsVisibility();
    void pushButtonLooks();
    void exclusiveGroup();
    void nonExclusiveAndDisabled();
    void destroyedButtonLeavesItsGroup();
    void optionClickReachesTheWindowSlot();
    void labelLooksAndReturn();
    void lineEditLooks();
    void chatBoxIdleWithoutChat();
    void chatBoxCrossAndExpandArea();
    void chatBoxPaintsItsControlsWhileChatting();
    void chatBoxCursorIsPushedOnceAndPoppedOnce();
};

// Shrinking starts when the text is wider than 0.8 of the button, which is a factor below 1.25.
// The rows 1.2 and 1.3 sit on either side of that limit.
void TestWindowWidgets::normalizePointSize_data()
{
    QTest::addColumn<double>("widthFactor"); // button width as a share of the 32-X line
    QTest::addColumn<int>("pt");
    QTest::newRow("half as wide") << 0.5 << 20;
    QTest::newRow("a quarter") << 0.25 << 24;
    QTest::newRow("just too narrow") << 1.2 << 20;
    QTest::newRow("fits") << 1.3 << 20;
    QTest::newRow("twice as wide") << 2.0 << 16;
}

void TestWindowWidgets::normalizePointSize()
{
    QFETCH(double, widthFactor);
    QFETCH(int, pt);
    QVLPushButton button;
    // Measured from the button's own font, so that the test and the button work from the same
    // family and weight.
    const int w = measure32X(button.font(), pt);
    // A zero width would make the division below meaningless, so the test stops here if the
    // platform supplies no usable font metrics.
    QVERIFY(w > 0);
    const int bw = int(w * widthFactor);
    button.resize(bw, 40);
    // With w = 400 and bw = 200 the limit is 160, so 20pt becomes int(20 * 200 / 400) = 10. With
    // bw = 520 the limit is 416 and 20 stays.
    const int expected = w > 0.8 * bw ? int(double(pt) * bw / w) : pt;
    QCOMPARE(button.normalizePointSize(pt), expected);
    // The 1.2 row is in neither of these bounds: with w = 400 and bw = 480 the formula gives 24,
    // so only the exact comparison above covers it.
    if (widthFactor <= 1.0)
        QVERIFY(expected < pt);
    if (widthFactor >= 1.3)
        QCOMPARE(expected, pt);
}

// Checks both starting states, since a method that hides or shows the button while measuring could
// pass with one of them and fail with the other.
void TestWindowWidgets::normalizeKeepsVisibility()
{
    QVLPushButton shown;
    shown.show();
    shown.normalizePointSize(12);
    QVERIFY(shown.isVisible());
    QVLPushButton hidden;
    hidden.normalizePointSize(12);
    QVERIFY(hidden.isHidden());
}

void TestWindowWidgets::pushButtonLooks()
{
    TestClientWindow window;
    QVLPushButton sized(18);
    // The fitted size depends on the font metrics of the machine, so the test asks the button for
    // it instead of writing down a number.
    const int fitted = sized.normalizePointSize(18);
    QCOMPARE(sized.font().pointSize(), fitted);
    QCOMPARE(sized.styleSheet(), kButtonSheet.arg(fitted));

    QVLPushButton button;
    button.resize(2000, 40); // wide enough that nothing shrinks
    button.setParent("Go", &window, 20);
    QCOMPARE(button.text(), QString("Go"));
    QCOMPARE(button.ownerWindow(), &window);
    QCOMPARE(button.font().family(), QString("Helvetica"));
    QCOMPARE(button.styleSheet(), kButtonSheet.arg(20));

    // The sheet is emptied first so that the next calls show who writes it: deselecting changes
    // only the font and leaves the sheet empty, while selecting puts the full sheet back.
    button.setStyleSheet(QString());
    button.setSelected(false, 14);
    QCOMPARE(button.font().pointSize(), 14);
    QVERIFY(button.styleSheet().isEmpty());
    button.setSelected(true, 15);
    QCOMPARE(button.styleSheet(), kButtonSheet.arg(15));

    QVLPushButton plain; // no sheet that names a font size
    plain.resize(2000, 40);
    const QRect before = plain.geometry();
    // Only the point size takes effect. The two rectangles differ from the current geometry on
    // purpose, so the comparison below would fail if either were applied.
    plain.setSize(QRect(0, 0, 10, 10), QRect(0, 0, 5, 5), 11);
    QCOMPARE(plain.font().pointSize(), 11);
    QCOMPARE(plain.geometry(), before);

    button.setLabel("Label", &window, 13);
    QCOMPARE(button.text(), QString("Label"));
    QCOMPARE(button.styleSheet(), kButtonSheet.arg(13)); // the sheet's font size governs
}

void TestWindowWidgets::exclusiveGroup()
{
    QVLOptionsButton a, b, c, other;
    QCOMPARE(a.styleSheet(), QString("border:1px solid #777777; margin:0 0 0 2;padding: 0 0 0 10;"
                                     "background-color:#eeeeff;text-align:left;height:3em;line-height:2em;"));
    QCOMPARE(a.iconSize(), QSize(24, 24));
    QCOMPARE(a.font().weight(), 75);
    a.setUpButton(true, "A", 41, 1, nullptr, 12);
    b.setUpButton(true, "B", 41, 2, nullptr, 12);
    c.setUpButton(true, "C", 41, 3, nullptr, 12);
    other.setUpButton(true, "Other", 42, 9, nullptr, 12);
    // The list must hold the buttons in the order they were set up, and without the one from group
    // 42.
    QCOMPARE(buttonList.value(41), (QList<QVLOptionsButton*>{&a, &b, &c}));
    QCOMPARE(b.groupNumber(), short(41));
    QCOMPARE(b.savedValue(), 2);
    QCOMPARE(a.font().pointSize(), 12);
    QVERIFY(showsBlank(a) && !a.isSelected());

    // The button in group 42 is selected before anything in group 41, so a selection that cleared
    // buttons across groups would show up at the end.
    other.setSelected(true, 12);
    a.setSelected(true, 12);
    b.setSelected(true, 16);
    QVERIFY(!a.isSelected() && b.isSelected() && !c.isSelected());
    QVERIFY(showsBlank(a) && showsCheck(b) && showsBlank(c));
    QCOMPARE(b.font().pointSize(), 16);
    QVERIFY(other.isSelected()); // another group is left alone

    // Calls the release handler directly, without mouse events. It toggles, so an exclusive group
    // can go back to having no selection at all.
    b.handleReleased(); // clicking the selected one again leaves none selected
    QVERIFY(!a.isSelected() && !b.isSelected() && !c.isSelected());
    QVERIFY(showsBlank(b));
}

void TestWindowWidgets::nonExclusiveAndDisabled()
{
    QVLOptionsButton x, y;
    x.setUpButton(false, "X", 43, 1, nullptr, 10);
    y.setUpButton(false, "Y", 43, 2, nullptr, 10);
    x.handleReleased();
    y.handleReleased();
    QVERIFY(x.isSelected() && y.isSelected());
    QVERIFY(showsCheck(x) && showsCheck(y));
    y.setEnabled(false);
    // A direct call gets past Qt's own blocking of input to disabled widgets, so the handler
    // itself has to ignore the release. Otherwise it would toggle y off.
    y.handleReleased();
    QVERIFY(y.isSelected());
    x.handleReleased();
    QVERIFY(!x.isSelected() && showsBlank(x));
}

// buttonList holds plain pointers, so a button has to take itself out of its group when it is
// destroyed. The inner scope ends the life of one button while the other stays registered.
void TestWindowWidgets::destroyedButtonLeavesItsGroup()
{
    QVLOptionsButton keep;
    keep.setUpButton(true, "Keep", 44, 1, nullptr, 10);
    {
        QVLOptionsButton gone;
        gone.setUpButton(true, "Gone", 44, 2, nullptr, 10);
        QCOMPARE(buttonList.value(44).size(), 2);
    }
    QCOMPARE(buttonList.value(44), QList<QVLOptionsButton*>{&keep});
    keep.setSelected(true, 10); // walks the group: must not touch the destroyed button
    QVERIFY(keep.isSelected());
}

void TestWindowWidgets::optionClickReachesTheWindowSlot()
{
    // Declared before the option so that it is destroyed after it; the option is given a pointer
    // to this window.
    SlotWindow window;
    QVLOptionsButton option;
    option.setUpButton(true, "O", 45, 1, &window, 10);
    option.click();
    // Exactly one call: a click that reached the slot twice, for example through a doubled
    // connection, would fail here.
    QCOMPARE(window.calls, 1);
}

void TestWindowWidgets::labelLooksAndReturn()
{
    TestClientWindow window;
    QVLLabel label;
    label.setParent(&window, 17);
    QCOMPARE(label.font().family(), QString("Helvetica"));
    QCOMPARE(label.font().pointSize(), 17);
    QCOMPARE(label.styleSheet(),
             QString("background-color:transparent;border: 1px solid black;font-size:17pt;vertical-align:top;"));

    // Empty text switches to a borderless transparent look, and non-empty text to a white box with
    // a border.
    label.setText("", 12);
    QCOMPARE(label.styleSheet(), QString("background-color:transparent;border-width:0px;"));
    label.setText("Chat: ann", 13);
    QCOMPARE(label.text(), QString("Chat: ann"));
    QCOMPARE(label.styleSheet(), QString("background-color:#ffffff;border: 1px solid #004400;"));

    QVLLabel title; // a label whose sheets never name a font size, as the chat title's
    title.setText("Chat: bob", 13);
    QCOMPARE(title.font().pointSize(), 13);
    title.setText("", 15);
    QCOMPARE(title.font().pointSize(), 15);
    title.setFontSize(9);
    QCOMPARE(title.font().pointSize(), 9);
    title.setSize(QSize(200, 25), QRect(), 11);
    QCOMPARE(title.font().pointSize(), 11);
    // None of the text and size calls above may show a label that was never shown.
    QVERIFY(title.isHidden());

    // A click and a direct returnToNormal call must both reach the owner, so the counter goes to 1
    // and then 2.
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(window.returns, 1);
    label.returnToNormal();
    QCOMPARE(window.returns, 2);

    QVLLabel orphan;
    QTest::mouseClick(&orphan, Qt::LeftButton); // no owner: nothing happens
}

void TestWindowWidgets::lineEditLooks()
{
    const QString enabled = "background-color:#ffffff;border: 1px solid #004400;";
    const QString disabled = "background-color:transparent;border:1px solid #333333;";
    QVLLineEdit edit;
    QCOMPARE(edit.styleSheet(), QString("background-color:#cccccc;border: 1px solid black;vertical-align:top;"));

    // Made read-only first so that Enable has something to undo; it must clear this flag as well
    // as enable the widget.
    edit.setReadOnly(true);
    edit.Enable();
    QVERIFY(edit.isEnabled() && !edit.isReadOnly());
    QCOMPARE(edit.styleSheet(), enabled);
    // The focus events are sent by hand because the edit is never shown and so could not receive
    // real keyboard focus.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &in);
    QCOMPARE(edit.styleSheet(), QString("background-color:#ffffff;border:2px solid #007700;"));
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    QCOMPARE(edit.styleSheet(), enabled);

    edit.Disable();
    QVERIFY(!edit.isEnabled());
    QCOMPARE(edit.styleSheet(), disabled);
    // While disabled, gaining and losing focus must not bring back either of the enabled sheets.
    QCoreApplication::sendEvent(&edit, &in);
    QCoreApplication::sendEvent(&edit, &out);
    QCOMPARE(edit.styleSheet(), disabled);

    edit.setSize(QRect(), QRect(), 30);
    QCOMPARE(edit.font().family(), QString("Helvetica"));
}

void TestWindowWidgets::chatBoxIdleWithoutChat()
{
    TestClientWindow window;
    window.chatting = [] { return false; };
    QVLChatBoxEdit& box = window.chatBox;
    box.setParent(&window);
    QCOMPARE(box.objectName(), QString("theTextArea"));
    QVERIFY(box.isReadOnly());
    QCOMPARE(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box.styleSheet(),
             QString("background-color:#ffffff;border: 1px solid black;vertical-align:top;margin-top:0px;"));
    QCOMPARE(box.frameShape(), QFrame::StyledPanel);
    QCOMPARE(box.frameShadow(), QFrame::Sunken);
    QCOMPARE(box.lineWidth(), 1);
    QCOMPARE(box.focusPolicy(), Qt::StrongFocus);
    QVERIFY(box.document()->isUndoRedoEnabled());
    QVERIFY(box.hasMouseTracking());
    QVERIFY(box.textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(box.font().family(), QString("Helvetica"));
    box.resize(300, 200);
    box.show();
    QVERIFY(!hasRedStroke(box.grab().toImage()));

    const QPoint cross = box.closeCrossRect().center();
    // Mouse events go to the viewport, the child widget that receives them in a Qt scroll area,
    // not to the box itself.
    sendMouse(box.viewport(), QEvent::MouseButtonPress, cross);
    sendMouse(box.viewport(), QEvent::MouseButtonPress, QPoint(box.width() - 2, box.height() - 2));
    QVERIFY(window.endedChats.isEmpty());
    // The tree starts hidden, so a toggle would have made it visible.
    QVERIFY(window.friendsTree.isHidden()); // the expand area did not toggle it

    QVLChatBoxEdit orphan; // no owner at all
    orphan.resize(200, 100);
    sendMouse(orphan.viewport(), QEvent::MouseButtonPress, orphan.closeCrossRect().center());
}

void TestWindowWidgets::chatBoxCrossAndExpandArea()
{
    TestClientWindow window;
    window.chatting = [] { return true; };
    // Gives the window a known chat, so that the test can check which one the cross ends and not
    // merely that something ended.
    window.currentChat = ChatIndexType(42, 0);
    QVLChatBoxEdit& box = window.chatBox;
    box.setParent(&window);
    box.resize(300, 200);
    box.show();
    // Both trees start visible, so the first press in the corner has to hide both of them.
    window.friendsTree.show();
    window.chatTree.show();

    sendMouse(box.viewport(), QEvent::MouseButtonPress, box.closeCrossRect().center());
    QCOMPARE(window.endedChats, QList<ChatIndexType>{ChatIndexType(42, 0)});
    QVERIFY(window.friendsTree.isVisible()); // the cross is not in the expand area

    const QPoint corner(box.width() - 2, box.height() - 2);
    sendMouse(box.viewport(), QEvent::MouseButtonPress, corner);
    QVERIFY(window.friendsTree.isHidden());
    QVERIFY(window.chatTree.isHidden());
    sendMouse(box.viewport(), QEvent::MouseButtonPress, corner);
    QVERIFY(window.friendsTree.isVisible());
    // Still the single entry from the cross: the two corner presses ended no chat.
    QCOMPARE(window.endedChats.size(), 1);
}

void TestWindowWidgets::chatBoxPaintsItsControlsWhileChatting()
{
    TestClientWindow window;
    bool chatting = true;
    // Captured by reference, so flipping the local variable later changes the answer the box gets
    // at its next paint.
    window.chatting = [&chatting] { return chatting; };
    QVLChatBoxEdit& box = window.chatBox;
    box.setParent(&window);
    box.resize(300, 200);
    box.show();
    QVERIFY(hasRedStroke(box.grab().toImage()));

    // The bottom-right picture: contract while both trees are hidden, expand otherwise.
    auto pictureShown = [&box](const QString& file) {
        const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Must match the place where the box paints. In a 300 by 200 box, a 32 by 32 picture would
        // start at x = 300 - 1 - 32 - 24 = 243 and y = 200 - 1 - 32 - 3 = 164.
        const QPoint at(box.width() - 1 - picture.width() - 24, box.height() - 1 - picture.height() - 3);
        const QImage shot = box.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Starting from a copy of the shot gives the expected image the same size and format. It
        // is then filled with the box's white background and the picture is blended over it.
        QImage expected = shot.copy(QRect(at, picture.size()));
        expected.fill(Qt::white);
        // The temporary painter is destroyed at the end of this statement, so the drawing is
        // finished before the images are compared.
        QPainter(&expected).drawImage(0, 0, picture);
        return shot.copy(QRect(at, picture.size())) == expected;
    };
    window.friendsTree.hide();
    window.chatTree.hide();
    QVERIFY(pictureShown(":/contractLarge.png"));
    // The opposite picture is checked too, which proves that the comparison can tell the two
    // apart.
    QVERIFY(!pictureShown(":/expandLarge.png"));
    // One visible tree is enough to switch to the expand picture; chatTree stays hidden here.
    window.friendsTree.show();
    QVERIFY(pictureShown(":/expandLarge.png"));
    QVERIFY(!pictureShown(":/contractLarge.png"));

    chatting = false;
    QVERIFY(!hasRedStroke(box.grab().toImage()));
    QVERIFY(!pictureShown(":/expandLarge.png"));
}

void TestWindowWidgets::chatBoxCursorIsPushedOnceAndPoppedOnce()
{
    TestClientWindow window;
    window.chatting = [] { return true; };
    // The override cursor stack belongs to the whole application, so the test compares against the
    // starting depth instead of assuming zero.
    const int before = overrideDepth();
    // Held by pointer, unlike the window's own chatBox, so that the test can destroy it partway
    // through.
    auto box = std::make_unique<QVLChatBoxEdit>();
    box->setParent(&window);
    box->resize(300, 200);
    box->show();
    const QPoint corner(box->width() - 3, box->height() - 3);
    const QPoint middle(box->width() / 3, box->height() / 2);
    sendMouse(box->viewport(), QEvent::MouseMove, corner);
    // A second move inside the same area must not push again. In the 300 by 200 box these points
    // are (297,197) and (298,198).
    sendMouse(box->viewport(), QEvent::MouseMove, corner + QPoint(1, 1));
    QCOMPARE(overrideDepth(), before + 1);
    QVERIFY(box->handCursorPushed());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    sendMouse(box->viewport(), QEvent::MouseMove, middle);
    // The second move outside must not pop again, or it would remove a cursor that someone else
    // had pushed.
    sendMouse(box->viewport(), QEvent::MouseMove, middle + QPoint(1, 0));
    QCOMPARE(overrideDepth(), before);

    // Leaving the box over a control pops the cursor as well.
    sendMouse(box->viewport(), QEvent::MouseMove, QPoint(box->width() - 3, 3));
    QCOMPARE(overrideDepth(), before + 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(box.get(), &leave);
    QCOMPARE(overrideDepth(), before);

    // So does destroying the box while the cursor is pushed.
    sendMouse(box->viewport(), QEvent::MouseMove, corner);
    QCOMPARE(overrideDepth(), before + 1);
    // Without a pop on destruction the hand cursor would stay on for the whole application, with
    // no box left to remove it.
    box.reset();
    QCOMPARE(overrideDepth(), before);
}

// Supplies main with a QApplication, which widgets need. The moc include has to follow because the
// Q_OBJECT classes are declared in a source file and not in a header.
QTEST_MAIN(TestWindowWidgets)
#include "tst_windowwidgets.moc"
