// The lobby window's desktop widget form: a friends page and a settings page, the menu bar, the
// friends tree's context menu, the choice dialog for one friend and the small prompts. The
// running client shows the QML pages instead; only the prompts are reached from there.
#include "QVLMobileLobby.h"

#include "ChatFontTables.h"
#include "ChatOptionBits.h"
#include "QVLPrompter.h"
#include "QVL_LobbyComm.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ChatOptionBits;

namespace
{

// Bits of getMyPermits(). The first one also governs the "Announce Friend Online" and "Online to
// Friends Only" options in updateMenus.
constexpr uint kPermitWhereIs = 0x80;
constexpr uint kPermitBroadcastFriends = 0x100;
constexpr uint kPermitBroadcastGroups = 0x8000000;

// The system option bit of each site option, in box and menu order.
constexpr uint kSiteOptionMask[6] = {0x10000, 0x20000, 0x80000, 0x40000, 0x8000, 0x100};
// Whether an option shows checked when its bit is set (true) or clear (false).
constexpr bool kSiteOptionOnWhenSet[6] = {true, false, false, true, true, true};

// Rows are told apart by shape alone: a row without a parent is a heading, and below it a row with
// children is a group and one without is a player. A null item is neither, so callers need not
// test for it.
bool isPlayerRow(const QTreeWidgetItem* item)
{
    return item && item->parent() && item->childCount() == 0;
}

bool isGroupRow(const QTreeWidgetItem* item)
{
    return item && item->parent() && item->childCount() > 0;
}

} // namespace

// The divisor grows with the screen, so the size does not rise steadily: 800 gives 20, 1100 gives
// 27, 1101 gives 13, 1280 gives 16, 1400 gives 17, 1401 gives 11 and 1920 gives 16.
int QVLMobileLobby::pointSizeForWidth(int width)
{
    if (width >= 1401)
        return width / 120;
    if (width >= 1101)
        return width / 80;
    return width / 40;
}

QAction* QVLMobileLobby::findMenuAction(const QString& text) const
{
    for (QAction* top : menuBar()->actions()) {
        if (!top->menu())
            continue;
        // The search goes one level deep and compares the full text, mnemonic ampersand included:
        // the login entry is found as "&Login", not as "Login". The first match wins, and no match
        // gives null.
        for (QAction* a : top->menu()->actions())
            if (a->text() == text)
                return a;
    }
    return nullptr;
}

// ---- Layout ----

void QVLMobileLobby::setMainLayout()
{
    // The boxes and most of the controls are members of the lobby. The create functions below fill
    // the boxes, and this method places them on two pages: the friends page and the settings page.
    auto* central = new QWidget(this);
    // Has to be known before the create functions run, because they hand it to the buttons they
    // set up.
    pointSize = pointSizeForWidth(getScreenGeometry().width());
    pageStack = new QStackedWidget;
    friendsTree.setParent(this);
    chatTree.setParent(this);
    chatInput.setParent(this);
    chatBox.setParent(this);
    chatTitleLabel.setParent(this, 24);
    chatTitleLabel.Disable();
    chatTracker.setParent(this);

    createMenuGroupBox();
    // The status and entry boxes get their layouts here. createStatusLine and createEntryBox look
    // for an existing layout and reuse it.
    auto* statusGrid = new QGridLayout(&statusBox);
    statusGrid->addWidget(&chatTitleLabel, 0, 0);
    createMainBox();
    auto* entryGrid = new QGridLayout(&entryBox);
    entryGrid->setContentsMargins(0, 0, 0, 0);
    entryGrid->addWidget(&chatInput);

    auto* mainPage = new QWidget;
    auto* mainColumn = new QVBoxLayout(mainPage);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    for (QGroupBox* box : {&menuBox, &statusBox, &mainBox, &entryBox})
        mainColumn->addWidget(box);

    createReturnLabelBox();
    createOnlineStatusBox();
    createSiteOptionsBox();
    createFontOptionsBox();
    createChatOptionsBox();
    createTimestampOptionsBox();
    createCustomFontsAndColors();

    auto* settingsPage = new QWidget;
    settingsPage->setStyleSheet(QStringLiteral("background-color:white;"));
    auto* grid = new QGridLayout(settingsPage);
    // The last two numbers are the row and column span. Online status and site options share a
    // row, and the other boxes take the full width.
    grid->addWidget(&returnBox, 0, 0, 1, 2);
    grid->addWidget(&onlineStatusBox, 1, 0);
    grid->addWidget(&siteOptionsBox, 1, 1);
    grid->addWidget(&fontOptionsBox, 2, 0, 1, 2);
    grid->addWidget(&timestampBox, 3, 0, 1, 2);
    grid->addWidget(&chatOptionsBox, 4, 0, 1, 2);
    grid->addWidget(&customFontBox, 5, 0, 1, 2);
    auto* scroll = new QScrollArea;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumWidth(500);
    // Without this the settings page would keep its own size instead of following the width of the
    // scroll area.
    scroll->setWidgetResizable(true);
    scroll->setWidget(settingsPage);

    // The order of these two calls fixes the page numbers: 0 is the friends page used by
    // returnMain, 1 the settings page used by goSettings.
    pageStack->addWidget(mainPage);
    pageStack->addWidget(scroll);
    auto* centralColumn = new QVBoxLayout(central);
    centralColumn->addWidget(pageStack);
    pageStack->setCurrentIndex(0);
    setCentralWidget(central);
    // From here on resize events lay out the widgets. It is set after the pages are in place, so
    // an event that comes earlier does not size a half-built form.
    formBuilt = true;
    setWindowTitle(QStringLiteral("Quorvel Lobby"));
    resizeWindow();
}

// Works with or without a layout on the box. A widget holds one layout at a time, so a second one
// must not be installed.
void QVLMobileLobby::createStatusLine()
{
    if (!statusBox.layout())
        new QGridLayout(&statusBox);
    statusBox.layout()->addWidget(&chatTitleLabel);
}

// Follows the same pattern as createStatusLine: the layout is made if the box has none, and the
// margins are set either way.
void QVLMobileLobby::createEntryBox()
{
    if (!entryBox.layout())
        new QGridLayout(&entryBox);
    entryBox.layout()->setContentsMargins(0, 0, 0, 0);
    entryBox.layout()->addWidget(&chatInput);
}

void QVLMobileLobby::createMenuGroupBox()
{
    auto* row = new QHBoxLayout(&menuBox);
    row->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QVLPushButton*, QString>> buttons = {{&seeChatsButton, QStringLiteral("See Chats")},
                                                           {&editFriendsButton, QStringLiteral("Edit Friends")},
                                                           {&settingsButton, QStringLiteral("Settings")},
                                                           {&loginButton, QStringLiteral("Login")},
                                                           {&logoutButton, QStringLiteral("Logout")}};
    for (const auto& b : buttons) {
        // This setParent takes the caption and point size along with the parent, so it is the
        // button class's own and not the one from QWidget.
        b.first->setParent(b.second, this, pointSize);
        row->addWidget(b.first);
    }
    connect(&seeChatsButton, &QPushButton::released, this, &QVLMobileLobby::setOnlineFriends);
    connect(&loginButton, &QPushButton::released, this, &QVLMobileLobby::relogin);
    connect(&logoutButton, &QPushButton::released, this, &QVLMobileLobby::logout);
    connect(&settingsButton, &QPushButton::released, this, &QVLMobileLobby::goSettings);
}

