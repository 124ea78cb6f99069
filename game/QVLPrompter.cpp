/*
 * Puts modal questions to the user through one replaceable prompter. The helpers at the end fill a
 * QVLPromptRequest and hand it to QVLPrompter::current(), which gives the installed object or a
 * shared message-box one. makeBox turns the request into a QMessageBox; ask and choose run it with
 * exec() and map the clicked button to an answer. Since the box can be deleted with its parent
 * while exec() runs, both hold it in a QPointer and delete it themselves only if it survived.
 */
#include "QVLPrompter.h"

#include <QLabel>
#include <QPushButton>

namespace
{
// Not owned: install only swaps the pointer, and whoever made the prompter destroys it.
QVLPrompter* installed = nullptr;

// A box shows at most this many characters of each text: peer text (a game alert, a nick) must
// not grow a box past the screen.
constexpr int kBoxTextMax = 500;

QString boxText(const QString& text)
{
    if (text.size() <= kBoxTextMax)
        return text;
    // The ellipsis takes one place of the limit: 600 characters become 499 and the ellipsis, 500
    // in all.
    return text.left(kBoxTextMax - 1) + QChar(0x2026);
}

QVLMessageBoxPrompter& messageBoxPrompter()
{
    static QVLMessageBoxPrompter prompter;
    return prompter;
}
} // namespace

QVLPrompter::~QVLPrompter()
{
    // A prompter destroyed while installed must not leave a dangling pointer; one already replaced
    // must leave its successor in place.
    if (installed == this)
        installed = nullptr;
}

QVLPrompter* QVLPrompter::current()
{
    return installed ? installed : &messageBoxPrompter();
}

QVLPrompter* QVLPrompter::install(QVLPrompter* prompter)
{
    QVLPrompter* previous = installed;
    installed = prompter;
    return previous;
}

QMessageBox::StandardButton QVLPrompter::escapeAnswer(QMessageBox::StandardButtons buttons)
{
    // The order QMessageBox itself uses to pick its escape button.
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
        if (buttons & b)
            return b;
    // An empty set means the box shows its own OK. A set with none of the four, such as Yes alone,
    // has no escape answer and gives NoButton.
    return buttons == QMessageBox::NoButton ? QMessageBox::Ok : QMessageBox::NoButton;
}

QMessageBox* QVLMessageBoxPrompter::makeBox(const QVLPromptRequest& request)
{
    // The caller deletes the box, unless the parent is destroyed first and takes it along.
    auto* box = new QMessageBox(request.parent);
    if (request.onTop) {
        Qt::WindowFlags flags = box->windowFlags();
        flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
        // CustomizeWindowHint turns off the default title-bar hints, so that the flags chosen here
        // decide which buttons appear.
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
        box->setWindowFlags(flags);
    }
    box->setWindowTitle(request.title);
    // No box text of the client is markup, and peer text must not become rich text or links.
    box->setTextFormat(Qt::PlainText);
    box->setText(boxText(request.text));
    box->setInformativeText(boxText(request.informativeText));
    // These are the object names QMessageBox gives its labels. The informative one exists only
    // once it has text, so the loop runs after both texts are set and skips a label it does not
    // find.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box->findChild<QLabel*>(QLatin1String(name))) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
    box->setIcon(request.icon);
    // Without requested buttons none are added here: QMessageBox supplies its OK when shown, and
    // choose adds its own buttons afterwards.
    if (request.buttons != QMessageBox::NoButton)
        box->setStandardButtons(request.buttons);
    if (request.defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(request.defaultButton);
        // Return must take the default even when another button would get the focus first.
        if (QPushButton* b = box->defaultButton())
            b->setFocus();
    }
    return box;
}

QMessageBox::StandardButton QVLMessageBoxPrompter::ask(const QVLPromptRequest& request)
{
    QPointer<QMessageBox> box = makeBox(request);
    box->exec();
    // A parent deleted inside the box took the box with it.
    if (!box)
        return escapeAnswer(request.buttons);
    // Read the answer before the delete, as the clicked button belongs to the box.
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    delete box;
    return answer == QMessageBox::NoButton ? escapeAnswer(request.buttons) : answer;
}

int QVLPrompter::choose(const QVLPromptRequest& request, const QStringList& buttons, int defaultIndex)
{
    QPointer<QMessageBox> box = QVLMessageBoxPrompter::makeBox(request);
    if (request.pointSize > 0) {
        // Starting from the box's own font changes the size alone and keeps the family and style.
        QFont font = box->font();
        font.setPointSize(request.pointSize);
        box->setFont(font);
    }
    // One role for all, so that the box keeps the order given.
    QList<QAbstractButton*> made;
    for (const QString& text : buttons)
        made << box->addButton(text, QMessageBox::ActionRole);
    // An index outside the list, such as -1, leaves the default and escape buttons to the box.
    if (defaultIndex >= 0 && defaultIndex < made.size()) {
        // The cast holds because addButton with a text and a role returns a QPushButton; the list
        // has the base type to match clickedButton().
        auto* preferred = static_cast<QPushButton*>(made.at(defaultIndex));
        box->setDefaultButton(preferred);
        box->setEscapeButton(preferred);
        preferred->setFocus();
    }
    box->exec();
    // A parent deleted inside the box took the box with it.
    if (!box)
        return -1;
    // The position in the list is the answer: the second button gives 1. A click on none of them
    // gives -1, as a vanished box does.
    const int chosen = made.indexOf(box->clickedButton());
    delete box;
    return chosen;
}

int externChoiceBox(const QString& text, const QStringList& buttons, int defaultIndex, int pointSize)
{
    QVLPromptRequest request;
    request.text = text;
    request.onTop = true;
    request.pointSize = pointSize;
    return QVLPrompter::current()->choose(request, buttons, defaultIndex);
}

QVLPromptRequest externMsgBoxRequest(const QString& informative, const QString& text, int type)
{
    struct Kind {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon;
    };
    // The type is the row number, so the order of the rows must stay as it is.
    static const Kind kinds[] = {
        {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoIcon},
        {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Warning},
        {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Information},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Question},
        {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Critical},
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Question},
    };
    QVLPromptRequest request;
    request.text = text;
    request.informativeText = informative;
    request.onTop = true;
    if (type >= 0 && type < int(sizeof kinds / sizeof kinds[0])) {
        request.buttons = kinds[type].buttons;
        request.defaultButton = kinds[type].defaultButton;
        request.icon = kinds[type].icon;
    }
    return request;
}

bool externMsgBox(QString informative, QString text, int type)
{
    return QVLPrompter::current()->ask(externMsgBoxRequest(informative, text, type)) == QMessageBox::Yes;
}

QMessageBox::StandardButton qvlPromptYesNoCancel(QWidget* parent, const QString& title, const QString& text)
{
    QVLPromptRequest request;
    request.parent = parent;
    request.title = title;
    request.text = text;
    request.icon = QMessageBox::Question;
    request.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    return QVLPrompter::current()->ask(request);
}
