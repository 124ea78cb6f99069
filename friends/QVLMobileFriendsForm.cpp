// The friends window's widget layout: the friends view and the settings page, the font lists and
// the sizing for the screen. The layout is built at every login but never shown.
#include "QVLMobileFriends.h"

#include "ChatFontTables.h"
#include "WidgetLooks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{

// The option buttons of the settings page, always at this size.
constexpr int kOptionPointSize = 24;

// One option button with its text and value, as setUpOptions() needs them. The button is a pointer
// to member, so the tables name no window and can be constants; window->*button joins the two.
struct OptionSpec {
    QVLOptionsButton QVLMobileFriends::*button;
    const char* text;
    int value;
};

const OptionSpec kStatusOptions[] = {
    {&QVLMobileFriends::statusOnlineButton, "Online", 16},
    {&QVLMobileFriends::statusBusyButton, "Busy", 17},
    {&QVLMobileFriends::statusDndButton, "Do Not Disturb", 18},
    {&QVLMobileFriends::statusAppearOfflineButton, "Appear Offline", 19},
};
const OptionSpec kSiteOptions[] = {
    {&QVLMobileFriends::showOnlyOnlineButton, "Show Only Online", 0},
    {&QVLMobileFriends::soundForChatsButton, "Sound for All Chats", 1},
    {&QVLMobileFriends::announceFriendOnlineButton, "Announce Friend Online", 2},
    {&QVLMobileFriends::blockAllBroadcastsButton, "Block All Broadcasts", 3},
    {&QVLMobileFriends::onlineToFriendsOnlyButton, "Online to Friends Only", 4},
};
// These four are placed by hand, so a row added here also needs a grid place in
// createChatOptionsBox().
const OptionSpec kChatOptions[] = {
    {&QVLMobileFriends::emoticonsButton, "Emoticons", 0},
    {&QVLMobileFriends::clickableUrlsButton, "Clickable URLs", 1},
    {&QVLMobileFriends::exitsEntriesButton, "Exit and Entries", 2},
    {&QVLMobileFriends::exitsEntriesTableButton, "Table Exit and Entries", 3},
};
const OptionSpec kTimestampOptions[] = {
    {&QVLMobileFriends::timestampOffButton, "OFF", 0},
    {&QVLMobileFriends::timestampDateTimeButton, "Date and Time", 1},
    {&QVLMobileFriends::timestampTimeOnlyButton, "Time Only", 2},
};
const OptionSpec kCustomFontOptions[] = {
    {&QVLMobileFriends::playerColorsButton, "Player's Colors", 0},
    {&QVLMobileFriends::playerFontsButton, "Player's Fonts", 1},
};

// The six edit buttons: text, grid place, slot.
struct EditButtonSpec {
    QVLPushButton QVLMobileFriends::*button;
    const char* text;
    int row;
    int column;
    void (QVLMobileFriends::*slot)();
};

// The buttons fill rows 0 to 2. Row 3 of the same grid holds the filler and, at times, an embedded
// dialog, so a further row of buttons would collide with them.
const EditButtonSpec kEditButtons[] = {
    {&QVLMobileFriends::addFriendButton, "Add a new Friend", 0, 0, &QVLMobileFriends::addNewFriend},
    {&QVLMobileFriends::removeAllFriendsButton, "Remove all Friends", 0, 1, &QVLMobileFriends::removeAllFriends},
    {&QVLMobileFriends::blockPlayerButton, "Block a Player", 1, 0, &QVLMobileFriends::addNewBlocked},
    {&QVLMobileFriends::removeAllBlockedButton, "Remove all Blocked", 1, 1, &QVLMobileFriends::removeAllBlocked},
    {&QVLMobileFriends::ignorePlayerButton, "Ignore a Player", 2, 0, &QVLMobileFriends::addNewIgnored},
    {&QVLMobileFriends::removeAllIgnoredButton, "Remove all Ignored", 2, 1, &QVLMobileFriends::removeAllIgnored},
};

void setBoxFontSize(QWidget& box, int pt)
{
    QFont f = box.font();
    f.setPointSize(pt);
    box.setFont(f);
}

} // namespace

