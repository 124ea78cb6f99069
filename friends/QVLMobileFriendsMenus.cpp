// The friends window's menu bar, its option handlers and the routines that bring menus, buttons
// and the chat font sample in line with the option words.
#include "QVLMobileFriends.h"

#include "ChatFontTables.h"
#include "QVL_FriendsComm.h"

#include <QFontDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

namespace
{

// Masks for two separate words: these three test comm's permissions, the next group tests
// systemOptions. The same value can therefore appear in both with no link, as 0x100 does in
// kFriendsBroadcastRight and kBoldPlayerList. Option changes from a menu entry or a settings
// button meet in handleOptions, which sends the bit and updates systemOptions; updateMenus runs
// the other way and sets entries and buttons from the stored words.
constexpr uint32_t kWhereIsRight = 0x80;
constexpr uint32_t kFriendsBroadcastRight = 0x100;
constexpr uint32_t kSiteBroadcastRight = 0x8000000;

// Bits of systemOptions. The two "No" bits are stored inverted: a clear bit means the option is
// on, so their table rows carry checkedWhenSet = false.
constexpr uint32_t kShowOnlyOnline = 0x10000;
constexpr uint32_t kNoSoundNewChat = 0x20000;
constexpr uint32_t kNoAnnounceFriendOnline = 0x80000;
constexpr uint32_t kBlockAllBroadcasts = 0x40000;
constexpr uint32_t kOnlineToFriendsOnly = 0x8000;
constexpr uint32_t kBoldPlayerList = 0x100;

// Top two bits of fontKey. The six bits below them (24 to 29) hold the font name row, so
// 0xC3000000 reads as bold, italic, row 3.
constexpr uint32_t kFontKeyBold = 0x80000000u;
constexpr uint32_t kFontKeyItalic = 0x40000000u;

// A system option as the Options entries and the group-2 buttons show it: checked when the bit is
// set (or clear, for the two "no ..." bits).
struct SystemOptionEntry {
    // A pointer to member rather than an action, so the constant table stays valid while
    // GenerateMenus replaces the actions. It is resolved with this->* at each use and may then
    // yield null. The members named in these tables must be accessible from outside the class.
    QPointer<QAction> QVLMobileFriends::*action;
    uint32_t bit;
    bool checkedWhenSet;
};

// In the order handleOptions compares them.
const SystemOptionEntry kOptionEntries[] = {
    {&QVLMobileFriends::onlineToFriendsOnlyAction, kOnlineToFriendsOnly, true},
    {&QVLMobileFriends::announceFriendOnlineAction, kNoAnnounceFriendOnline, false},
    {&QVLMobileFriends::blockAllBroadcastsAction, kBlockAllBroadcasts, true},
    {&QVLMobileFriends::showOnlyOnlineAction, kShowOnlyOnline, true},
    {&QVLMobileFriends::soundForChatsAction, kNoSoundNewChat, false},
    {&QVLMobileFriends::boldPlayerListAction, kBoldPlayerList, true},
};

// Group-2 buttons by saved value, with the entry each one triggers.
struct SiteOptionButton {
    QVLOptionsButton QVLMobileFriends::*button;
    QPointer<QAction> QVLMobileFriends::*action;
    uint32_t bit;
    bool checkedWhenSet;
};

// There is no row for kBoldPlayerList, so updateMenus sets that entry on its own and the connect
// loop in GenerateMenus does not reach it.
const SiteOptionButton kSiteButtons[] = {
    {&QVLMobileFriends::showOnlyOnlineButton, &QVLMobileFriends::showOnlyOnlineAction, kShowOnlyOnline, true},
    {&QVLMobileFriends::soundForChatsButton, &QVLMobileFriends::soundForChatsAction, kNoSoundNewChat, false},
    {&QVLMobileFriends::announceFriendOnlineButton, &QVLMobileFriends::announceFriendOnlineAction,
     kNoAnnounceFriendOnline, false},
    {&QVLMobileFriends::blockAllBroadcastsButton, &QVLMobileFriends::blockAllBroadcastsAction, kBlockAllBroadcasts,
     true},
    {&QVLMobileFriends::onlineToFriendsOnlyButton, &QVLMobileFriends::onlineToFriendsOnlyAction, kOnlineToFriendsOnly,
     true},
};

// Status entries and buttons by online status.
struct StatusEntry {
    QPointer<QAction> QVLMobileFriends::*action;
    QVLOptionsButton QVLMobileFriends::*button;
    // Compared with the online status in updateMenus and with a group-1 button's saved value in
    // handleSlotStatus.
    int status;
    // Source text for tr(), which is applied when the menu is built. The four texts must stay
    // distinct after translation, because handleStatus tells the entries apart by text.
    const char* text;
};

const StatusEntry kStatusEntries[] = {
    {&QVLMobileFriends::statusOnlineAction, &QVLMobileFriends::statusOnlineButton, CS_ONLINE, "Online"},
    {&QVLMobileFriends::statusBusyAction, &QVLMobileFriends::statusBusyButton, CS_BUSY, "Busy"},
    {&QVLMobileFriends::statusDndAction, &QVLMobileFriends::statusDndButton, CS_DND, "Do Not Disturb"},
    {&QVLMobileFriends::statusAppearOfflineAction, &QVLMobileFriends::statusAppearOfflineButton, CS_APPEAR_OFFLINE,
     "Appear Offline"},
};

// Turns a stored bit into a check mark. With kNoSoundNewChat clear and whenSet false, the test is
// false == false, so the sound option shows as checked.
bool optionShown(uint32_t word, uint32_t bit, bool whenSet)
{
    return ((word & bit) != 0) == whenSet;
}

} // namespace

