// The friends window's widget actions: where-is, talk, remove, block and ignore, add to chat,
// remove a group, broadcasts, the chat colour, the settings page, the friends tree's context menu
// and the name, text and group dialogs they use.
#include "QVLMobileFriends.h"

#include "QVL_FriendsComm.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <vector>

namespace
{

// Bits in the word from Get_Permissions, tested one by one in buildPopupMenu. Each of the two is
// above 254 by itself (0x100 is 256), so a member holding either right also gets the where-is
// entry enabled.
constexpr uint32_t kFriendsBroadcastRight = 0x100;
constexpr uint32_t kSiteBroadcastRight = 0x8000000;
// Kinds of broadcast, passed one per request to Snd_Ask2Broadcast. Only the group kind goes with a
// group name; the other two pass a null pointer.
constexpr unsigned short kBroadcastToRoom = 1;
constexpr unsigned short kBroadcastToFriends = 5;
constexpr unsigned short kBroadcastToGroup = 10;

// QWidget::font() gives a read-only reference, so the size is changed on a copy and set back; the
// other font attributes stay as they were.
void setPointSize(QWidget* w, int pt)
{
    QFont f = w->font();
    f.setPointSize(pt);
    w->setFont(f);
}

// OK and Cancel at 24 pt, wired to the dialog.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    // The box is a child of the dialog and dies with it. Its two signals end the dialog's exec()
    // with Accepted or Rejected, which is what the callers test.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    setPointSize(buttons, 24);
    setPointSize(buttons->button(QDialogButtonBox::Ok), 24);
    setPointSize(buttons->button(QDialogButtonBox::Cancel), 24);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// The test is by shape alone: a row below a heading with no children. A group without players has
// that shape too, so buildPopupMenu also looks at the row's player pointer.
bool QVLMobileFriends::isPlayerRow(QTreeWidgetItem* row)
{
    return row && row->parent() && row->childCount() == 0;
}

bool QVLMobileFriends::isGroupRow(QTreeWidgetItem* row)
{
    return row && row->parent() && row->childCount() > 0;
}

// Runs a modal dialog with a one-line field or a multi-line editor. Cancelling gives a null string
// and accepting an untouched blank field an empty one; isEmpty() is true for both, so callers need
// a single check.
QString QVLMobileFriends::getInputText(QString title, QString text, bool singleLine)
{
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("inputTextDialog"));
    auto* form = new QFormLayout(dialog);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QLineEdit* line = nullptr;
    QPlainTextEdit* editor = nullptr;
    if (singleLine) {
        line = new QLineEdit(text, dialog);
        setPointSize(line, 24);
        line->setStyleSheet(QStringLiteral("width:12em;font-size:24pt;"));
        form->addRow(line);
    } else {
        auto* to = new QLabel(QStringLiteral("To "), dialog);
        setPointSize(to, 24);
        editor = new QPlainTextEdit(dialog);
        editor->setEnabled(true);
        setPointSize(editor, 24);
        form->addRow(to, editor);
    }
    dialog->setWindowTitle(title);
    form->addRow(okCancel(dialog));
    dialog->adjustSize();

    QPointer<QVLMobileFriends> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // exec() runs its own event loop, in which the window may be destroyed and take its child
    // dialog along. Both pointers are therefore checked before any member or widget is used again.
    if (!self || !dialog)
        return QString();
    QString result;
    // Exactly one of line and editor was created, so a null line means the editor holds the text.
    if (accepted)
        result = line ? line->text() : editor->toPlainText();
    delete dialog;
    return result;
}

// The selected player's name is offered as the preset; with a heading, a filled group or nothing
// selected the field starts blank.
QString QVLMobileFriends::getPlayerName(QString title)
{
    QTreeWidgetItem* row = friendsTree.currentItem();
    const QString preset = isPlayerRow(row) ? row->text(0) : QString();
    return getInputText(title, preset, true);
}

