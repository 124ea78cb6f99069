// The friends window's small dialogs and view switches: the question, the name entries for
// blocking and ignoring, the remove-all requests, the user choice of a chat-tree row, the find
// dialog, and the "Edit Friends" and "See Chats" toggles.
#include "QVLMobileFriends.h"

#include "QVL_FriendsComm.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace
{

// Asks the user something in a modal dialog and turns the answer into a server request, or
// switches which parts of the window show. makeFormDialog() and embedInButtonsBox() prepare the
// dialogs of askForNick() and promptAreYouSure(). While exec() runs its event loop the window
// itself can be destroyed, so these two and getUserChoiceDialog() watch it through a QPointer and
// touch no member once it is gone. Their null or 0 result then keeps the callers away from the
// members as well.
const char* const kDialogSheet = "font-size:%1pt;vertical-align:middle;font-weight:normal;";
const char* const kAnswerButtonSheet = "font-size:%1pt;width:10em;border-style: outset; border-width: 2px; "
                                       "border-radius: 4px; border-color: black; padding: 6px;";

// A question or name-entry dialog: the window as parent, a form, a frameless dialog on top.
QDialog* makeFormDialog(QWidget* parent, int pt)
{
    auto* dialog = new QDialog(parent);
    dialog->setStyleSheet(QString::fromLatin1(kDialogSheet).arg(pt));
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowTitleHint & ~Qt::WindowContextHelpButtonHint) |
                           Qt::WindowStaysOnTopHint);
    // The layout installs itself on the dialog. askForNick() and promptAreYouSure() rely on this
    // when they cast layout() to QFormLayout.
    new QFormLayout(dialog);
    return dialog;
}

} // namespace

void QVLMobileFriends::setPartVisible(QWidget& part, bool visible)
{
    // A part without its place in the layout would become a window of its own.
    if (!built)
        return;
    part.setVisible(visible);
}

bool QVLMobileFriends::embedInButtonsBox(QDialog* dialog, const QString& embeddedSheet)
{
    // Only a box on screen takes the dialog; otherwise it stays a dialog of its own, always visible.
    if (!built || !buttonsBox.isVisible())
        return false;
    auto* grid = qobject_cast<QGridLayout*>(buttonsBox.layout());
    if (!grid)
        return false;
    dialog->setObjectName(QStringLiteral("AnswerDialog"));
    dialog->setStyleSheet(embeddedSheet);
    // Without window flags the dialog is a plain child widget that the grid can hold. Row 3 lies
    // below the three rows of edit buttons, across both columns.
    dialog->setWindowFlags(Qt::WindowFlags());
    grid->addWidget(dialog, 3, 0, 1, 2);
    return true;
}

void QVLMobileFriends::toggleAddPlayersButton()
{
    if (!built)
        return;
    // isHidden() reads the box's own flag. isVisible() stays false as long as the window is not
    // shown, so a toggle built on it could not switch back.
    buttonsBox.setVisible(buttonsBox.isHidden());
    const bool boxShown = !buttonsBox.isHidden();
    // The edit box and the chat box take turns. Opening the edit box also forces the friends tree
    // into view in place of the chat tree; closing it leaves the trees as they are.
    chatBox.setVisible(!boxShown);
    if (boxShown) {
        friendsTree.show();
        chatTree.hide();
        resizeWindow();
        editFriendsButton.setText(tr("Hide Friends"));
    } else {
        editFriendsButton.setText(tr("Edit Friends"));
    }
}

void QVLMobileFriends::setOnlineFriends()
{
    constexpr uint32_t kShowOnlyOnline = 0x10000;
    // A hidden chat tree means the friends are showing, so this press goes to the chats and clears
    // the option; the other branch goes back and sets it. The button text names the view that the
    // next press brings.
    if (chatTree.isHidden()) {
        seeChatsButton.setText(tr("See Friends"));
        if (comm)
            comm->Snd_SystemOptions(kShowOnlyOnline, 0);
        // The local copy follows even without a connection, and just the one bit moves: 0x30000
        // becomes 0x20000.
        systemOptions &= ~kShowOnlyOnline;
        setPartVisible(friendsTree, false);
        setPartVisible(chatTree, true);
    } else {
        seeChatsButton.setText(tr("See Chats"));
        if (comm)
            comm->Snd_SystemOptions(kShowOnlyOnline, kShowOnlyOnline);
        systemOptions |= kShowOnlyOnline;
        setPartVisible(chatTree, false);
        setPartVisible(friendsTree, true);
    }
    Rcv_SystemOptions(kShowOnlyOnline, systemOptions);
}