// Deleting a QMenu also deletes the actions it created through addAction(text), which sets the
// QPointer members to null. The null checks on actions throughout this code rely on that. The list
// is emptied straight after the loop because its pointers are dangling by then.
void QVLMobileFriends::clearMenus()
{
    for (QMenu* m : menus)
        delete m;
    menus.clear();
    menuBar()->clear();
}

// Rebuilds the whole bar. Permissions are read once here, so a change in broadcast rights shows
// only after another call. The settings buttons must already have their texts, and updateMenus has
// to follow to bring all check marks and enabled states in line.
void QVLMobileFriends::GenerateMenus()
{
    clearMenus();
    QFont f = menuBar()->font();
    f.setPointSize(pointSize > 0 ? pointSize : 1);
    f.setFamily(QStringLiteral("Helvetica"));
    menuBar()->setFont(f);
    menuBar()->setStyleSheet(QStringLiteral("font-size:%1pt;").arg(pointSize));
    // Without a comm object no right is assumed, so the broadcast entries are left out.
    const uint32_t permits = comm ? comm->Get_Permissions() : 0;

    auto* friendsMenu = new QMenu(tr("&Friends"), menuBar());
    whereIsAction = friendsMenu->addAction(tr("Where is this friend"));
    whereIsAction->setEnabled(false);
    removeFriendAction = friendsMenu->addAction(tr("&Remove Friend"));
    removeFriendAction->setShortcut(QKeySequence(tr("Ctrl+R")));
    removeFriendAction->setEnabled(false);
    talkToFriendAction = friendsMenu->addAction(tr("Talk to a friend"));
    talkToFriendAction->setShortcut(QKeySequence(tr("Ctrl+T")));
    addFriendAction = friendsMenu->addAction(tr("Add a New Friend "));
    addFriendAction->setShortcut(QKeySequence(tr("Ctrl+A")));
    deleteGroupAction = friendsMenu->addAction(tr("Delete Group..."));
    // When the right is missing, the action member stays null after clearMenus, and the connect
    // step below tests for that.
    if (permits & kFriendsBroadcastRight) {
        friendsMenu->addSeparator();
        broadcastAllFriendsAction = friendsMenu->addAction(tr("Broadcast to All Friends"));
    }
    // Independent of the friends right: with only 0x8000000 set, the group and everyone entries
    // appear but "Broadcast to All Friends" does not.
    if (permits & kSiteBroadcastRight) {
        broadcastGroupAction = friendsMenu->addAction(tr("Broadcast to a Group"));
        broadcastEveryoneAction = friendsMenu->addAction(tr("Broadcast to all"));
    }
    friendsMenu->addSeparator();
    friendsMenu->addSeparator();
    logoutAction = friendsMenu->addAction(tr("Log&out"));
    loginAction = friendsMenu->addAction(tr("&Login"));
    friendsMenu->addSeparator();
    exitAction = friendsMenu->addAction(tr("E&xit"));
    exitAction->setShortcut(QKeySequence(tr("Ctrl+Q")));

    auto* statusMenu = new QMenu(tr("Status"), menuBar());
    for (const StatusEntry& s : kStatusEntries) {
        QPointer<QAction>& a = this->*s.action;
        a = statusMenu->addAction(tr(s.text));
        a->setCheckable(true);
    }

    // The Options entries copy the texts of the settings page's buttons.
    auto* optionsMenu = new QMenu(tr("Options"), menuBar());
    // These texts also act as keys: handleOptions finds the option by comparing them, and with two
    // equal labels the first row of kOptionEntries would win.
    showOnlyOnlineAction = optionsMenu->addAction(showOnlyOnlineButton.text());
    soundForChatsAction = optionsMenu->addAction(soundForChatsButton.text());
    announceFriendOnlineAction = optionsMenu->addAction(announceFriendOnlineButton.text());
    blockAllBroadcastsAction = optionsMenu->addAction(blockAllBroadcastsButton.text());
    onlineToFriendsOnlyAction = optionsMenu->addAction(onlineToFriendsOnlyButton.text());
    for (QAction* a : {showOnlyOnlineAction.data(), soundForChatsAction.data(), announceFriendOnlineAction.data(),
                       blockAllBroadcastsAction.data(), onlineToFriendsOnlyAction.data()})
        a->setCheckable(true);
    // This entry and onlineToFriendsOnlyAction start disabled; updateMenus enables them when the
    // user holds kWhereIsRight.
    announceFriendOnlineAction->setEnabled(false);
    blockAllBroadcastsAction->setChecked(systemOptions & kBlockAllBroadcasts);
    onlineToFriendsOnlyAction->setEnabled(false);
    onlineToFriendsOnlyAction->setChecked(systemOptions & kOnlineToFriendsOnly);

    auto* helpMenu = new QMenu(tr("Help"), menuBar());
    aboutAction = helpMenu->addAction(tr("About QuorvelGames"));

    menus = {friendsMenu, statusMenu, optionsMenu, helpMenu};
    for (QMenu* m : menus)
        menuBar()->addMenu(m);

    // The actions are new on every rebuild and the old connections went with the old actions, so
    // no slot gets connected twice.
    connect(whereIsAction, &QAction::triggered, this, &QVLMobileFriends::whereIsFriend);
    connect(removeFriendAction, &QAction::triggered, this, &QVLMobileFriends::removeFromFriends);
    connect(talkToFriendAction, &QAction::triggered, this, &QVLMobileFriends::talkToFriend);
    connect(addFriendAction, &QAction::triggered, this, &QVLMobileFriends::addNewFriend);
    connect(deleteGroupAction, &QAction::triggered, this, &QVLMobileFriends::removeGroup);
    if (broadcastAllFriendsAction)
        connect(broadcastAllFriendsAction, &QAction::triggered, this, &QVLMobileFriends::broadcastToAllFriends);
    if (broadcastGroupAction)
        connect(broadcastGroupAction, &QAction::triggered, this, &QVLMobileFriends::broadcastToGroup);
    if (broadcastEveryoneAction)
        connect(broadcastEveryoneAction, &QAction::triggered, this, &QVLMobileFriends::broadcastToEveryone);
    connect(logoutAction, &QAction::triggered, this, &QVLMobileFriends::logout);
    connect(loginAction, &QAction::triggered, this, &QVLMobileFriends::relogin);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    for (const StatusEntry& s : kStatusEntries)
        connect(this->*s.action, &QAction::triggered, this, &QVLMobileFriends::handleStatus);
    for (const SiteOptionButton& o : kSiteButtons)
        connect(this->*o.action, &QAction::triggered, this, &QVLMobileFriends::handleOptions);
}