void QVLMobileLobby::createMainBox()
{
    // The whole-number division comes first, so a width of 1049 gives 20 and then 30px. The text
    // is built once from the width at this moment, and resizeWindow does not rebuild it.
    const QString sheet = QStringLiteral("background-color:#eeeeee;font-size:%1px;height:2em;line-height:2em;"
                                         "border:3px outset #888888")
                              .arg((width() / 50) * 1.5);
    const QList<QPair<QVLPushButton*, QString>> buttons = {
        {&addFriendButton, QStringLiteral("Add a new Friend")},
        {&blockPlayerButton, QStringLiteral("Block a Player")},
        {&ignorePlayerButton, QStringLiteral("Ignore a Player")},
        {&removeFriendsButton, QStringLiteral("Remove all Friends")},
        {&removeBlockedButton, QStringLiteral("Remove all Blocked")},
        {&removeIgnoredButton, QStringLiteral("Remove all Ignored")}};
    auto* grid = new QGridLayout(&buttonsBox);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i].first->setParent(buttons[i].second, this, pointSize);
        buttons[i].first->setStyleSheet(sheet);
        // Fills column by column, three to a column: entry 1 (block) lands in row 1, column 0, and
        // entry 4 (remove all blocked) beside it in row 1, column 1. The order of the list above
        // therefore keeps the pairs side by side.
        grid->addWidget(buttons[i].first, i % 3, i / 3);
    }
    connect(&addFriendButton, &QPushButton::clicked, this, &QVLMobileLobby::addNewFriend);
    connect(&blockPlayerButton, &QPushButton::clicked, this, &QVLMobileLobby::addNewBlocked);
    connect(&ignorePlayerButton, &QPushButton::clicked, this, &QVLMobileLobby::addNewIgnored);
    connect(&removeFriendsButton, &QPushButton::clicked, this, &QVLMobileLobby::removeAllFriends);
    connect(&removeBlockedButton, &QPushButton::clicked, this, &QVLMobileLobby::removeAllBlocked);
    connect(&removeIgnoredButton, &QPushButton::clicked, this, &QVLMobileLobby::removeAllIgnored);
    auto* filler = new QWidget;
    filler->setStyleSheet(QStringLiteral("border-width:0px;"));
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(filler, 3, 0, 1, 2);
    // The style sheet on the next line selects by this name, which keeps its border and background
    // off the buttons inside the box.
    buttonsBox.setObjectName(QStringLiteral("ButtonsBox"));
    buttonsBox.setStyleSheet(QStringLiteral("#ButtonsBox{background-color:rgb(218,233,254);border:1px solid black;}"));
    chatBox.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chatBox.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* row = new QHBoxLayout(&mainBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(&friendsTree);
    row->addWidget(&chatTree);
    row->addWidget(&chatBox);
    row->addWidget(&buttonsBox);
    // The form starts with the friends tree and the chat box. toggleAddPlayersButton brings the
    // edit buttons in.
    buttonsBox.hide();
    chatTree.hide();
    // The unique flag keeps a repeated call from connecting twice, which would run the click
    // handler twice and so open and close a row in one click.
    connect(&friendsTree, &QTreeWidget::itemClicked, this, &QVLMobileLobby::friendsTreeClick, Qt::UniqueConnection);
    connect(&chatTree, &QTreeWidget::itemClicked, this, &QVLMobileLobby::chatTreeClick, Qt::UniqueConnection);
    // Qt emits customContextMenuRequested under this policy alone; with the default one
    // doPopupMenu would not be called.
    friendsTree.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&friendsTree, &QWidget::customContextMenuRequested, this, &QVLMobileLobby::doPopupMenu,
            Qt::UniqueConnection);
}

void QVLMobileLobby::createReturnLabelBox()
{
    returnLabel.setParent(this, pointSize);
    returnLabel.setText(QStringLiteral("<--  Return to Friends"), pointSize);
    returnLabel.setStyleSheet(QStringLiteral("border:none;"));
    QFont f = returnLabel.font();
    f.setPointSize(16);
    returnLabel.setFont(f);
    auto* row = new QHBoxLayout(&returnBox);
    row->addWidget(&returnLabel);
}

