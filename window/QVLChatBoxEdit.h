#pragma once

#include <QTextEdit>

class QT_ClientWindow;

// The read-only chat display. While its window is chatting it shows a close cross at the top
// right and an expand/contract picture at the bottom right.
class QVLChatBoxEdit : public QTextEdit
{
    Q_OBJECT

public:
    QVLChatBoxEdit();
    ~QVLChatBoxEdit() override;

    void setParent(QT_ClientWindow* owner) { this->owner = owner; }
    void setSize(QRect screen, QRect window, int pt);

    QT_ClientWindow* ownerWindow() const { return owner; }
    // The close cross in viewport coordinates (20 by 20 at the viewport's top right).
    QRect closeCrossRect() const;
    // Whether the pointing-hand cursor of this box is on the application's override stack.
    bool handCursorPushed() const { return cursorPushed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool ownerChatting() const;
    void setHandCursor(bool on);

    QT_ClientWindow* owner = nullptr;
    bool cursorPushed = false;
};