// Callers must test isNull(), not isEmpty(): null means cancelled or destroyed in the meantime,
// while an empty entry is a real answer.
QString QVLMobileFriends::askForNick(const QString& heading, const QString& caption)
{
    QPointer<QDialog> dialog = makeFormDialog(this, pointSize);
    dialog->setObjectName(QStringLiteral("nameEntryDialog"));
    auto* form = static_cast<QFormLayout*>(dialog->layout());
    form->addRow(new QLabel(heading, dialog));
    auto* edit = new QLineEdit(dialog);
    form->addRow(caption, edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    edit->setFocus();
    embedInButtonsBox(dialog, QStringLiteral("color: rgb(0,0,0);font-size:18pt;font-weight:normal;"));

    QPointer<QVLMobileFriends> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // If the window went during exec(), the dialog went with it as its child. If just the dialog
    // is gone, edit is gone too, so this counts as cancelled.
    if (!self || !dialog)
        return QString();
    const QString nick = accepted ? edit->text() : QString();
    delete dialog;
    // An empty answer stays empty but not null: it is sent as it is.
    return accepted ? (nick.isNull() ? QStringLiteral("") : nick) : QString();
}

void QVLMobileFriends::addNewBlocked()
{
    const QString nick = askForNick(tr("Block a Player"), tr("Block"));
    // A null answer may mean that the window no longer exists, so isNull() has to be tested before
    // friendsComm is read.
    if (!nick.isNull() && friendsComm)
        friendsComm->Snd_Ask2Block(nick.toLocal8Bit().constData());
}

void QVLMobileFriends::addNewIgnored()
{
    const QString nick = askForNick(tr("Ignore Player"), tr("Ignore"));
    if (!nick.isNull() && friendsComm)
        friendsComm->Snd_Ask2Ignore(nick.toLocal8Bit().constData());
}

// Returns 1 for Yes, and 0 for No, for a closed dialog and for a window destroyed while the
// question was open.
int QVLMobileFriends::promptAreYouSure(QString title, QString message)
{
    QPointer<QDialog> dialog = makeFormDialog(this, pointSize);
    dialog->setObjectName(QStringLiteral("areYouSureDialog"));
    dialog->setWindowTitle(title);
    auto* form = static_cast<QFormLayout*>(dialog->layout());
    auto* label = new QLabel(message, dialog);
    label->setStyleSheet(QStringLiteral("font-size:%1pt;").arg(pointSize));
    form->addRow(label);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, dialog);
    const QString buttonSheet = QString::fromLatin1(kAnswerButtonSheet).arg(pointSize);
    QPushButton* yes = buttons->addButton(tr("Yes"), QDialogButtonBox::AcceptRole);
    QPushButton* no = buttons->addButton(tr("No"), QDialogButtonBox::RejectRole);
    yes->setStyleSheet(buttonSheet);
    no->setStyleSheet(buttonSheet);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->adjustSize();
    embedInButtonsBox(dialog, QStringLiteral("color: rgb(0,0,0);font-size:18px;font-weight:normal;"));

    QPointer<QVLMobileFriends> self(this);
    const int result = dialog->exec() == QDialog::Accepted ? 1 : 0;
    if (!self)
        return 0;
    delete dialog;
    return result;
}

void QVLMobileFriends::removeAllFriends()
{
    // The question stands before friendsComm on purpose: the 0 from a destroyed window ends the
    // condition before the member is read. The two functions below keep the same order.
    if (promptAreYouSure(tr("Remove all friends"), tr("Are you sure you want to\nremove all your friends?")) == 1 &&
        friendsComm)
        friendsComm->Snd_Ask2DeleteAllFriends();
}

void QVLMobileFriends::removeAllBlocked()
{
    if (promptAreYouSure(tr("Remove all Blocked Players"),
                         tr("Are you sure you want to remove all\nthe players you have blocked?")) == 1 &&
        friendsComm)
        friendsComm->Snd_Ask2DeleteAllBlocked();
}

void QVLMobileFriends::removeAllIgnored()
{
    if (promptAreYouSure(tr("Remove all Ignored Players"),
                         tr("Are you sure you want to remove\nall the players you are ignoring?")) == 1 &&
        friendsComm)
        friendsComm->Snd_Ask2DeleteAllIgnored();
}

// Tries three outcomes in order: the own name gets a message, a player with an open chat gets that
// chat shown, and otherwise the choice dialog opens. A name that FindPlayerName() does not find
// counts as having no open chat, (0, 0).
void QVLMobileFriends::chatTreeClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->text(0);
    const char* own = comm ? comm->Get_MyNick() : nullptr;
    if (own && name == QString::fromLatin1(own)) {
        showMessageToUser(StandardMessage, tr("System"), tr("You cannot chat with yourself."));
        return;
    }
    PlayerItem* player = chatTree.FindPlayerName(name);
    const ChatIndexType open = player ? chatTracker.openChatExists(player) : ChatIndexType(0, 0);
    if (open != ChatIndexType(0, 0)) {
        chatTracker.showChat(open);
        return;
    }
    getUserChoiceDialog(item);
}