void QVLMobileLobby::createOnlineStatusBox()
{
    auto* column = new QVBoxLayout(&onlineStatusBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QPair<QVLOptionsButton*, QString>> buttons = {{&onlineButton, QStringLiteral("Online")},
                                                              {&busyButton, QStringLiteral("Busy")},
                                                              {&doNotDisturbButton, QStringLiteral("Do Not Disturb")},
                                                              {&appearOfflineButton, QStringLiteral("Appear Offline")}};
    for (int i = 0; i < buttons.size(); ++i) {
        // Group 1 carries the values 16 to 19, the same numbers updateMenus compares with the
        // online status. handleSlotStatus takes 16 off to find the menu entry.
        buttons[i].first->setUpButton(true, buttons[i].second, 1, 16 + i, this, 24);
        column->addWidget(buttons[i].first);
    }
    column->addStretch();
    QFont f = onlineStatusBox.font();
    f.setPointSize(48);
    onlineStatusBox.setFont(f);
}

void QVLMobileLobby::createSiteOptionsBox()
{
    siteOptionsBox.setWindowTitle(QStringLiteral("Site Options"));
    auto* column = new QVBoxLayout(&siteOptionsBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QPair<QVLOptionsButton*, QString>> buttons = {
        {&showOnlyOnlineButton, QStringLiteral("Show Only Online")},
        {&soundForChatButton, QStringLiteral("Sound for New Chat")},
        {&announceOnlineButton, QStringLiteral("Announce Friend Online")},
        {&blockBroadcastsButton, QStringLiteral("Block All Broadcasts")},
        {&onlineToFriendsButton, QStringLiteral("Online to Friends Only")}};
    for (int i = 0; i < buttons.size(); ++i) {
        // In group 2 the value is the position in optionActions and in the site option tables, so
        // the order of this list has to match both.
        buttons[i].first->setUpButton(false, buttons[i].second, 2, i, this, 24);
        column->addWidget(buttons[i].first);
    }
    // The sixth button is placed without a caption, group or value, unlike the five above.
    column->addWidget(&siteOption6Button);
    column->addStretch();
}

void QVLMobileLobby::createFontOptionsBox()
{
    fontSizeList = new QListWidget;
    fontNameList = new QListWidget;
    fontStyleList = new QListWidget;
    auto* pickColour = new QPushButton(QStringLiteral("PickColor"));
    sampleLabel.setText(QStringLiteral("AaBbYyZz01234567890"));
    for (int size : global_FontSizes)
        fontSizeList->addItem(QString::number(size));
    // The stored size is a position in the size list, not a number of points. A position beyond
    // the list selects nothing.
    const int sizeIndex = chatOptions & kSizeMask;
    if (sizeIndex < fontSizeList->count())
        fontSizeList->setCurrentRow(sizeIndex);
    fontNameList->addItems(global_FontNames);
    fontStyleList->addItems(global_FontStyles);
    fontSizeList->setFixedWidth(100);
    fontNameList->setFixedWidth(200);

    // The lists were created without a parent; adding them to this grid hands them to the box,
    // which then deletes them.
    auto* grid = new QGridLayout(&fontOptionsBox);
    grid->addWidget(new QLabel(QStringLiteral("Size:")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Font:")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Font style:")), 0, 2);
    grid->addWidget(fontSizeList, 1, 0);
    grid->addWidget(fontNameList, 1, 1);
    grid->addWidget(fontStyleList, 1, 2);
    grid->addWidget(pickColour, 2, 0);
    grid->addWidget(&sampleLabel, 2, 1, 1, 2);
    connect(pickColour, &QPushButton::released, this, &QVLMobileLobby::getColorChoiceDialog);
    // Each handler stores the number of the clicked row, so the order of the size, font and style
    // tables is part of the saved options. Reordering a table would change what existing settings
    // mean.
    connect(fontSizeList, &QListWidget::clicked, this, &QVLMobileLobby::setUserFontSize);
    connect(fontNameList, &QListWidget::clicked, this, &QVLMobileLobby::setUserFontName);
    connect(fontStyleList, &QListWidget::clicked, this, &QVLMobileLobby::setUserFontStyle);
}

void QVLMobileLobby::createChatOptionsBox()
{
    auto* grid = new QGridLayout(&chatOptionsBox);
    const QList<QPair<QVLOptionsButton*, QString>> buttons = {
        {&emoticonsButton, QStringLiteral("Emoticons")},
        {&urlsButton, QStringLiteral("Clickable URLs")},
        {&entriesButton, QStringLiteral("Exit and Entries")},
        {&tableEntriesButton, QStringLiteral("Table Exit and Entries")}};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i].first->setUpButton(false, buttons[i].second, 3, i, this, 24);
        // Two buttons to a row: button 3 goes to row 1, column 1.
        grid->addWidget(buttons[i].first, i / 2, i % 2);
    }
    chatOptionsBox.setStyleSheet(QStringLiteral("background-color:white"));
    chatOptionsBox.setTitle(QStringLiteral("Show in Chat"));
    QFont f = chatOptionsBox.font();
    f.setPointSize(14);
    chatOptionsBox.setFont(f);
}

void QVLMobileLobby::createTimestampOptionsBox()
{
    auto* row = new QHBoxLayout(&timestampBox);
    const QList<QPair<QVLOptionsButton*, QString>> buttons = {{&stampOffButton, QStringLiteral("OFF")},
                                                              {&stampDateTimeButton, QStringLiteral("Date and Time")},
                                                              {&stampTimeOnlyButton, QStringLiteral("Time Only")}};
    for (int i = 0; i < buttons.size(); ++i) {
        // The three buttons form group 4. handleSlotStatus does not use their values; it asks the
        // date and time buttons whether they are selected.
        buttons[i].first->setUpButton(true, buttons[i].second, 4, i, this, 24);
        row->addWidget(buttons[i].first);
    }
    timestampBox.setTitle(QStringLiteral("Timestamps"));
    QFont f = timestampBox.font();
    f.setPointSize(14);
    timestampBox.setFont(f);
}

void QVLMobileLobby::createCustomFontsAndColors()
{
    auto* row = new QHBoxLayout(&customFontBox);
    // Group 5 is the highest group number, and the loop in resizeWindow ends there. A new group
    // would need that loop extended.
    playerColoursButton.setUpButton(false, QStringLiteral("Player's Colors"), 5, 0, this, 24);
    playerFontsButton.setUpButton(false, QStringLiteral("Player's Fonts"), 5, 1, this, 24);
    row->addWidget(&playerColoursButton);
    row->addWidget(&playerFontsButton);
    customFontBox.setTitle(QStringLiteral("Custom Font and Colors"));
    QFont f = customFontBox.font();
    f.setPointSize(14);
    customFontBox.setFont(f);
}

// ---- Sizing ----

void QVLMobileLobby::resizeWindow()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pointSize = pointSizeForWidth(getScreenGeometry().width());
    // The widgets are sized from both the screen and the window. The window's rectangle starts at
    // 0,0, so its position on the screen plays no part.
    const QRect screenArea = getScreenGeometry();
    const QRect own(0, 0, width(), height());
    friendsTree.setSize(screenArea, own, pointSize);
    chatTree.setSize(screenArea, own, pointSize);
    chatInput.setSize(screenArea, own, pointSize);
    chatBox.setSize(screenArea, own, pointSize);
    chatTitleLabel.setSize(QSize(200, 25), own, pointSize);
    // Runs over the group numbers given to setUpButton. A group with no buttons gives an empty
    // list, and the window test skips buttons that sit in another window.
    for (quint16 group = 1; group <= 5; ++group)
        for (QVLOptionsButton* b : buttonList.value(group))
            if (b->window() == this)
                b->setSize(screenArea, own, pointSize);
}

void QVLMobileLobby::resizeEvent(QResizeEvent* e)
{
    // Only a built form has widgets to size; the QML-only run never builds it.
    if (formBuilt)
        resizeWindow();
    e->accept();
}

void QVLMobileLobby::moveEvent(QMoveEvent* e)
{
    e->accept();
}

// ---- Menus ----