// Reached from a menu click or from handleSlotStatus emitting the entry's signal. In both cases
// sender() is the QAction; a direct call has no such sender and returns at once.
void QVLMobileFriends::handleStatus()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    const QString t = entry->text();
    // Makes the entries behave as an exclusive group. A click on the entry already checked has
    // just unchecked it, and this loop checks it again. setChecked does not emit triggered, so the
    // slot is not re-entered.
    for (const StatusEntry& s : kStatusEntries) {
        if (QAction* a = this->*s.action)
            a->setChecked(a->text() == t);
    }
    // Appear Offline is the fallback, which is why the chain below has no branch for it.
    ushort status = CS_APPEAR_OFFLINE;
    if (statusOnlineAction && t == statusOnlineAction->text())
        status = CS_ONLINE;
    else if (statusBusyAction && t == statusBusyAction->text())
        status = CS_BUSY;
    else if (statusDndAction && t == statusDndAction->text())
        status = CS_DND;
    if (friendsComm)
        friendsComm->Snd_SetMyStatus(status);
}

// Finds the option by the sender's text, sends the changed bit, then updates the local word and
// applies it through Rcv_SystemOptions. Without comm the change is still made locally.
void QVLMobileFriends::handleOptions()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry)
        return;
    const QString t = entry->text();
    // Qt toggles a checkable action before it emits triggered, so this is already the new state.
    const bool c = entry->isChecked();
    for (const SystemOptionEntry& o : kOptionEntries) {
        QAction* a = this->*o.action;
        if (!a || a->text() != t)
            continue;
        // Translates the check mark back to the stored bit. Unchecking the sound entry gives c =
        // false with checkedWhenSet = false, so value is 0x20000; checking it gives 0.
        const uint32_t value = (o.checkedWhenSet ? c : !c) ? o.bit : 0;
        if (comm)
            comm->Snd_SystemOptions(o.bit, value);
        // Replaces just this bit and keeps the others. Rcv_SystemOptions then gets the bit as its
        // mask along with the whole new word.
        systemOptions = (systemOptions & ~o.bit) | value;
        Rcv_SystemOptions(o.bit, systemOptions);
        return;
    }
}