// item serves only to place the dialog. The player acted on is the friends tree's current one, and
// without one nothing opens.
void QVLMobileFriends::getUserChoiceDialog(QTreeWidgetItem* item)
{
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    if (!player)
        return;
    // Copies, because the tree may change while the dialog's event loop runs; player must not be
    // used after exec(). blocked and ignored likewise keep the state that the button icons showed,
    // so the request matches what the user pressed.
    const uint u = player->userid;
    const int s = int(player->status);
    // Cleared before the dialog runs, since the chain at the end reads them and would otherwise
    // act on an earlier choice.
    choseWhereIs = choseBlock = choseIgnore = choseRemove = false;
    const bool blocked = friendsTree.isBlocked(u);
    const bool ignored = friendsTree.isIgnored(u);
    const uint ownId = friendsComm ? friendsComm->GetMyId() : 0;

    // No parent: the dialog floats beside the tree on its own.
    QPointer<QDialog> dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("userChoiceDialog"));
    auto* row = new QHBoxLayout(dialog);
    auto addButton = [&](const char* name, const QString& icon, const QString& sheet,
                         void (QVLMobileFriends::*clicked)(), bool rejects) {
        auto* b = new QPushButton(QString(), dialog);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon(icon));
        b->setIconSize(QSize(48, 60));
        b->setFixedSize(64, 60);
        if (!sheet.isEmpty())
            b->setStyleSheet(sheet);
        if (clicked)
            connect(b, &QPushButton::clicked, this, clicked);
        // A button emits released before clicked. accept() just tells the event loop to end, so
        // the clicked slot still runs before exec() returns and the flags are read.
        connect(b, &QPushButton::released, dialog, rejects ? &QDialog::reject : &QDialog::accept);
        row->addWidget(b);
    };
    // Offered for a player who is online or busy and is not the user. It has no slot: an accepted
    // dialog with no flag set falls through to talkToFriend().
    if ((s == CS_ONLINE || s == CS_BUSY) && u != ownId)
        addButton("chatButton", QStringLiteral(":/chat-48-icon.png"), QStringLiteral("border-width:0px;"), nullptr,
                  false);
    addButton("whereIsButton", QStringLiteral(":/FAQ-48-icon.png"), QStringLiteral("border-width:0px"),
              &QVLMobileFriends::returnWhereIs, false);
    addButton("blockButton", blocked ? QStringLiteral(":/unblock-48-icon.png") : QStringLiteral(":/block-48-icon.png"),
              QString(), &QVLMobileFriends::returnBlockFriend, false);
    addButton("ignoreButton",
              ignored ? QStringLiteral(":/unignore-48-icon.png") : QStringLiteral(":/ignore-48-icon.png"), QString(),
              &QVLMobileFriends::returnIgnoreFriend, false);
    addButton("removeButton", QStringLiteral(":/remove-48-icon.png"), QString(), &QVLMobileFriends::returnRemoveFriend,
              false);
    addButton("closeButton", QStringLiteral(":/xClose-48-icon.png"), QStringLiteral("border-width:0px;"), nullptr,
              true);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    dialog->setWindowTitle(QString());
    dialog->adjustSize();
    dialog->setWindowFlags(Qt::WindowFlags());
    dialog->setAttribute(Qt::WA_TranslucentBackground);

    const QRect treeRect = friendsTree.geometry();
    const QRect itemRect = item ? friendsTree.visualItemRect(item) : QRect();
    // QRect::right() is left + width - 1, so the + 1 gives the first column beyond the tree. The
    // height is the middle of the row; without an item the empty rectangle adds 0.
    const QPoint at(treeRect.right() + 1, treeRect.top() + itemRect.top() + itemRect.height() / 2);
    dialog->move(friendsTree.mapToGlobal(at));

    QPointer<QVLMobileFriends> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // This dialog has no parent to delete it, so the delete must come before the return for a
    // destroyed window.
    delete dialog;
    if (!self || !accepted)
        return;
    if (choseWhereIs) {
        whereIsFriend();
    } else if (choseBlock) {
        if (friendsComm)
            blocked ? friendsComm->Snd_Ask2UnBlockId(u) : friendsComm->Snd_Ask2BlockId(u);
    } else if (choseIgnore) {
        if (friendsComm)
            ignored ? friendsComm->Snd_Ask2UnIgnoreId(u) : friendsComm->Snd_Ask2IgnoreId(u);
    } else if (choseRemove) {
        if (friendsComm)
            friendsComm->Snd_Ask2RemoveFriendId(u);
    } else {
        talkToFriend();
    }
}

void QVLMobileFriends::findItems()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Find Items"), tr("Text to find (including wildcards):"),
                                               QLineEdit::Normal, QString(), &ok);
    // Cancelling gives an empty text as well, so in both cases the old selection stays.
    if (text.isEmpty())
        return;
    for (QTreeWidgetItem* row : friendsTree.selectedItems())
        row->setSelected(false);
    // The converted wildcard must match the whole name: "an*" finds Anna but not Joanna, who needs
    // "*an*".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(text),
                                     QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < friendsTree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = friendsTree.topLevelItem(i);
        if (pattern.match(row->text(0)).hasMatch())
            row->setSelected(true);
    }
}