void QVLMobileLobby::GenerateMenus()
{
    // The old entries go first, then the stored action pointers are set to the new ones.
    // updateMenus afterwards brings the enabled and checked states in line with the session.
    clearMenuBar();
    menuBar()->setStyleSheet(QStringLiteral("font-size:%1px;").arg(width() / 50));
    const uint permits = getMyPermits();

    QMenu* friends = menuBar()->addMenu(QStringLiteral("&Friends"));
    whereIsAction = friends->addAction(QStringLiteral("Where is this friend"), this, &QVLMobileLobby::whereIsFriend);
    // Starts disabled because no friend row need be current yet; updateMenus enables it once there
    // is one and the permit allows it.
    whereIsAction->setEnabled(false);
    removeFriendAction = friends->addAction(QStringLiteral("&Remove Friend"), this, &QVLMobileLobby::removeFromFriends,
                                            QKeySequence(QStringLiteral("Ctrl+R")));
    removeFriendAction->setEnabled(false);
    friends->addAction(QStringLiteral("Talk to a friend"), this, &QVLMobileLobby::talkToFriend,
                       QKeySequence(QStringLiteral("Ctrl+T")));
    friends->addAction(QStringLiteral("Add a New Friend "), this, &QVLMobileLobby::addNewFriend,
                       QKeySequence(QStringLiteral("Ctrl+A")));
    friends->addAction(QStringLiteral("Delete Group..."), this, &QVLMobileLobby::removeGroup);
    // The broadcast entries are left out, not greyed, when the permit is missing. Permits are read
    // once at the top, so a later change shows after the menus are built again.
    if (lobbyComm && (permits & kPermitBroadcastFriends)) {
        friends->addSeparator();
        friends->addAction(QStringLiteral("Broadcast to All Friends"), this, &QVLMobileLobby::broadcastToAllFriends);
    }
    if (lobbyComm && (permits & kPermitBroadcastGroups)) {
        friends->addAction(QStringLiteral("Broadcast to a Group"), this, &QVLMobileLobby::broadcastToGroup);
        friends->addAction(QStringLiteral("Broadcast to all"), this, &QVLMobileLobby::broadcastToEveryone);
    }
    friends->addSeparator();
    friends->addSeparator();
    logoutAction = friends->addAction(QStringLiteral("Log&out"), this, &QVLMobileLobby::logout);
    loginAction = friends->addAction(QStringLiteral("&Login"), this, &QVLMobileLobby::relogin);
    friends->addSeparator();
    friends->addAction(QStringLiteral("E&xit"), this, &QWidget::close, QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* status = menuBar()->addMenu(QStringLiteral("Status"));
    const QStringList statusTexts = {QStringLiteral("Online"), QStringLiteral("Busy"), QStringLiteral("Do Not Disturb"),
                                     QStringLiteral("Appear Offline")};
    for (int i = 0; i < 4; ++i) {
        // The position stands for the online status less 16: entry 0 is status 16 and entry 3 is
        // status 19. updateMenus and handleSlotStatus both count on this order.
        statusActions[i] = status->addAction(statusTexts[i], this, &QVLMobileLobby::handleStatus);
        statusActions[i]->setCheckable(true);
    }

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    const QVLOptionsButton* siteButtons[6] = {&showOnlyOnlineButton,  &soundForChatButton,    &announceOnlineButton,
                                              &blockBroadcastsButton, &onlineToFriendsButton, &siteOption6Button};
    for (int i = 0; i < 6; ++i) {
        // The caption is copied from the button at this moment. handleOptions later finds its
        // entry by comparing captions, so two entries sharing one text could not be told apart.
        optionActions[i] = options->addAction(siteButtons[i]->text(), this, &QVLMobileLobby::handleOptions);
        optionActions[i]->setCheckable(true);
    }
    // These two depend on a permit, and updateMenus enables them when it is there.
    optionActions[2]->setEnabled(false);
    optionActions[4]->setEnabled(false);
    // These are the same bits as entries 4 and 3 of kSiteOptionMask. updateMenus sets the check
    // marks of all six.
    optionActions[4]->setChecked(systemOptions & 0x8000);
    optionActions[3]->setChecked(systemOptions & 0x40000);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("About QuorvelGames"));

    QMenu* items = menuBar()->addMenu(QStringLiteral("&Items"));
    items->addSeparator();
    sortAscendingAction = items->addAction(QStringLiteral("Sort in &Ascending Order"));
    sortDescendingAction = items->addAction(QStringLiteral("Sort in &Descending Order"));
    autoSortAction =
        items->addAction(QStringLiteral("&Automatically Sort Items"), this, &QVLMobileLobby::updateSortItems);
    autoSortAction->setCheckable(true);
    items->addSeparator();
    items->addAction(QStringLiteral("&Find Items"), this, &QVLMobileLobby::findItems,
                     QKeySequence(QStringLiteral("Ctrl+F")));
}

void QVLMobileLobby::updateMenus()
{
    const uint permits = getMyPermits();
    // Without a connection the status is taken as 0, which the status loop below shows as "Appear
    // Offline".
    const int status = lobbyComm ? int(lobbyComm->Get_MyOnlineStatus()) : 0;
    if (loginAction)
        loginAction->setEnabled(!loggedIn);
    if (logoutAction)
        logoutAction->setEnabled(loggedIn);
    const QTreeWidgetItem* current = friendsTree.currentItem();
    // A row with a parent is enough here, so group rows count as well as players; headings do not.
    const bool friendRow = current && current->parent();
    if (whereIsAction)
        whereIsAction->setEnabled((permits & kPermitWhereIs) && friendRow);
    if (removeFriendAction)
        removeFriendAction->setEnabled(friendRow);
    const bool mayAnnounce = permits & kPermitWhereIs;
    // Positions 2 and 4 are the two options about announcing presence. Their buttons on the
    // settings page follow the same permit just below.
    for (int i : {2, 4}) {
        if (optionActions[i])
            optionActions[i]->setEnabled(mayAnnounce);
    }
    announceOnlineButton.setEnabled(mayAnnounce);
    onlineToFriendsButton.setEnabled(mayAnnounce);
    updateMenuButtons();

    QVLOptionsButton* siteButtons[6] = {&showOnlyOnlineButton,  &soundForChatButton,    &announceOnlineButton,
                                        &blockBroadcastsButton, &onlineToFriendsButton, &siteOption6Button};
    for (int i = 0; i < 6; ++i) {
        // With systemOptions at 0x30000, option 0 is checked because its bit is set, option 1 is
        // unchecked because its set bit means off, and option 2 is checked because its bit is
        // clear.
        const bool set = systemOptions & kSiteOptionMask[i];
        const bool on = kSiteOptionOnWhenSet[i] ? set : !set;
        if (optionActions[i])
            optionActions[i]->setChecked(on);
        siteButtons[i]->setSelected(on, 24);
    }
    QVLOptionsButton* statusButtons[4] = {&onlineButton, &busyButton, &doNotDisturbButton, &appearOfflineButton};
    for (int i = 0; i < 4; ++i) {
        // Status 17 marks entry 1. The last entry stands for both 19 and 0.
        const bool on = status == 16 + i || (i == 3 && status == 0);
        if (statusActions[i])
            statusActions[i]->setChecked(on);
        statusButtons[i]->setSelected(on, 24);
    }
    emoticonsButton.setSelected(chatOptions & kEmoticons, 24);
    urlsButton.setSelected(chatOptions & kClickableUrls, 24);
    entriesButton.setSelected(chatOptions & kLobbyEntries, 24);
    tableEntriesButton.setSelected(chatOptions & kTableEntries, 24);
    // If both time bits are set, date and time wins, so exactly one of the three stamp buttons is
    // selected.
    const bool dateTime = chatOptions & kDateTime;
    const bool timeOnly = (chatOptions & kTimeOnly) && !dateTime;
    stampOffButton.setSelected(!dateTime && !(chatOptions & kTimeOnly), 24);
    stampDateTimeButton.setSelected(dateTime, 24);
    stampTimeOnlyButton.setSelected(timeOnly, 24);
    playerColoursButton.setSelected(chatOptions & kPlayerColours, 24);
    playerFontsButton.setSelected(chatOptions & kPlayerFonts, 24);
    // Applies the "Show Only Online" bit to the tree as well, so that its rows agree with the
    // button just set.
    friendsTree.setupShowOnlineStatusForTree(systemOptions & 0x10000, false);
    setSampleFont();
}