// Common slot for the settings buttons, split by group number. Groups 1 and 2 pass through the
// matching menu action, so the sending code exists once; groups 3 to 5 rebuild their part of
// chatOptions and save it.
void QVLMobileFriends::handleSlotStatus()
{
    auto* b = qobject_cast<QVLOptionsButton*>(sender());
    if (!b)
        return;
    // Stays ahead of the switch, whose branches read the buttons' selected states.
    b->handleReleased();
    switch (b->groupNumber()) {
    case 1:
        for (const StatusEntry& s : kStatusEntries) {
            if (b->savedValue() == s.status) {
                // The menu entry carries the effect; without the menu bar nothing more happens.
                if (QAction* a = this->*s.action)
                    emit a->triggered(false);
            }
        }
        return;
    case 2: {
        // Indexed by the button's saved value, so the order is fixed: 0 is showOnlyOnlineAction
        // and 5 is boldPlayerListAction. Values outside the array are rejected below.
        static QPointer<QAction> QVLMobileFriends::*const byValue[] = {
            &QVLMobileFriends::showOnlyOnlineAction,       &QVLMobileFriends::soundForChatsAction,
            &QVLMobileFriends::announceFriendOnlineAction, &QVLMobileFriends::blockAllBroadcastsAction,
            &QVLMobileFriends::onlineToFriendsOnlyAction,  &QVLMobileFriends::boldPlayerListAction,
        };
        const int v = b->savedValue();
        if (v < 0 || v >= int(sizeof byValue / sizeof byValue[0]))
            return;
        if (QAction* a = this->*byValue[v]) {
            // The check mark must be set before the signal, since handleOptions reads the new
            // state from the action.
            a->setChecked(b->isSelected());
            emit a->triggered(a->isChecked());
        }
        return;
    }
    case 3:
        // Clears the four bits of this group and rebuilds them from the buttons. The other bits
        // survive, including the font size row in the low four: 0x153 with only emoticons selected
        // becomes 0x113.
        chatOptions &= uint16_t(~0xF0u);
        if (emoticonsButton.isSelected())
            chatOptions |= 0x10;
        if (clickableUrlsButton.isSelected())
            chatOptions |= 0x40;
        if (exitsEntriesButton.isSelected())
            chatOptions |= 0x20;
        if (exitsEntriesTableButton.isSelected())
            chatOptions |= 0x80;
        break;
    case 4:
        // Timestamps off has no bit of its own; it is the state with both 0x100 and 0x200 clear.
        chatOptions &= uint16_t(~0x300u);
        if (timestampDateTimeButton.isSelected())
            chatOptions |= 0x100;
        if (timestampTimeOnlyButton.isSelected())
            chatOptions |= 0x200;
        break;
    case 5:
        chatOptions &= uint16_t(~0xC00u);
        if (playerColorsButton.isSelected())
            chatOptions |= 0x400;
        if (playerFontsButton.isSelected())
            chatOptions |= 0x800;
        break;
    default:
        // An unknown group leaves before the save, so nothing is sent.
        return;
    }
    saveChatOptions();
}

