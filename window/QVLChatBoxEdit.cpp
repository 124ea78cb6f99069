/*
 * Paints two controls over the read-only chat text and turns presses and moves on them into calls
 * on the owning window. The controls are not widgets: paintEvent draws them, and the mouse
 * handlers compare the pointer with areas computed from the current size, but only while
 * ownerChatting() holds. The owner is set after construction; while it is null the box just shows
 * text. The hand cursor belongs to the whole application, so every change to it goes through
 * setHandCursor, which remembers whether this box has pushed one.
 */
#include "QVLChatBoxEdit.h"

#include "QT_ClientWindow.h"
#include "QvlResources.h"
#include "WidgetLooks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace
{

const QString& expandPicture()
{
    static const QString name = QStringLiteral(":/expandLarge.png");
    return name;
}

QSize expandPictureSize()
{
    qvlInitResources();
    return QImage(expandPicture()).size();
}

} // namespace

QVLChatBoxEdit::QVLChatBoxEdit() : QTextEdit(nullptr)
{
    qvlInitResources();
    setLineWidth(1);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("theTextArea"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("background-color:#ffffff;border: 1px solid black;vertical-align:top;margin-top:0px;"));
    document()->setUndoRedoEnabled(true);
    setReadOnly(true);
    // setReadOnly sets the interaction flags itself, so mouse selection is added after it.
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByMouse);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true); // moves reach the viewport, where the controls are
    setWidgetFontFamily(this, QStringLiteral("Helvetica"));
}

QVLChatBoxEdit::~QVLChatBoxEdit()
{
    // A box destroyed under the pointer may get no leave event; its override cursor would then
    // stay on the whole application.
    setHandCursor(false);
}

void QVLChatBoxEdit::setSize(QRect, QRect, int pt)
{
    setWidgetPointSize(this, pt);
    redoLayout(this);
}

bool QVLChatBoxEdit::ownerChatting() const
{
    return owner && owner->currentlyChatting();
}

QRect QVLChatBoxEdit::closeCrossRect() const
{
    const QRect v = viewport()->geometry();
    // For a viewport at x 1 and 300 wide, x1 is 1 + 300 - 25 = 276 and the right corner is at 296.
    const int x1 = int(double(v.x()) + double(v.width()) - 25.0);
    const int y1 = int(double(v.y()) + 1.0);
    return QRect(QPoint(x1, y1), QPoint(x1 + 20, y1 + 20));
}

void QVLChatBoxEdit::paintEvent(QPaintEvent* event)
{
    // The text is painted first, so that the cross and the picture lie on top of it.
    QTextEdit::paintEvent(event);
    if (!ownerChatting())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 2));
    const QRect cross = closeCrossRect();
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());

    // One visible tree is enough for the expand picture; the contract picture needs both hidden.
    const bool treesHidden = owner->friendsTree.isHidden() && owner->chatTree.isHidden();
    const QImage picture(treesHidden ? QStringLiteral(":/contractLarge.png") : expandPicture());
    painter.drawImage(width() - 1 - picture.width() - 24, height() - 1 - picture.height() - 3, picture);
}

void QVLChatBoxEdit::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    if (!ownerChatting())
        return;
    const QPoint p = event->localPos().toPoint();
    if (closeCrossRect().contains(p))
        owner->endChat(owner->getCurrentChatWindowIndex());
    // endChat may have ended the chatting; the expand area answers all the same.
    const QSize picture = expandPictureSize();
    if (p.x() >= width() - picture.width() && p.y() >= height() - picture.height()) {
        // The press flips friendsTree, while chatTree ends up hidden whatever its state was.
        owner->friendsTree.setVisible(owner->friendsTree.isHidden());
        owner->chatTree.hide();
    }
}

void QVLChatBoxEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    bool overControl = false;
    if (ownerChatting()) {
        const QPoint p = event->localPos().toPoint();
        const QSize picture = expandPictureSize();
        overControl = (p.x() >= width() - picture.width() && p.y() >= height() - picture.height()) ||
                      (p.x() >= width() - 25 && p.y() < 26);
    }
    setHandCursor(overControl);
}

void QVLChatBoxEdit::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
    setHandCursor(false);
}

void QVLChatBoxEdit::setHandCursor(bool on)
{
    // One push on entering a control, one pop on leaving it: the override stack stays balanced.
    if (on == cursorPushed)
        return;
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    else
        QApplication::restoreOverrideCursor();
    cursorPushed = on;
}
