#pragma once

#include <QPushButton>

class QT_ClientWindow;

// A push button of the window layouts: grey, raised, with a font that shrinks to fit its width.
class QVLPushButton : public QPushButton
{
    Q_OBJECT

public:
    QVLPushButton();
    explicit QVLPushButton(int pt);

    void setParent(QString text, QT_ClientWindow* owner, int pt);
    void setLabel(QString text, QT_ClientWindow* owner, int pt);
    void setSelected(bool selected, int pt);
    void setSize(QRect screen, QRect window, int pt);

    // pt, or less when a line of 32 capital X at pt would be wider than 80 % of the button.
    int normalizePointSize(int pt);

    QT_ClientWindow* ownerWindow() const { return owner; }

private:
    void applySheet(int pt);

    QT_ClientWindow* owner = nullptr;
};