// Offers the tree's group names with current preselected. The result is null when cancelled and
// empty when there are no groups, so callers treat an empty string as nothing chosen.
QString QVLMobileFriends::getGroupNameDialog(QString text, QString current)
{
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("groupNameDialog"));
    auto* form = new QFormLayout(dialog);
    setPointSize(dialog, 24);
    // Pads short headings to 32 characters and leaves longer ones whole: "Get Group to Broadcast"
    // has 22 and gains 10 spaces, while "Get Group to Remove from Friends List" has 37 and stays
    // as it is.
    auto* heading = new QLabel(text.leftJustified(32, QLatin1Char(' ')), dialog);
    heading->setObjectName(QStringLiteral("groupHeading"));
    setPointSize(heading, 24);
    form->addRow(heading);
    auto* groups = new QComboBox(dialog);
    setPointSize(groups, 24);
    groups->setEditable(false);
    // The first name added to an empty combo box becomes the current one, so that group stays
    // selected when current matches none.
    for (const QString& g : friendsTree.getGroupNames()) {
        groups->addItem(g);
        if (g == current)
            groups->setCurrentIndex(groups->count() - 1);
    }
    auto* select = new QLabel(tr("Select Group"), dialog);
    setPointSize(select, 24);
    form->addRow(select);
    form->addRow(groups, okCancel(dialog));
    dialog->setWindowTitle(tr("Get Group Name"));
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    dialog->adjustSize();

    QPointer<QVLMobileFriends> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // As in getInputText, the window or the dialog may be gone once the nested event loop returns.
    if (!self || !dialog)
        return QString();
    const QString result = accepted ? groups->currentText() : QString();
    delete dialog;
    return result;
}

// A selected player row is asked about at once; no selection, a heading or a filled group leads to
// the name dialog instead. The blank-text test comes before the row kind, so a nameless row of any
// kind ends in the message.
void QVLMobileFriends::whereIsFriend()
{
    QTreeWidgetItem* row = friendsTree.currentItem();
    QString name;
    if (!row) {
        name = getPlayerName(QStringLiteral("Where Is Name"));
    } else if (row->text(0).isEmpty()) {
        showMessageToUser(StandardMessage, tr("System Message"), QStringLiteral("No User Found"));
        return;
    } else if (isPlayerRow(row)) {
        name = row->text(0);
    } else {
        name = getPlayerName(QStringLiteral("Where Is Name"));
    }
    // The temporary byte array lives until the end of this statement, so the character pointer is
    // valid for the call and must not be kept in a variable.
    if (!name.isEmpty() && friendsComm)
        friendsComm->Snd_AskWhereIs(name.toLocal8Bit().constData());
}

// Unlike whereIsFriend, this shows the name dialog even when a player row is selected; the name is
// then only the preset and can be changed.
void QVLMobileFriends::talkToFriend()
{
    const QString name = getPlayerName(QStringLiteral("Talk to Someone"));
    if (!name.isEmpty() && friendsComm)
        friendsComm->Snd_Ask2Talk2Nick(name.toLocal8Bit().constData());
}

// Only sends the request. The friends model drops the player when Rcv_FriendRemove arrives, so
// nothing is taken out here.
void QVLMobileFriends::removeFromFriends()
{
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    if (player && friendsComm)
        friendsComm->Snd_Ask2RemoveFriendId(player->userid);
}

// The direction follows what the tree says at the moment of the call. No list is changed here;
// Rcv_FriendBlock and Rcv_FriendUnBlock are the callbacks for the outcome.
void QVLMobileFriends::toggleBlockFriend()
{
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    if (!player || !friendsComm)
        return;
    if (friendsTree.isBlocked(player->userid))
        friendsComm->Snd_Ask2UnBlockId(player->userid);
    else
        friendsComm->Snd_Ask2BlockId(player->userid);
}

void QVLMobileFriends::toggleIgnoreFriend()
{
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    if (!player || !friendsComm)
        return;
    if (friendsTree.isIgnored(player->userid))
        friendsComm->Snd_Ask2UnIgnoreId(player->userid);
    else
        friendsComm->Snd_Ask2IgnoreId(player->userid);
}