void QVLMobileLobby::updateMenuButtons()
{
    if (loggedIn) {
        loginButton.hide();
        for (QWidget* w : {static_cast<QWidget*>(&seeChatsButton), static_cast<QWidget*>(&settingsButton),
                           static_cast<QWidget*>(&logoutButton), static_cast<QWidget*>(&editFriendsButton)})
            w->show();
        return;
    }
    logoutButton.hide();
    loginButton.show();
    seeChatsButton.hide();
    settingsButton.hide();
    editFriendsButton.hide();
    // After a logout the edit buttons go away and the chat box returns, since
    // toggleAddPlayersButton may have left them the other way round. The logged-in branch leaves
    // these two alone.
    buttonsBox.hide();
    chatBox.show();
}

void QVLMobileLobby::updateSortItems()
{
    // The two sort directions can be chosen just while automatic sorting is off. Before the menus
    // exist this is false, and nothing is touched.
    const bool manual = autoSortAction && !autoSortAction->isChecked();
    if (sortAscendingAction)
        sortAscendingAction->setEnabled(manual);
    if (sortDescendingAction)
        sortDescendingAction->setEnabled(manual);
}

void QVLMobileLobby::returnMain()
{
    // The page stack exists once setMainLayout has run; before that the call does nothing. The
    // same holds for goSettings.
    if (pageStack)
        pageStack->setCurrentIndex(0);
}

void QVLMobileLobby::goSettings()
{
    if (pageStack)
        pageStack->setCurrentIndex(1);
}

void QVLMobileLobby::returnToMain()
{
    friendsTree.show();
    chatTree.hide();
    returnMain();
}

bool QVLMobileLobby::currentlyChatting()
{
    return chatTracker.currentlyChatting();
}

void QVLMobileLobby::endChat(ChatIndexType key)
{
    chatTracker.endChat(key);
}

ChatIndexType QVLMobileLobby::getCurrentChatWindowIndex()
{
    return chatTracker.getCurrentChatWindowIndex();
}

// ---- Menu entries and option buttons ----

void QVLMobileLobby::handleStatus()
{
    // The chosen entry is known through sender(), so a direct call, with no action as its sender,
    // does nothing.
    const auto* triggered = qobject_cast<QAction*>(sender());
    if (!triggered)
        return;
    const QString text = triggered->text();
    // Makes the four checkable entries act as one choice. Picking the entry that is already
    // checked would untick it, and this loop checks it again.
    for (QAction* a : statusActions)
        if (a)
            a->setChecked(a->text() == text);
}

void QVLMobileLobby::handleOptions()
{
    const auto* triggered = qobject_cast<QAction*>(sender());
    if (!triggered)
        return;
    // The sixth entry has no text: an empty text finds it only after the others.
    for (int i : {4, 2, 3, 0, 1, 5}) {
        QAction* entry = optionActions[i];
        if (!entry || entry->text() != triggered->text())
            continue;
        const uint mask = kSiteOptionMask[i];
        const uint value = entry->isChecked() ? mask : 0;
        if (lobbyComm)
            lobbyComm->Snd_SystemOptions(mask, value);
        // Replaces the one bit of this option and keeps the others: with mask 0x10000 and value 0,
        // 0x30000 becomes 0x20000.
        systemOptions = (systemOptions & ~mask) | value;
        // The local change then goes through the same callback that takes system options, with the
        // local copy already updated.
        Rcv_SystemOptions(mask, value);
        return;
    }
}

void QVLMobileLobby::handleSlotStatus()
{
    auto* button = qobject_cast<QVLOptionsButton*>(sender());
    if (!button)
        return;
    // Comes before the reads below, so that isSelected gives the state after this release.
    button->handleReleased();
    const int value = button->savedValue();
    switch (button->groupNumber()) {
    case 1:
        // The range test protects the array, and the pointer test covers a form whose menus are
        // not built yet. Triggering the entry leads on to handleStatus.
        if (value >= 16 && value <= 19 && statusActions[value - 16])
            statusActions[value - 16]->trigger();
        return;
    case 2:
        if (value >= 0 && value <= 5 && optionActions[value]) {
            // trigger() toggles a checkable entry: set it to the opposite first.
            optionActions[value]->setChecked(!button->isSelected());
            optionActions[value]->trigger();
            // trigger() runs handleOptions before it returns, so systemOptions already holds the
            // new bit when the tree is refreshed.
            if (value == 0)
                friendsTree.setupShowOnlineStatusForTree(systemOptions & 0x10000, false);
        }
        return;
    case 3:
        // Bits 4 to 7 are cleared and then set again from the four buttons. The font size and
        // timestamp choices share this variable, so the other bits have to survive.
        chatOptions &= quint16(~0x00F0);
        if (emoticonsButton.isSelected())
            chatOptions |= kEmoticons;
        if (urlsButton.isSelected())
            chatOptions |= kClickableUrls;
        if (entriesButton.isSelected())
            chatOptions |= kLobbyEntries;
        if (tableEntriesButton.isSelected())
            chatOptions |= kTableEntries;
        break;
    case 4:
        // "OFF" has no bit of its own: it is the state with both bits cleared, so its button need
        // not be asked.
        chatOptions &= quint16(~(kDateTime | kTimeOnly));
        if (stampDateTimeButton.isSelected())
            chatOptions |= kDateTime;
        if (stampTimeOnlyButton.isSelected())
            chatOptions |= kTimeOnly;
        break;
    case 5:
        chatOptions &= quint16(~(kPlayerColours | kPlayerFonts));
        if (playerColoursButton.isSelected())
            chatOptions |= kPlayerColours;
        if (playerFontsButton.isSelected())
            chatOptions |= kPlayerFonts;
        break;
    default:
        return;
    }
    // Groups 3 to 5 get here because they changed chatOptions. Groups 1 and 2 have returned
    // already, as their work is done through the menu entries.
    sendFormChatOptions();
}

void QVLMobileLobby::sendFormChatOptions()
{
    saveChatOptions();
}

void QVLMobileLobby::handleChatOptions()
{
    // The chosen font is not used: chat fonts come from the font lists.
    bool ok = false;
    QFontDialog::getFont(&ok, QFont(QStringLiteral("Helvetica [Cronyx]"), 10), this);
}

void QVLMobileLobby::setUserFontSize(QModelIndex index)
{
    // The row goes into the size bits and the rest of chatOptions is kept. Masking the row stops a
    // large one from spilling into the other options.
    chatOptions = quint16((chatOptions & ~kSizeMask) | (quint16(index.row()) & kSizeMask));
    setSampleFont();
    sendFormChatOptions();
}

