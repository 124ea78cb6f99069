/*
 * Declares a line edit whose look follows its enabled and focus state.
 */
#pragma once

#include <QLineEdit>

class QT_ClientWindow;

// The chat input line.
class QVLLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    QVLLineEdit();

    // Hides QWidget::setParent: only the pointer is kept, and the Qt parent stays unchanged.
    void setParent(QT_ClientWindow* owner) { this->owner = owner; }
    void setSize(QRect screen, QRect window, int pt);
    void Enable();
    void Disable();

    QT_ClientWindow* ownerWindow() const { return owner; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QT_ClientWindow* owner = nullptr;
};