void QVLMobileFriends::addPlayerToChat()
{
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    // The chat check comes first because the key read below is meaningful only while a chat is
    // open. It also covers a chat that ended while the popup menu was still up.
    if (!chatTracker.currentlyChatting() || !player || !friendsComm)
        return;
    const ChatIndexType key = chatTracker.getCurrentChatWindowIndex();
    friendsComm->Snd_Ask2Add2Convo(key.first, char(key.second), player->name.toLocal8Bit().constData());
}

void QVLMobileFriends::removeGroup()
{
    QTreeWidgetItem* row = friendsTree.currentItem();
    const QString preset = isGroupRow(row) ? row->text(0) : QString();
    const QString group = getGroupNameDialog(QStringLiteral("Get Group to Remove from Friends List"), preset);
    if (group.isEmpty())
        return;
    // The group name is turned into player ids, which are what the request carries. Ids 12, 0 and
    // 40 go out as 12, 40, 0; a group that yields no ids sends the lone closing zero.
    QList<uint> ids = friendsTree.getPlayerIdsinGroup(group, false);
    // Zero ends the list, so a zero id cannot travel inside it.
    ids.removeAll(0);
    std::vector<unsigned int> list(ids.begin(), ids.end());
    list.push_back(0);
    if (friendsComm)
        friendsComm->Snd_Ask2DeleteList(list.data());
}

// The request names the kind and the group but carries no message text.
void QVLMobileFriends::broadcastToGroup()
{
    const QString group = getGroupNameDialog(QStringLiteral("Get Group to Broadcast"), QString());
    if (!group.isEmpty() && friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastToGroup, group.toLocal8Bit().constData());
}

void QVLMobileFriends::broadcastToAllFriends()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastToFriends, nullptr);
}

void QVLMobileFriends::broadcastToEveryone()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(kBroadcastToRoom, nullptr);
}

// fontKey holds the colour in its low three bytes, red lowest, then green, then blue. The top byte
// is not part of the colour and has to survive the change.
void QVLMobileFriends::getColorChoiceDialog()
{
    const QColor initial(int(fontKey & 0xFF), int((fontKey >> 8) & 0xFF), int((fontKey >> 16) & 0xFF));
    QPointer<QVLMobileFriends> self(this);
    const QColor chosen = QColorDialog::getColor(initial, this, QString());
    // Cancelling the colour dialog returns an invalid colour, which leaves the font key and the
    // sample label untouched.
    if (!self || !chosen.isValid())
        return;
    const QString name = chosen.name();
    sampleLabel.setStyleSheet(QStringLiteral("color:") + name + QStringLiteral(";"));
    // name() gives "#rrggbb", with red in the highest byte, so red and blue must swap places. For
    // "#336699", rgb is 0x336699 and bgr 0x996633; a font key of 0x12000000 then becomes
    // 0x12996633.
    const uint32_t rgb = name.mid(1).toUInt(nullptr, 16);
    const uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    fontKey = (fontKey & 0xFF000000u) | bgr;
    saveChatOptions();
}

void QVLMobileFriends::goSettings()
{
    if (mainStack)
        mainStack->setCurrentIndex(1);
}

void QVLMobileFriends::postUnderConstruction()
{
    showMessageToUser(StandardMessage, QStringLiteral("Under Construction"),
                      QStringLiteral("Placeholder - Not Finished"));
}

// The two strings change places on the way out: second is the first argument of Snd_Ask2AddFriend.
void QVLMobileFriends::addFriend(QString first, QString second)
{
    if (friendsComm)
        friendsComm->Snd_Ask2AddFriend(second.toLocal8Bit().constData(), first.toLocal8Bit().constData());
}