void QVLMobileLobby::setUserFontName(QModelIndex index)
{
    // The font takes six bits, 24 to 29, which allows 64 of them: row 5 is stored as 0x05000000.
    // Colour and style in the same key are kept.
    fontKey = (fontKey & ~0x3F000000u) | ((quint32(index.row()) & 63) << 24);
    setSampleFont();
    sendFormChatOptions();
}

void QVLMobileLobby::setUserFontStyle(QModelIndex index)
{
    // The row number itself is the style, moved to the top two bits: row 1 is italic, row 2 bold,
    // and row 3, stored as 0xC0000000, is both. setSampleFont works the row out again in the same
    // way.
    fontKey = (fontKey & ~(kItalic | kBold)) | ((quint32(index.row()) & 3) << 30);
    setSampleFont();
    sendFormChatOptions();
}

void QVLMobileLobby::getColorChoiceDialog()
{
    // Red is in the lowest byte of the key, then green, then blue, so 0x0000FF is pure red. This
    // is the reverse of the usual web order.
    const QColor start(fontKey & 0xFF, (fontKey >> 8) & 0xFF, (fontKey >> 16) & 0xFF);
    const QColor picked = QColorDialog::getColor(start, this, QString());
    // A cancelled colour dialog gives an invalid colour; the key is then left as it was and
    // nothing is saved.
    if (!picked.isValid())
        return;
    sampleLabel.setStyleSheet(QStringLiteral("color:") + picked.name() + QLatin1Char(';'));
    // The top byte holds font and style and is kept. Red 255, green 128 and blue 0 give 0x0080FF
    // in the lower three bytes.
    fontKey = (fontKey & 0xFF000000u) | quint32(picked.red()) | (quint32(picked.green()) << 8) |
              (quint32(picked.blue()) << 16);
    sendFormChatOptions();
}

void QVLMobileLobby::setSampleFont()
{
    QFont f = sampleLabel.font();
    const bool bold = fontKey & kBold;
    const bool italic = fontKey & kItalic;
    // These are Qt 5's weights for bold and normal.
    f.setWeight(bold ? 75 : 50);
    f.setItalic(italic);
    // Selecting a row in code does not emit clicked, the signal the font handlers are connected
    // to, so showing the stored style here does not save it again.
    if (fontStyleList)
        fontStyleList->setCurrentRow((bold ? 2 : 0) + (italic ? 1 : 0));
    const int face = int((fontKey >> 24) & 63);
    // A stored font beyond the end of the list keeps the label's present family and leaves the
    // selection alone.
    if (fontNameList && face < fontNameList->count()) {
        fontNameList->setCurrentRow(face);
        f.setFamily(fontNameList->item(face)->text());
    }
    const int size = chatOptions & kSizeMask;
    // The stored position is turned into points by reading the text of that list row.
    if (fontSizeList && size < fontSizeList->count())
        f.setPointSize(fontSizeList->item(size)->text().toInt());
    sampleLabel.setFont(f);
    sampleLabel.setStyleSheet(QStringLiteral("color:#") + getSampleTextColor() + QLatin1Char(';'));
}

// ---- The friends tree ----

void QVLMobileLobby::friendsTreeClick(QTreeWidgetItem* item)
{
    if (!loggedIn || !item)
        return;
    // Headings and groups just open or close on a click. The rest of the method is for players.
    if (!isPlayerRow(item)) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    // Set before the choice dialog can open, because that dialog and the actions behind it ask the
    // tree for its current player.
    friendsTree.setCurrentPlayerName(item->text(0));
    PlayerItem* player = friendsTree.FindPlayerName(item->text(0));
    // The index (0, 0) means no open chat. A player with a chat gets that chat shown at once, and
    // others get the choice dialog.
    const ChatIndexType open = player ? chatTracker.openChatExists(player) : ChatIndexType(0, 0);
    if (open != ChatIndexType(0, 0))
        chatTracker.showChat(open);
    else
        getUserChoiceDialog(item);
}

void QVLMobileLobby::chatTreeClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString text = item->text(0);
    // The nick can be null, and without a connection there is none; the test for one's own name is
    // then skipped.
    const char* myNick = lobbyComm ? lobbyComm->Get_MyNick() : nullptr;
    if (myNick && text == QString::fromLocal8Bit(myNick)) {
        showMessageToUser(ModalMessage, QStringLiteral("System"), QStringLiteral("You cannot chat with yourself."));
        return;
    }
    PlayerItem* player = chatTree.FindPlayerName(text);
    const ChatIndexType open = player ? chatTracker.openChatExists(player) : ChatIndexType(0, 0);
    if (open != ChatIndexType(0, 0))
        chatTracker.showChat(open);
    else
        getUserChoiceDialog(item);
}

void QVLMobileLobby::doPopupMenu(const QPoint& pos)
{
    if (!loggedIn)
        return;
    // The menu is about the tree's current row; pos serves just to place it on the screen.
    QTreeWidgetItem* current = friendsTree.currentItem();
    if (!current)
        return;
    // A group row gets no menu: the right click goes straight to the prompt for removing a group.
    if (isGroupRow(current)) {
        removeGroup();
        return;
    }
    const uint permits = getMyPermits();
    QMenu menu;
    if (isPlayerRow(current)) {
        const PlayerItem* player = friendsTree.FindPlayerName(current->text(0));
        // A row the tree cannot match to a player uses id 0 in the two lookups below, and the menu
        // still opens.
        const uint id = player ? player->userid : 0;
        menu.addAction(QStringLiteral("Where is this friend"), this, &QVLMobileLobby::whereIsFriend)
            ->setEnabled(permits > 254);
        menu.addAction(QStringLiteral("&Remove Friend"), this, &QVLMobileLobby::removeFromFriends);
        // The caption names what the entry would change to, so a blocked player is offered
        // "Unblock Friend". The ignore entry follows the same rule.
        menu.addAction(friendsTree.isBlocked(id) ? QStringLiteral("Unblock Friend") : QStringLiteral("Block Friend"),
                       this, &QVLMobileLobby::toggleBlockFriend);
        menu.addAction(friendsTree.isIgnored(id) ? QStringLiteral("Unignore Friend") : QStringLiteral("Ignore Friend"),
                       this, &QVLMobileLobby::toggleIgnoreFriend);
        menu.addAction(QStringLiteral("Talk to a Friend"), this, &QVLMobileLobby::talkToFriend);
        menu.addAction(QStringLiteral("Add a New Friend "), this, &QVLMobileLobby::addNewFriend);
        if (chatTracker.currentlyChatting())
            menu.addAction(QStringLiteral("Add To Chat"), this, &QVLMobileLobby::addPlayerToChat);
        menu.addAction(QStringLiteral("Delete Group..."), this, &QVLMobileLobby::removeGroup);
        if (lobbyComm && (permits & kPermitBroadcastFriends))
            menu.addAction(QStringLiteral("Broadcast to All Friends"), this, &QVLMobileLobby::broadcastToAllFriends);
        if (lobbyComm && (permits & kPermitBroadcastGroups)) {
            menu.addAction(QStringLiteral("Broadcast to a Group"), this, &QVLMobileLobby::broadcastToGroup);
            menu.addAction(QStringLiteral("Broadcast to all"), this, &QVLMobileLobby::broadcastToEveryone);
        }
    } else if (friendsTree.isHeadFriends(dynamic_cast<QTTreeWidgetItem*>(current))) {
        menu.addAction(QStringLiteral("Add a New Friend "), this, &QVLMobileLobby::addNewFriend);
        menu.addAction(QStringLiteral("Remove all Friends"), this, &QVLMobileLobby::removeAllFriends);
    } else if (friendsTree.isHeadBlocked(dynamic_cast<QTTreeWidgetItem*>(current))) {
        menu.addAction(QStringLiteral("Add a New Blocked Player "), this, &QVLMobileLobby::addNewBlocked);
        menu.addAction(QStringLiteral("Remove all Blocked Players"), this, &QVLMobileLobby::removeAllBlocked);
    } else if (friendsTree.isHeadIgnored(dynamic_cast<QTTreeWidgetItem*>(current))) {
        menu.addAction(QStringLiteral("Ignore a new Player "), this, &QVLMobileLobby::addNewIgnored);
        menu.addAction(QStringLiteral("Remove all Ignored Players"), this, &QVLMobileLobby::removeAllIgnored);
    } else {
        return;
    }
    QPointer<QVLMobileLobby> self(this);
    // Waits here until the menu closes, with the event loop running, so other events can be
    // handled in the meantime. The menu is a local object and ends with this method.
    menu.exec(friendsTree.mapToGlobal(pos));
    Q_UNUSED(self);
}