// Brings the display in line with permissions, login state, systemOptions and chatOptions. It
// sends nothing itself: setChecked on an action emits toggled but not triggered, so handleOptions
// and handleStatus do not run.
void QVLMobileFriends::updateMenus()
{
    const uint32_t permits = comm ? comm->Get_Permissions() : 0;
    const bool w = (permits & kWhereIsRight) != 0;
    const int s = comm ? int(comm->Get_MyOnlineStatus()) : 0;
    // True only for a row nested under another one. A top-level row or an empty selection disables
    // the entries that act on a single friend.
    const bool playerRow = friendsTree.currentItem() && friendsTree.currentItem()->parent();

    if (removeFriendAction)
        removeFriendAction->setEnabled(playerRow);
    if (loginAction)
        loginAction->setEnabled(!loggedIn);
    if (logoutAction)
        logoutAction->setEnabled(loggedIn);
    if (whereIsAction)
        whereIsAction->setEnabled(w && playerRow);
    if (announceFriendOnlineAction)
        announceFriendOnlineAction->setEnabled(w);
    if (onlineToFriendsOnlyAction)
        onlineToFriendsOnlyAction->setEnabled(w);

    updateMenuButtons();

    for (const SiteOptionButton& o : kSiteButtons) {
        const bool on = optionShown(systemOptions, o.bit, o.checkedWhenSet);
        if (QAction* a = this->*o.action)
            a->setChecked(on);
        (this->*o.button).setSelected(on, pointSize);
    }
    if (boldPlayerListAction)
        boldPlayerListAction->setChecked(systemOptions & kBoldPlayerList);
    // Status 0 (not yet known) shows as Appear Offline.
    const int shown = s == 0 ? int(CS_APPEAR_OFFLINE) : s;
    for (const StatusEntry& e : kStatusEntries) {
        if (QAction* a = this->*e.action)
            a->setChecked(shown == e.status);
    }
    // Exclusive group: select the one that applies after clearing the rest.
    for (const StatusEntry& e : kStatusEntries) {
        if (shown != e.status)
            (this->*e.button).setSelected(false, pointSize);
    }
    for (const StatusEntry& e : kStatusEntries) {
        if (shown == e.status)
            (this->*e.button).setSelected(true, pointSize);
    }
    announceFriendOnlineButton.setEnabled(w);
    onlineToFriendsOnlyButton.setEnabled(w);

    emoticonsButton.setSelected(chatOptions & 0x10, pointSize);
    clickableUrlsButton.setSelected(chatOptions & 0x40, pointSize);
    exitsEntriesButton.setSelected(chatOptions & 0x20, pointSize);
    exitsEntriesTableButton.setSelected(chatOptions & 0x80, pointSize);
    // The date-and-time bit wins if both are set, so 0x300 shows as date and time, 0x200 as time
    // only and 0 as off.
    const bool dateAndTime = chatOptions & 0x100;
    const bool timeOnly = !dateAndTime && (chatOptions & 0x200);
    timestampOffButton.setSelected(false, pointSize);
    timestampDateTimeButton.setSelected(false, pointSize);
    timestampTimeOnlyButton.setSelected(false, pointSize);
    if (dateAndTime)
        timestampDateTimeButton.setSelected(true, pointSize);
    else if (timeOnly)
        timestampTimeOnlyButton.setSelected(true, pointSize);
    else
        timestampOffButton.setSelected(true, pointSize);
    playerColorsButton.setSelected(chatOptions & 0x400, pointSize);
    playerFontsButton.setSelected(chatOptions & 0x800, pointSize);

    setSampleFont();
}