// The entries' slots work on the tree's current item, not on the row given here, so row should be
// the current item when the menu runs, as it is in doPopupMenu.
QMenu* QVLMobileFriends::buildPopupMenu(QTreeWidgetItem* row)
{
    if (!row)
        return nullptr;
    // The cast is unchecked and relies on the tree holding only QTTreeWidgetItem rows.
    auto* tree = static_cast<QTTreeWidgetItem*>(row);
    // A row without a parent is a heading. Each of the three known headings gets an add and a
    // remove-all entry; another top-level row gets no menu.
    if (!row->parent()) {
        const char* first = nullptr;
        const char* second = nullptr;
        void (QVLMobileFriends::*firstSlot)() = nullptr;
        void (QVLMobileFriends::*secondSlot)() = nullptr;
        if (friendsTree.isHeadFriends(tree)) {
            first = "Add a New Friend ";
            firstSlot = &QVLMobileFriends::addNewFriend;
            second = "Remove all Friends";
            secondSlot = &QVLMobileFriends::removeAllFriends;
        } else if (friendsTree.isHeadBlocked(tree)) {
            first = "Add a New Blocked Player ";
            firstSlot = &QVLMobileFriends::addNewBlocked;
            second = "Remove all Blocked Players";
            secondSlot = &QVLMobileFriends::removeAllBlocked;
        } else if (friendsTree.isHeadIgnored(tree)) {
            first = "Ignore a new Player ";
            firstSlot = &QVLMobileFriends::addNewIgnored;
            second = "Remove all Ignored Players";
            secondSlot = &QVLMobileFriends::removeAllIgnored;
        } else {
            return nullptr;
        }
        auto* menu = new QMenu;
        connect(menu->addAction(tr(first)), &QAction::triggered, this, firstSlot);
        connect(menu->addAction(tr(second)), &QAction::triggered, this, secondSlot);
        return menu;
    }
    if (isGroupRow(row))
        return nullptr;
    const PlayerItem* player = tree->player;
    if (!player)
        return nullptr;

    // Without a connection the rights count as zero: where-is is shown disabled and the broadcast
    // entries are left out.
    const uint32_t permits = comm ? comm->Get_Permissions() : 0;
    auto* menu = new QMenu;
    // Returns the action so that a caller can go on to change it, as the where-is entry does with
    // setEnabled.
    auto add = [&](const QString& text, void (QVLMobileFriends::*slot)()) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The where-is right alone (0x80) is not enough here: the whole word must exceed 254.
    add(tr("Where is this friend"), &QVLMobileFriends::whereIsFriend)->setEnabled(permits > 254);
    add(tr("&Remove Friend"), &QVLMobileFriends::removeFromFriends);
    // The label uses the same test as toggleBlockFriend, so the text and the request agree as long
    // as the state does not change while the menu is open.
    add(friendsTree.isBlocked(player->userid) ? tr("Unblock Friend") : tr("Block Friend"),
        &QVLMobileFriends::toggleBlockFriend);
    add(friendsTree.isIgnored(player->userid) ? tr("Unignore Friend") : tr("Ignore Friend"),
        &QVLMobileFriends::toggleIgnoreFriend);
    add(tr("Talk to a Friend"), &QVLMobileFriends::talkToFriend);
    add(tr("Add a New Friend "), &QVLMobileFriends::addNewFriend);
    if (chatTracker.currentlyChatting())
        add(tr("Add To Chat"), &QVLMobileFriends::addPlayerToChat);
    add(tr("Delete Group..."), &QVLMobileFriends::removeGroup);
    if (permits & kFriendsBroadcastRight) {
        menu->addSeparator();
        add(tr("Broadcast to All Friends"), &QVLMobileFriends::broadcastToAllFriends);
    }
    if (permits & kSiteBroadcastRight) {
        add(tr("Broadcast to a Group"), &QVLMobileFriends::broadcastToGroup);
        add(tr("Broadcast to all"), &QVLMobileFriends::broadcastToEveryone);
    }
    return menu;
}

// The row comes from the tree's current item; pos only decides where the menu appears.
void QVLMobileFriends::doPopupMenu(const QPoint& pos)
{
    if (!loggedIn)
        return;
    QTreeWidgetItem* row = friendsTree.currentItem();
    // A group row asks for the group to remove at once, with that group chosen.
    if (isGroupRow(row)) {
        removeGroup();
        return;
    }
    QMenu* menu = buildPopupMenu(row);
    if (!menu)
        return;
    // The menu has no parent, so it must be deleted here. The guard turns null if the menu is
    // destroyed during exec(), and deleting null does nothing. No window member is used after
    // exec(), since a chosen action may have closed the window.
    QPointer<QMenu> guard(menu);
    menu->exec(friendsTree.mapToGlobal(pos));
    delete guard;
}