void QVLMobileLobby::getUserChoiceDialog(QTreeWidgetItem* item)
{
    // The dialog's choices come back through these four flags, so one left from an earlier dialog
    // would be taken as this one's answer.
    choiceWhereIs = choiceBlock = choiceIgnore = choiceRemove = false;
    const PlayerItem* current = friendsTree.getCurrentPlayerItem();
    if (!current || !item)
        return;
    // Id and status are copied out before the dialog runs. Events handled while it is open may
    // change the tree, so the player pointer must not be used afterwards.
    const uint playerId = current->userid;
    const bool isMe = playerId == getMyUserId();
    const int status = int(current->status);

    QPointer<QDialog> dialog = new QDialog(this);
    auto* row = new QHBoxLayout(dialog);
    auto addButton = [&](const QString& icon, void (QVLMobileLobby::*choice)()) {
        auto* b = new QToolButton(dialog);
        b->setIcon(QIcon(icon));
        b->setIconSize(QSize(48, 60));
        b->setFixedSize(64, 60);
        b->setAutoRaise(true);
        if (choice)
            connect(b, &QToolButton::clicked, this, choice);
        // Qt emits released before clicked, but accept() merely asks the dialog's loop to end. The
        // choice slot on clicked therefore still runs before exec() returns, and its flag is set
        // in time.
        connect(b, &QToolButton::released, dialog, &QDialog::accept);
        row->addWidget(b);
        return b;
    };
    // Status 16 is online and 17 is busy; in other states, and for this user's own row, no chat
    // button is offered. It has no slot, so it leaves all four flags false.
    if (!isMe && (status == 16 || status == 17))
        addButton(QStringLiteral(":/chat-48-icon.png"), nullptr);
    addButton(QStringLiteral(":/FAQ-48-icon.png"), &QVLMobileLobby::returnWhereIs);
    // The icon shows the action on offer, not the present state: a blocked player gets the unblock
    // picture.
    addButton(friendsTree.isBlocked(playerId) ? QStringLiteral(":/unblock-48-icon.png")
                                              : QStringLiteral(":/block-48-icon.png"),
              &QVLMobileLobby::returnBlockFriend);
    addButton(friendsTree.isIgnored(playerId) ? QStringLiteral(":/unignore-48-icon.png")
                                              : QStringLiteral(":/ignore-48-icon.png"),
              &QVLMobileLobby::returnIgnoreFriend);
    addButton(QStringLiteral(":/remove-48-icon.png"), &QVLMobileLobby::returnRemoveFriend);
    auto* close = new QToolButton(dialog);
    close->setIcon(QIcon(QStringLiteral(":/xClose-48-icon.png")));
    close->setIconSize(QSize(48, 60));
    close->setFixedSize(64, 60);
    close->setAutoRaise(true);
    connect(close, &QToolButton::released, dialog, &QDialog::reject);
    row->addWidget(close);
    dialog->setWindowTitle(QString());
    // Gives a window without a frame or title bar, which is why the row carries its own close
    // button.
    dialog->setWindowFlags(Qt::SplashScreen);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    const QRect rowRect = friendsTree.visualItemRect(item);
    // Opens at the right edge of the tree, level with the middle of the clicked row.
    dialog->move(friendsTree.mapToGlobal(QPoint(friendsTree.width(), rowRect.center().y())));

    // The lobby could be destroyed while exec() runs its event loop. The guarded pointer then
    // turns null, and members must not be touched; the dialog is a child and is gone too.
    QPointer<QVLMobileLobby> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self)
        return;
    delete dialog;
    if (!accepted)
        return;
    // The flags are tried in this order. With none set, the accepted button was the chat one, and
    // the last branch takes it.
    if (choiceWhereIs)
        whereIsFriend();
    else if (choiceBlock || choiceIgnore)
        return; // the lookups are made; nothing further is asked of the server here
    else if (choiceRemove) {
        // Uses the id saved before the dialog opened, not the player who is current by now.
        if (lobbyComm)
            lobbyComm->Snd_Ask2RemoveFriendId(playerId);
    } else
        talkToFriend();
}

// ---- Prompts ----

int QVLMobileLobby::promptAreYouSure(QString title, QString text)
{
    QVLPromptRequest request;
    request.parent = this;
    request.title = title;
    request.text = text;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::Yes;
    // Everything other than Yes, such as closing the box, counts as 0.
    return QVLPrompter::current()->ask(request) == QMessageBox::Yes ? 1 : 0;
}

void QVLMobileLobby::removeAllFriends()
{
    promptAreYouSure(QStringLiteral("Remove all friends"),
                     QStringLiteral("Are you sure you want to\nremove all your friends?"));
}

void QVLMobileLobby::removeAllBlocked()
{
    promptAreYouSure(QStringLiteral("Remove all Blocked Players"),
                     QStringLiteral("Are you sure you want to remove all\nthe players you have blocked?"));
}

void QVLMobileLobby::removeAllIgnored()
{
    promptAreYouSure(QStringLiteral("Remove all Ignored Players"),
                     QStringLiteral("Are you sure you want to remove\nall the players you are ignoring?"));
}