// Whole-number steps: a width of 1080 gives 27, 1280 gives 16 and 1920 gives 9. The size drops at
// each border, from 27 at 1100 to 13 at 1101, and from 17 at 1400 to 7 at 1401. Widths below 40
// give 0.
int QVLMobileFriends::pointSizeForWidth(int width)
{
    if (width >= 1401)
        return width / 200;
    if (width >= 1101)
        return width / 80;
    return width / 40;
}

// Without a screen this is an empty rectangle of width 0, which makes the point size 0;
// resizeWindow() has to cope with that.
QRect QVLMobileFriends::availableScreenGeometry() const
{
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect();
}

// Builds the window in an order that matters. The point size comes first because the create
// functions read it, then the parts get their parent, then the create functions fill the boxes,
// then the two stack pages take the boxes in. resizeWindow() comes last, as it reaches into the
// finished parts.
void QVLMobileFriends::setMainLayout()
{
    pointSize = pointSizeForWidth(availableScreenGeometry().width());
    // Built once: a later login only sizes it again.
    if (built) {
        resizeWindow();
        return;
    }
    // The return above also keeps the signal connections from being made twice. With two of them,
    // one press would run toggleAddPlayersButton() twice and undo itself.
    built = true;

    auto* central = new QWidget(this);
    mainStack = new QStackedWidget;

    chatTree.setParent(this);
    friendsTree.setParent(this);
    chatInput.setParent(this);
    chatBox.setParent(this);
    chatTitleLabel.setParent(this, pointSize);
    chatTracker.setBaseParent(this);
    chatTitleLabel.Disable();

    createMenuGroupBox();
    createStatusLine();
    createMainBox();
    createEntryBox();

    auto* friendsPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout;
    pageLayout->addWidget(&menuGroupBox);
    pageLayout->addWidget(&mainBox);
    pageLayout->addWidget(&entryBox);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    friendsPage->setLayout(pageLayout);
    // Added first, so this page has index 0, the one returnToMain() selects; the settings page
    // gets index 1.
    mainStack->addWidget(friendsPage);

    createReturnLabelBox();
    createOnlineStatusBox();
    createSiteOptionsBox();
    createFontOptionsBox();
    createChatOptionsBox();
    createTimestampOptionsBox();
    createCustomFontsAndColors();

    auto* settingsWidget = new QWidget(this);
    auto* grid = new QGridLayout;
    grid->addWidget(&returnLabelBox, 0, 0, 1, 2);
    grid->addWidget(&onlineStatusBox, 1, 0);
    grid->addWidget(&siteOptionsBox, 1, 1);
    grid->addWidget(&fontOptionsBox, 2, 0, 1, 2);
    grid->addWidget(&timestampOptionsBox, 3, 0, 1, 2);
    grid->addWidget(&chatOptionsBox, 4, 0, 1, 2);
    grid->addWidget(&customFontsBox, 5, 0, 1, 2);
    settingsWidget->setLayout(grid);
    settingsWidget->setStyleSheet(QStringLiteral("background-color:white;"));
    auto* scroll = new QScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(500);
    // The layout must already be set on the widget here: a scroll area does not show a widget
    // whose layout arrives later.
    scroll->setWidget(settingsWidget);
    mainStack->addWidget(scroll);

    auto* centralLayout = new QVBoxLayout;
    centralLayout->addWidget(mainStack);
    central->setLayout(centralLayout);
    setCentralWidget(central);
    mainStack->setCurrentIndex(0);

    resizeWindow();
    setWindowTitle(tr("Quorvel Friends"));
    // The gesture is grabbed on the viewport, the child that takes a scroll area's mouse and touch
    // input. Dragging with the left button then scrolls the content.
    QScroller::grabGesture(friendsTree.viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(chatBox.viewport(), QScroller::LeftMouseButtonGesture);
}

void QVLMobileFriends::createMenuGroupBox()
{
    seeChatsButton.setParent(tr("See Chats"), this, pointSize);
    editFriendsButton.setParent(tr("Edit Friends"), this, pointSize);
    settingsButton.setParent(tr("Settings"), this, pointSize);
    loginButton.setParent(tr("Login"), this, pointSize);
    logoutButton.setParent(tr("Logout"), this, pointSize);
    auto* row = new QHBoxLayout;
    for (QVLPushButton* b : {&seeChatsButton, &editFriendsButton, &settingsButton, &loginButton, &logoutButton})
        row->addWidget(b);
    row->setContentsMargins(0, 0, 0, 0);
    menuGroupBox.setLayout(row);
    connect(&seeChatsButton, &QPushButton::released, this, &QVLMobileFriends::setOnlineFriends);
    connect(&loginButton, &QPushButton::released, this, &QVLMobileFriends::relogin);
    connect(&logoutButton, &QPushButton::released, this, &QVLMobileFriends::logout);
    connect(&settingsButton, &QPushButton::released, this, &QVLMobileFriends::goSettings);
    connect(&editFriendsButton, &QPushButton::released, this, &QVLMobileFriends::toggleAddPlayersButton);
}

void QVLMobileFriends::createStatusLine()
{
    // The title line is laid out but placed on neither page.
    auto* grid = new QGridLayout;
    grid->addWidget(&chatTitleLabel, 0, 0);
    statusLineBox.setLayout(grid);
}

void QVLMobileFriends::createMainBox()
{
    auto* filler = new QWidget(&buttonsBox);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    filler->setStyleSheet(QStringLiteral("border-width:0px;"));
    auto* grid = new QGridLayout;
    for (const EditButtonSpec& e : kEditButtons) {
        QVLPushButton& b = this->*e.button;
        b.setParent(QString::fromLatin1(e.text), this, pointSize);
        connect(&b, &QPushButton::clicked, this, e.slot);
        grid->addWidget(&b, e.row, e.column);
    }
    grid->addWidget(filler, 3, 0, 1, 2);
    buttonsBox.setLayout(grid);
    buttonsBox.setObjectName(QStringLiteral("ButtonsBox"));
    // The selector ties background and border to the box by its object name. A rule without a
    // selector would pass on to the buttons inside.
    buttonsBox.setStyleSheet(QStringLiteral("#ButtonsBox{background-color:rgb(218,233,254);border:1px solid black;}"));

    chatBox.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chatBox.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chatBox.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* row = new QHBoxLayout;
    row->addWidget(&friendsTree);
    row->addWidget(&chatTree);
    row->addWidget(&chatBox);
    row->addWidget(&buttonsBox);
    // At the start the edit box and the chat tree are hidden. toggleAddPlayersButton() and
    // setOnlineFriends() read these flags, so both hide() calls are needed for the first press to
    // open the box or the chats.
    buttonsBox.hide();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    chatTree.hide();
    mainBox.setLayout(row);
}

void QVLMobileFriends::createEntryBox()
{
    auto* grid = new QGridLayout;
    grid->addWidget(&chatInput);
    grid->setContentsMargins(0, 0, 0, 0);
    entryBox.setLayout(grid);
}

void QVLMobileFriends::createReturnLabelBox()
{
    returnLabel.setParent(this, pointSize);
    returnLabel.setText(tr("<--  Return to Friends"), pointSize);
    returnLabel.setStyleSheet(QStringLiteral("border:none;"));
    setWidgetPointSize(&returnLabel, 16);
    auto* row = new QHBoxLayout;
    row->addWidget(&returnLabel);
    returnLabelBox.setLayout(row);
}

namespace
{

// Sets the buttons up in table order (their order in their group) and lays them out.
template <size_t N>
void setUpOptions(QVLMobileFriends* window, const OptionSpec (&specs)[N], bool exclusive, short group,
                  QBoxLayout* layout)
{
    // N comes from the table, so an added row is picked up without a count to change. A null
    // layout sets the buttons up but leaves placing them to the caller.
    for (const OptionSpec& o : specs) {
        QVLOptionsButton& b = window->*o.button;
        b.setUpButton(exclusive, QString::fromLatin1(o.text), group, o.value, window, kOptionPointSize);
        if (layout)
            layout->addWidget(&b);
    }
}

} // namespace

void QVLMobileFriends::createOnlineStatusBox()
{
    auto* column = new QVBoxLayout;
    // The create functions hand out the group numbers 1 to 5, and resizeWindow() walks through
    // exactly these, so a sixth group needs that loop widened.
    setUpOptions(this, kStatusOptions, true, 1, column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch takes up the spare height, which keeps the buttons together at the top.
    column->addStretch(1);
    onlineStatusBox.setLayout(column);
    onlineStatusBox.setFont(QFont(QString(), 48));
}

void QVLMobileFriends::createSiteOptionsBox()
{
    auto* column = new QVBoxLayout;
    setUpOptions(this, kSiteOptions, false, 2, column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    siteOptionsBox.setLayout(column);
    siteOptionsBox.setWindowTitle(tr("Site Options"));
}

void QVLMobileFriends::createFontOptionsBox()
{
    fontSizeList = new QListWidget(this);
    fontNameList = new QListWidget(this);
    fontStyleList = new QListWidget(this);
    const QString labelSheet = QStringLiteral("font-size: %1pt;").arg(pointSize);
    auto* sizeLabel = new QLabel(tr("Size:"), this);
    auto* nameLabel = new QLabel(tr("Font:"), this);
    auto* styleLabel = new QLabel(tr("Font style:"), this);
    for (QLabel* l : {sizeLabel, nameLabel, styleLabel})
        l->setStyleSheet(labelSheet);
    auto* pickColor = new QPushButton(tr("Pick Color"), this);
    pickColor->setObjectName(QStringLiteral("pickColorButton"));
    pickColor->setStyleSheet(QStringLiteral(
        "border-style: outset; border-width: 2px; border-radius: 4px; border-color: black; padding: 6px;"));
    sampleLabel.setText(QStringLiteral("AaBbYyZz01234567890"));

    // The row numbers are what setUserFontSize(), setUserFontName() and setUserFontStyle() store.
    // Reordering these tables, or inserting into them, changes the meaning of settings already
    // saved.
    for (int size : global_FontSizes)
        fontSizeList->addItem(QString::number(size));
    // Both name tables form one list, the second counting on from the first: with 30 names in the
    // first table, the first name of the second is row 30. Six bits are stored, so rows 0 to 63
    // can be told apart.
    for (const QString& name : global_FontNames + global_FontNames2)
        fontNameList->addItem(name);
    for (const QString& style : global_FontStyles)
        fontStyleList->addItem(style);
    // The stored row can be anything from 0 to 15 while the list may be shorter, hence the test.
    // setCurrentRow() does not emit clicked, the signal connected below, so restoring the row
    // saves nothing.
    const int sizeRow = chatOptions & 15;
    if (sizeRow < fontSizeList->count())
        fontSizeList->setCurrentRow(sizeRow);

    fontSizeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fontSizeList->setStyleSheet(QStringLiteral("font-size:%1pt;height:6em;").arg(pointSize));
    fontSizeList->setMaximumWidth(166);
    fontNameList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fontNameList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fontNameList->setStyleSheet(QStringLiteral("font-size:%1pt;height:11em;width:35em;").arg(pointSize));
    fontNameList->setMinimumWidth(400);
    fontStyleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fontStyleList->setStyleSheet(QStringLiteral("font-size:%1pt;height:6em;width:5em;").arg(pointSize));
    fontStyleList->setMaximumWidth(200);

    auto* grid = new QGridLayout;
    grid->addWidget(sizeLabel, 0, 0);
    grid->addWidget(nameLabel, 0, 1);
    grid->addWidget(styleLabel, 0, 2);
    grid->addWidget(fontSizeList, 1, 0);
    grid->addWidget(fontNameList, 1, 1);
    grid->addWidget(fontStyleList, 1, 2);
    grid->addWidget(pickColor, 2, 0);
    grid->addWidget(&sampleLabel, 2, 1, 1, 2);
    fontOptionsBox.setLayout(grid);

    connect(pickColor, &QPushButton::released, this, &QVLMobileFriends::getColorChoiceDialog);
    connect(fontSizeList, &QListWidget::clicked, this, &QVLMobileFriends::setUserFontSize);
    connect(fontNameList, &QListWidget::clicked, this, &QVLMobileFriends::setUserFontName);
    connect(fontStyleList, &QListWidget::clicked, this, &QVLMobileFriends::setUserFontStyle);
}

void QVLMobileFriends::createChatOptionsBox()
{
    auto* grid = new QGridLayout;
    setUpOptions(this, kChatOptions, false, 3, nullptr);
    grid->addWidget(&emoticonsButton, 0, 0);
    grid->addWidget(&clickableUrlsButton, 0, 1);
    grid->addWidget(&exitsEntriesButton, 1, 0);
    grid->addWidget(&exitsEntriesTableButton, 1, 1);
    chatOptionsBox.setLayout(grid);
    chatOptionsBox.setTitle(tr("Show in Chat"));
    chatOptionsBox.setStyleSheet(QStringLiteral("background-color:white"));
    setBoxFontSize(chatOptionsBox, 14);
}

void QVLMobileFriends::createTimestampOptionsBox()
{
    auto* row = new QHBoxLayout;
    setUpOptions(this, kTimestampOptions, true, 4, row);
    timestampOptionsBox.setLayout(row);
    timestampOptionsBox.setTitle(tr("Timestamps"));
    setBoxFontSize(timestampOptionsBox, 14);
}

void QVLMobileFriends::createCustomFontsAndColors()
{
    auto* row = new QHBoxLayout;
    setUpOptions(this, kCustomFontOptions, false, 5, row);
    customFontsBox.setLayout(row);
    customFontsBox.setTitle(tr("Custom Font and Colors"));
    setBoxFontSize(customFontsBox, 14);
}

void QVLMobileFriends::setUserFontSize(const QModelIndex& index)
{
    // The size row sits in the low four bits and the rest is kept: 0x0125 with row 7 becomes
    // 0x0127. A row beyond 15 would wrap, 18 being stored as 2.
    chatOptions = uint16_t((chatOptions & 0xFFF0) | (index.row() & 15));
    setSampleFont();
    saveChatOptions();
}

void QVLMobileFriends::setUserFontName(const QModelIndex& index)
{
    // Bits 24 to 29 hold the name row; the style above and the bits below stay: 0x82123456 with
    // row 5 becomes 0x85123456.
    fontKey = (fontKey & 0xC0FFFFFFu) | ((uint32_t(index.row()) & 0x3F) << 24);
    setSampleFont();
    saveChatOptions();
}

void QVLMobileFriends::setUserFontStyle(const QModelIndex& index)
{
    // Bits 30 and 31 hold the style row: 0x05123456 with row 2 becomes 0x85123456. The row is made
    // unsigned first because 2 shifted by 30 does not fit a signed 32-bit int.
    fontKey = (fontKey & 0x3FFFFFFFu) | ((uint32_t(index.row()) & 3) << 30);
    setSampleFont();
    saveChatOptions();
}

// Keeps the width, fixes the height at half the available screen height, and hands screen, window
// rectangle and point size to the parts. An available area of 1920 by 1040 gives a height of 520,
// point size 9, and int(13.5), which is 13, for the chat input.
void QVLMobileFriends::resizeWindow()
{
    // Fixing the size below may deliver a resize event, which comes back here.
    if (resizing)
        return;
    resizing = true;
    const QRect avail = availableScreenGeometry();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFixedSize(width(), avail.height() / 2);
    pointSize = pointSizeForWidth(avail.width());
    const int pt = pointSize;
    // Taken after setFixedSize(), so the parts are given the new height.
    const QRect r(0, 0, width(), height());

    friendsTree.setSize(avail, r, pt);
    chatTree.setSize(avail, r, pt);
    chatInput.setSize(avail, r, int(pt * 1.5));
    chatBox.setSize(avail, r, pt);
    chatTitleLabel.setSize(QSize(200, 25), r, pt);
    returnLabel.setSize(QSize(200, 25), r, pt);
    for (short group = 1; group <= 5; ++group) {
        // value() returns an empty list for a group without buttons and adds no entry. The
        // window() test leaves out buttons that sit in another top-level window.
        for (QVLOptionsButton* b : buttonList.value(quint16(group))) {
            if (b->window() == this)
                b->setSize(avail, r, pt);
        }
    }
    for (const EditButtonSpec& e : kEditButtons)
        (this->*e.button).setSize(avail, r, pt);

    QFont boxFont = timestampOptionsBox.font();
    // QFont accepts no point size of 0 or below, and pt is 0 without a screen. This font replaces
    // the 14 points the three boxes were created with.
    boxFont.setPointSize(pt > 0 ? pt : 1);
    timestampOptionsBox.setFont(boxFont);
    chatOptionsBox.setFont(boxFont);
    customFontsBox.setFont(boxFont);
    // Cleared at the very end. A return added anywhere above would leave the flag set and block
    // later sizing.
    resizing = false;
}

// A size from outside is corrected at once: the new width stays and the height goes back to half
// the screen. An event caused by that correction stops at the resizing flag.
void QVLMobileFriends::resizeEvent(QResizeEvent* event)
{
    resizeWindow();
    event->accept();
}

void QVLMobileFriends::moveEvent(QMoveEvent* event)
{
    event->accept();
}
