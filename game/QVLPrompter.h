#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

// One modal question as the asker describes it.
struct QVLPromptRequest {
    QPointer<QWidget> parent; // null for a top-level box
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int pointSize = 0;  // 0: the box's own font
    bool onTop = false; // stays above other windows, with only the minimize button in its title bar
};

// Every modal question of the client goes through the installed prompter. The real one shows a
// QMessageBox in its own nested event loop; tests install one that answers by script.
//
// While a box is open, timers, sockets and user input keep running: whatever the asker holds may
// be gone when ask() returns (a disconnect inside the box stops the session). Callers keep
// QPointer or registry look-ups across the call and check them before acting on the answer.
class QVLPrompter
{
public:
    virtual ~QVLPrompter();

    // Returns the standard button chosen; the escape answer of the buttons when the box went
    // away without one (its parent was deleted meanwhile).
    virtual QMessageBox::StandardButton ask(const QVLPromptRequest& request) = 0;
    // A box whose buttons carry the texts given, in that order: returns the index of the button
    // chosen, -1 when the box went away without one. The base shows a QMessageBox.
    virtual int choose(const QVLPromptRequest& request, const QStringList& buttons, int defaultIndex);

    // The installed prompter (the message-box one unless a test installed another).
    static QVLPrompter* current();
    // Installs a prompter (null restores the message-box one); returns the one it replaces (null
    // for the message-box one).
    static QVLPrompter* install(QVLPrompter* prompter);

    // The answer a box gives when it is dismissed by Escape or closed without a choice.
    static QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons);
};

// The real prompter: a QMessageBox run with exec().
class QVLMessageBoxPrompter : public QVLPrompter
{
public:
    QMessageBox::StandardButton ask(const QVLPromptRequest& request) override;

    // The box as ask() shows it, for whoever wants to look at it before it runs. Every text is
    // shown as plain text, each cut to 500 characters.
    static QMessageBox* makeBox(const QVLPromptRequest& request);
};

// A modal box without parent, kept on top: main text, informative text, buttons and icon by type
// (0 OK; 1 OK warning; 2 OK information; 3 Yes/No, Yes default, question; 4 OK critical;
// 5 Yes/No, No default, question; others: the box's own OK). True exactly when Yes was pressed.
bool externMsgBox(QString informative, QString text, int type);

// A modal box without parent, kept on top, with the text in a font of pointSize points and the
// buttons given, in order; the button at defaultIndex is the default and the one Escape picks.
// Returns the index chosen, -1 when the box went away without an answer.
int externChoiceBox(const QString& text, const QStringList& buttons, int defaultIndex, int pointSize);

// The request externMsgBox puts to the prompter.
QVLPromptRequest externMsgBoxRequest(const QString& informative, const QString& text, int type);

// A standard question box over the parent with Yes, No and Cancel and no default button; returns
// the button pressed (Cancel when the box went away without an answer).
QMessageBox::StandardButton qvlPromptYesNoCancel(QWidget* parent, const QString& title, const QString& text);