// Gives an empty string for a cancel, for an empty entry and for a lobby that went away meanwhile,
// so callers have one case to test.
QString QVLMobileLobby::askForNick(const QString& heading, const QString& label)
{
    // The dialog is a child of the lobby and can be deleted with it while exec() runs. A guarded
    // pointer shows this, where a plain one would dangle.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("AnswerDialog"));
    dialog->setStyleSheet(QStringLiteral("color: rgb(0,0,0);font-size:18pt;font-weight:normal;"));
    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(heading, dialog));
    auto* nick = new QLineEdit(dialog);
    nick->setObjectName(QStringLiteral("nick"));
    form->addRow(label, nick);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    nick->setFocus();
    QPointer<QVLMobileLobby> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // Has to come before nick is read, because the line edit belongs to the dialog and is deleted
    // with it.
    if (!self || !dialog)
        return QString();
    const QString answer = accepted ? nick->text() : QString();
    delete dialog;
    return answer;
}

void QVLMobileLobby::addNewBlocked()
{
    // askForNick cannot tell its caller that the lobby is gone, so the caller keeps its own guard.
    // It is tested before lobbyComm, which is a member.
    QPointer<QVLMobileLobby> self(this);
    const QByteArray nick = askForNick(QStringLiteral("Block a Player"), QStringLiteral("Block")).toLocal8Bit();
    if (self && !nick.isEmpty() && lobbyComm)
        lobbyComm->Snd_Ask2Block(nick.constData());
}

void QVLMobileLobby::addNewIgnored()
{
    QPointer<QVLMobileLobby> self(this);
    // The byte array keeps the converted nick alive while the request is made; a pointer into a
    // temporary would not last to the next statement.
    const QByteArray nick = askForNick(QStringLiteral("Ignore Player"), QStringLiteral("Ignore")).toLocal8Bit();
    if (self && !nick.isEmpty() && lobbyComm)
        lobbyComm->Snd_Ask2Ignore(nick.constData());
}

QString QVLMobileLobby::getGroupNameDialog(QString text, QString currentGroup)
{
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Get Group Name"));
    auto* form = new QFormLayout(dialog);
    // Pads the prompt with spaces to 80 characters, and by at least one, which widens the dialog:
    // a text of 3 is padded to 80 and one of 100 to 101.
    form->addRow(new QLabel(text.leftJustified(text.size() + qMax(1, 80 - text.size())), dialog));
    auto* groups = new QComboBox(dialog);
    groups->setEditable(false);
    groups->addItems(friendsTree.getGroupNames());
    // An unknown or empty group is not found and gives -1, which is raised to 0 so that the first
    // group is selected.
    groups->setCurrentIndex(qMax(0, groups->findText(currentGroup)));
    form->addRow(QStringLiteral("Select Group"), groups);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<QVLMobileLobby> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return QString();
    // Read before the dialog is deleted, since the box goes with it. With no groups in the list an
    // accepted dialog also gives an empty string.
    const QString answer = accepted ? groups->currentText() : QString();
    delete dialog;
    return answer;
}

// Works as askForNick does but takes several lines of text. Here too a cancel and an empty entry
// look the same to the caller.
QString QVLMobileLobby::getInputText(QString title)
{
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    auto* form = new QFormLayout(dialog);
    auto* box = new QPlainTextEdit(dialog);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form->addRow(QStringLiteral("To "), box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<QVLMobileLobby> self(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog)
        return QString();
    const QString answer = accepted ? box->toPlainText() : QString();
    delete dialog;
    return answer;
}

void QVLMobileLobby::findItems()
{
    QInputDialog::getText(this, QStringLiteral("Find Items"), QStringLiteral("Text to find (including wildcards):"));
}

void QVLMobileLobby::talkToFriend()
{
    if (friendsTree.IsPlayerSelected())
        return;
    QInputDialog::getText(this, QStringLiteral("Talk to someone"), QStringLiteral("Who do you want to talk to?"));
}

void QVLMobileLobby::postUnderConstruction()
{
    showMessageToUser(ModalMessage, QStringLiteral("Under Construction"), QStringLiteral("Placeholder - Not Finished"));
}

void QVLMobileLobby::whereIsFriend()
{
    const QTreeWidgetItem* current = friendsTree.currentItem();
    if (!current)
        return;
    if (current->text(0).isEmpty())
        showMessageToUser(StandardMessage, QStringLiteral("System Message"), QStringLiteral("No User Found"));
}

void QVLMobileLobby::removeFromFriends()
{
    // The player's row is not taken out here: this sends a request, and Rcv_FriendRemove updates
    // the friends list when the server answers.
    const PlayerItem* player = friendsTree.getCurrentPlayerItem();
    if (player && lobbyComm)
        lobbyComm->Snd_Ask2RemoveFriendId(player->userid);
}

void QVLMobileLobby::removeGroup()
{
    const QTreeWidgetItem* current = friendsTree.currentItem();
    // A null current row fails this test as well, so current is valid from here on.
    if (!isGroupRow(current))
        return;
    // The group prompt runs its own event loop, so the lobby is checked again before friendsTree
    // is used.
    QPointer<QVLMobileLobby> self(this);
    // The current group is selected in the prompt beforehand. The user may pick another, so what
    // counts is the returned name and not the current row.
    const QString group = getGroupNameDialog(QStringLiteral("Get Group to Remove from Friends List"), current->text(0));
    if (self && !group.isEmpty())
        friendsTree.getPlayerIdsinGroup(group, true);
}

void QVLMobileLobby::broadcastToGroup()
{
    getGroupNameDialog(QStringLiteral("Get Group to Broadcast"), QString());
}

void QVLMobileLobby::toggleBlockFriend()
{
    if (const PlayerItem* player = friendsTree.getCurrentPlayerItem())
        friendsTree.isBlocked(player->userid);
}

void QVLMobileLobby::toggleIgnoreFriend()
{
    if (const PlayerItem* player = friendsTree.getCurrentPlayerItem())
        friendsTree.isIgnored(player->userid);
}

void QVLMobileLobby::addPlayerToChat()
{
    if (chatTracker.currentlyChatting())
        friendsTree.getCurrentPlayerItem();
}

void QVLMobileLobby::sendEnteredChat()
{
    chatInput.clear();
}

void QVLMobileLobby::toggleAddPlayersButton()
{
    // Asks whether the box would show if mainBox were on screen. Plain isVisible() is false
    // whenever the page or window is hidden, and the toggle would then go the wrong way.
    const bool show = !buttonsBox.isVisibleTo(&mainBox);
    buttonsBox.setVisible(show);
    if (show) {
        // The edit buttons take the place of the chat box. The chat tree is hidden along with it
        // and is not brought back by the other branch.
        chatBox.hide();
        chatTree.hide();
        editFriendsButton.setText(QStringLiteral("Hide Friends Edit"));
    } else {
        chatBox.show();
        editFriendsButton.setText(QStringLiteral("Edit Friends"));
    }
}
