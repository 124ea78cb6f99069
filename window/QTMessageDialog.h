#pragma once

#include <QDialog>
#include <QPointer>

class QGridLayout;
class QPlainTextEdit;
class QT_ClientWindow;

// The kind of a message box; the windows pass it as an integer.
enum QTMessageType {
    StandardMessage = 0,  // large layout, the background pictures
    ErrorMessage = 1,     // small layout, red
    SmallMessage = 2,     // small layout, the background picture
    ModalMessage = 3,     // small layout, white with the warning picture; run modally
    ConnectingMessage = 4 // the window base shows it as a standard box
};

// The client's own message box: one message in large type on a fixed layout, without buttons.
// Escape dismisses it. It has no parent widget; whoever makes it owns it.
class QTMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // The title is accepted and shown nowhere.
    QTMessageDialog(QT_ClientWindow* owner, QString title, QString message, QTMessageType type);

    // Hides the box; keepComm false stops the owner's comm connection first.
    void close(bool keepComm);
    using QDialog::close;

    QTMessageType messageType() const { return type; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGridLayout* grid;
    QPlainTextEdit* textArea;
    QWidget* spacerA;
    QWidget* spacerB;
    QWidget* spacerC;
    QPointer<QT_ClientWindow> owner; // not owned; a box may outlive its window
    QTMessageType type;
};