// The logged-in branch leaves buttonsBox and chatBox as they are; the logged-out branch also hides
// the former and shows the latter.
void QVLMobileFriends::updateMenuButtons()
{
    if (loggedIn) {
        setPartVisible(loginButton, false);
        setPartVisible(logoutButton, true);
        setPartVisible(seeChatsButton, true);
        setPartVisible(settingsButton, true);
        setPartVisible(editFriendsButton, true);
        return;
    }
    setPartVisible(loginButton, true);
    setPartVisible(logoutButton, false);
    setPartVisible(seeChatsButton, false);
    setPartVisible(settingsButton, false);
    setPartVisible(editFriendsButton, false);
    setPartVisible(buttonsBox, false);
    setPartVisible(chatBox, true);
}

// Builds the sample from fontKey (style and name), the low four bits of chatOptions (size) and
// getSampleTextColor, and moves the list selections to match. A missing list or a row beyond its
// end leaves that selection alone.
void QVLMobileFriends::setSampleFont()
{
    QFont f = sampleLabel.font();
    // The font is copied from the label and may still be bold or italic from the previous call, so
    // both are reset first.
    f.setWeight(50);
    f.setStyle(QFont::StyleNormal);
    // Bold adds 2 and italic 1, so the style list must be ordered plain, italic, bold, bold
    // italic.
    int styleRow = 0;
    if (fontKey & kFontKeyBold) {
        f.setWeight(75);
        styleRow = 2;
    }
    if (fontKey & kFontKeyItalic) {
        f.setStyle(QFont::StyleItalic);
        styleRow += 1;
    }
    if (fontStyleList && styleRow < fontStyleList->count())
        fontStyleList->setCurrentRow(styleRow);
    // Bits 24 to 29, giving rows 0 to 63. The mask drops the bold and italic bits above them:
    // 0x85000000 gives row 5.
    const int nameRow = int((fontKey >> 24) & 63);
    if (fontNameList && nameRow < fontNameList->count()) {
        fontNameList->setCurrentRow(nameRow);
        f.setFamily(fontNameList->item(nameRow)->text());
    }
    const int sizeRow = chatOptions & 15;
    if (fontSizeList && sizeRow < fontSizeList->count())
        f.setPointSize(fontSizeList->item(sizeRow)->text().toInt());
    sampleLabel.setFont(f);
    // The '#' is supplied here, so the colour text must come without one.
    sampleLabel.setStyleSheet(QStringLiteral("color:#%1;").arg(getSampleTextColor()));
}

void QVLMobileFriends::handleChatOptions()
{
    // The font picker is shown, but what it returns changes nothing.
    bool ok = false;
    QFontDialog::getFont(&ok, QFont(QStringLiteral("Helvetica [Cronyx]"), 10), this, QString());
}

// Sends the complete key and word, not just the changed bits, so both members must be up to date
// before the call. Without comm nothing is sent.
void QVLMobileFriends::saveChatOptions()
{
    if (comm)
        comm->Snd_SetChatOptions(fontKey, chatOptions);
}

void QVLMobileFriends::updateSortItems()
{
    // Also true when there is no autoSortAction, so the two direction entries are then enabled.
    const bool manual = !(autoSortAction && autoSortAction->isChecked());
    if (sortAscendingAction)
        sortAscendingAction->setEnabled(manual);
    if (sortDescendingAction)
        sortDescendingAction->setEnabled(manual);
}

// Runs the base class handling first, then selects the size and name rows from the received
// values.
void QVLMobileFriends::Rcv_SetChatOptions(uint32_t newFontKey, uint16_t newChatOptions)
{
    QT_ClientWindow::Rcv_SetChatOptions(newFontKey, newChatOptions);
    int sizeRow = newChatOptions & 15;
    int nameRow = int((newFontKey >> 24) & 0x3F);
    if (fontSizeList) {
        // A row beyond the list falls back to the first one, unlike in setSampleFont: 0x1C gives
        // row 12, which becomes 0 in a list of eight sizes.
        if (sizeRow >= fontSizeList->count())
            sizeRow = 0;
        fontSizeList->setCurrentRow(sizeRow);
    }
    if (fontNameList) {
        if (nameRow >= fontNameList->count())
            nameRow = 0;
        fontNameList->setCurrentRow(nameRow);
    }
}
