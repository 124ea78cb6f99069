#pragma once

#include <QLabel>

class QT_ClientWindow;

// A label of the window layouts; a press on it returns the window to its main view.
class QVLLabel : public QLabel
{
    Q_OBJECT

public:
    QVLLabel();

    void setParent(QT_ClientWindow* owner, int pt);
    void setSize(QSize size, QRect window, int pt);
    void Enable();
    void Disable();
    // An empty text gives the borderless look, any other the framed one.
    void setText(QString text, int pt);
    void setFontSize(int pt);
    void returnToNormal();

    QT_ClientWindow* ownerWindow() const { return owner; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QT_ClientWindow* owner = nullptr;
};
