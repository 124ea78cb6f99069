/*
 * Keeps the list of table records and presents it as a model with one row per table, whose text is
 * built on demand from the seats. Rows count from 0 and table numbers from 1, so lookups go
 * through table(), which gives null outside the list. The row count comes from maxNumTables and
 * the list size together, so changes to either sit inside a model reset. Chat options and my own
 * id are read from the lobby window; until connectMobileLobby supplies one, the readers fall back
 * to fixed defaults.
 */
#include "QVLTableIndex.h"

#include "ChatFontTables.h"
#include "ChatOptionBits.h"
#include "QVLMobileLobby.h"
#include "QvlResources.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace
{

// Table numbers travel as 16-bit words: no room has more tables than that.
constexpr int kMaxTableRecords = 0xFFFF;

// A negative count gives an empty list, and one above 65535 is cut to that limit.
QList<Table> freshTables(int count, int seats)
{
    QList<Table> list;
    const int n = qBound(0, count, kMaxTableRecords);
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(Table(seats));
    return list;
}

} // namespace

QVLTableIndex::QVLTableIndex(int seats) : playersPerTableCount(seats), tables(freshTables(kTableCount, seats))
{
    topLeft = index(0, 0);
    bottomRight = index(100, 5);
    resetMenus();
    icons.initializeMasterList();
    qvlInitResources();
    loadLineCommands();
}

QVLTableIndex::~QVLTableIndex() = default;

// The lobby is borrowed, not owned: the same pointer goes to the population and both chat lists,
// and null detaches them all.
void QVLTableIndex::connectMobileLobby(QVLMobileLobby* lobby)
{
    mobileLobby = lobby;
    pop.lobbyWindow = lobby;
    lobbyChat.lobbyWindow = lobby;
    tableChat.lobbyWindow = lobby;
    for (showMenu* menu : {&menu1, &menu2, &friendsMenu}) {
        // Dropping the old connection first keeps a second call from showing the alert twice, and
        // leaves the menus unconnected when the lobby is null.
        disconnect(menu, &showMenu::openFailed, nullptr, nullptr);
        if (!lobby)
            continue;
        // Passing the lobby as context object ends the connection when it is destroyed, so the
        // captured pointer is not used afterwards.
        connect(menu, &showMenu::openFailed, lobby, [lobby](const QString& address) {
            lobby->showAlertMessage(QStringLiteral("Web Browser"),
                                    QStringLiteral("No web browser could be started. Open this address in a "
                                                   "browser:\n%1")
                                        .arg(address));
        });
    }
}

void QVLTableIndex::resetMenus()
{
    menu1.reset();
    menu2.reset();
    friendsMenu.reset();
}

// The room's count and the record count can differ: with maxNumTables 500 and 300 records this
// gives 300, and a negative count gives 0.
int QVLTableIndex::shownTables() const
{
    return qBound(0, maxNumTables, tables.size());
}

int QVLTableIndex::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownTables();
}

int QVLTableIndex::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QHash<int, QByteArray> QVLTableIndex::roleNames() const
{
    return {{IdRole, "IdRole"}, {TableNumberRole, "TableNumberRole"}};
}

// Only the two named roles carry data; the column is ignored, and other roles, the display role
// included, get an empty value.
QVariant QVLTableIndex::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= shownTables())
        return QVariant();
    if (role == IdRole)
        return row;
    if (role == TableNumberRole)
        return tableText(row);
    return QVariant();
}

// For row 0 the heading reads "Table 1". An active table has heading and seats wrapped in one
// green span; a row without a record yields just the heading.
QString QVLTableIndex::tableText(int row) const
{
    const Table* t = table(row + 1);
    const bool active = t && t->active;
    QString text;
    if (active)
        text += QStringLiteral("<span style='color:green;'>");
    text += QStringLiteral("Table ") + QString::number(row + 1);
    const QString seats = generateTableString(row);
    if (!seats.isEmpty())
        text += QStringLiteral("<br />") + seats;
    if (active)
        text += QStringLiteral("</span>");
    return text;
}

QString QVLTableIndex::generateTableString(int row) const
{
    const Table* t = table(row + 1);
    if (!t)
        return QString();
    QString text;
    int counter = 0;
    for (int s = 1; s <= playersPerTableCount && s <= t->numSeats; ++s) {
        // The low 32 bits are read as signed, so an id of 0xFFFFFFFF becomes -1 and is skipped
        // with the empty seats.
        const Seat* seat = t->seat(s);
        // Empty seats, the bot and the reserved id have no name to list.
        const qint32 occupant = qint32(quint32(seat->userid));
        if (occupant <= 0)
            continue;
        // Counts listed occupants, not seat numbers: the first two share a line, the third starts
        // a new one and resets the counter, and the sixth starts the next.
        if (counter < 2) {
            ++counter;
        } else {
            text += QStringLiteral("<br />");
            counter = 0;
        }
        // Player names are escaped because the result is shown as HTML, where a "<" in a name
        // would otherwise start a tag.
        const QString line = QStringLiteral("  Seat ") + QString::number(s) + QStringLiteral(" - ") +
                             pop.getLobbyPlayerNamebyUserid(quint64(qint64(occupant))).toHtmlEscaped();
        if (seat->state & Seat::kReady)
            text += QStringLiteral("<span style='color:green;'>") + line + QStringLiteral("</span>");
        else
            text += line;
    }
    return text;
}

// Any mode other than 1 leaves the model untouched. Records that stay within the new size keep
// their occupants.
void QVLTableIndex::setupTableIndex(int mode, int numtables)
{
    if (mode != 1)
        return;
    beginResetModel();
    maxNumTables = numtables;
    // One record per row of this room: a bigger room gets fresh tables, a smaller one drops the rest.
    const int wanted = qBound(0, numtables, kMaxTableRecords);
    // Going from 300 to 120 tables drops the last 180 records; going to 350 appends 50 empty ones.
    while (tables.size() > wanted)
        tables.removeLast();
    while (tables.size() < wanted)
        tables.append(Table(playersPerTableCount));
    endResetModel();
}

// Changes the number of rows shown but not the records, so a value above the list size adds no
// rows until the list is rebuilt.
void QVLTableIndex::updateMaxNumTables(int val)
{
    beginResetModel();
    maxNumTables = val;
    endResetModel();
}

// Existing records are built for the old seat count, so all are replaced and their occupants are
// lost. setPlayersPerTable, in contrast, changes the number alone.
void QVLTableIndex::setNumSeats(int seats)
{
    beginResetModel();
    playersPerTableCount = seats;
    tables = freshTables(maxNumTables, seats);
    endResetModel();
    resetMenus();
}

void QVLTableIndex::clearAllTables()
{
    for (Table& t : tables)
        t.clearTable();
    // With no rows there is no valid index range to announce, hence the check.
    if (shownTables() > 0)
        emit dataChanged(index(0, 0), index(shownTables() - 1, 2));
}

void QVLTableIndex::reset()
{
    beginResetModel();
    tables = freshTables(maxNumTables, playersPerTableCount);
    endResetModel();
    resetMenus();
    pop.resetPop();
    lobbyChat.reset();
}

// The pointer leads into the list, so do not keep it across setupTableIndex, setNumSeats or reset,
// which remove or replace records.
Table* QVLTableIndex::table(int tableNumber)
{
    return tableNumber >= 1 && tableNumber <= tables.size() ? &tables[tableNumber - 1] : nullptr;
}

const Table* QVLTableIndex::table(int tableNumber) const
{
    return tableNumber >= 1 && tableNumber <= tables.size() ? &tables.at(tableNumber - 1) : nullptr;
}

uint QVLTableIndex::myUserId() const
{
    return mobileLobby ? mobileLobby->getMyUserId() : 0;
}

bool QVLTableIndex::tableActive(int tableNumber) const
{
    const Table* t = table(tableNumber);
    return t && t->active;
}

void QVLTableIndex::setTableActive(int tableNumber, bool val)
{
    Table* t = table(tableNumber);
    if (!t)
        return;
    t->active = val;
    const int row = tableNumber - 1;
    // A record can lie beyond the shown rows after updateMaxNumTables lowers the count; it is
    // still updated, but views are told only about rows they have.
    if (row < shownTables())
        emit dataChanged(index(row, 0), index(row, 2));
}

int QVLTableIndex::getCountHumans(int tableNumber) const
{
    const Table* t = table(tableNumber);
    return t ? t->getNumberHumansCount() : 0;
}

quint64 QVLTableIndex::useridAtTableSeat(int tableNumber, int seat) const
{
    const Table* t = table(tableNumber);
    return t ? t->useridAtTableSeat(seat) : 0;
}

// A pID of 0 means me, and a result of 0 means not found or no such table.
int QVLTableIndex::getSeatNumber(int tableNumber, quint64 pID) const
{
    const Table* t = table(tableNumber);
    const quint64 id = pID == 0 ? myUserId() : pID;
    // Without a connection my id is 0, which is an empty seat and not me.
    return t && id != 0 ? t->getSeatNumber(id) : 0;
}

bool QVLTableIndex::isUseridAtTable(int tableNumber, quint64 id) const
{
    const Table* t = table(tableNumber);
    return t && t->isUserIDAtTable(id);
}

bool QVLTableIndex::isKibberIDAtTable(int tableNumber, quint64 id) const
{
    const Table* t = table(tableNumber);
    return t && t->isKibberIDAtTable(id);
}

// Watchers are reported with the negated seat number: one behind seat 3 is listed as -3, the same
// sign convention updateTableInfo uses for positions.
QList<QPair<quint64, int>> QVLTableIndex::kibbersAtTable(int tableNumber) const
{
    QList<QPair<quint64, int>> list;
    const Table* t = table(tableNumber);
    if (!t)
        return list;
    for (int s = 1; s <= playersPerTableCount; ++s) {
        if (const Seat* seat = t->seat(s)) {
            for (quint64 id : seat->kibbers)
                list.append({id, -s});
        }
    }
    return list;
}

// The unsigned comparison lets the reserved id count as active, although generateTableString does
// not list it; ids above it and empty seats do not count.
bool QVLTableIndex::seatActive(int tableNumber, int seat) const
{
    if (seat < 1 || seat > playersPerTableCount)
        return false;
    const Table* t = table(tableNumber);
    const Seat* s = t ? t->seat(seat) : nullptr;
    const quint32 occupant = s ? quint32(s->userid) : 0;
    return occupant >= 1 && occupant <= quint32(Seat::kReservedId);
}

void QVLTableIndex::setPopListModerated(bool on)
{
    pop.moderated = on;
    const uint type = mobileLobby ? mobileLobby->lobbyType() : 0;
    // Leaving moderation picks the grouping from bit 0x10 of the lobby type; without a lobby the
    // type is 0, which gives grouping by friends.
    if (on)
        pop.groupPopList(populationList::GroupByModeration);
    else
        pop.groupPopList((type & 0x10) ? populationList::GroupByPlaying : populationList::GroupByFriends);
}

// Only stores the order, chosen by permission bit 0x80; nothing is sorted here. Without a lobby
// the order is by weight.
void QVLTableIndex::setSavedLobbySortOrder()
{
    const uint permits = mobileLobby ? mobileLobby->getMyPermits() : 0;
    pop.currentSortOrder = (permits & 0x80) ? populationList::SortByRating : populationList::SortByWeight;
}

// Without a lobby window the readers answer for the pair 0 and 0 and the tables' own defaults.
int QVLTableIndex::getFontSizeByIndex(int index) const
{
    return chatFontPointSize(index);
}

QString QVLTableIndex::getFontNamebyIndex(int index) const
{
    // The two name lists share one index range: with 10 and 5 names, 0 to 14 are valid and 15
    // gives Helvetica.
    if (index < 0 || index >= global_FontNames.size() + global_FontNames2.size())
        return QStringLiteral("Helvetica");
    return chatFontName(index);
}

QString QVLTableIndex::getFontStylebyIndex(int index) const
{
    return chatFontStyle(index);
}

int QVLTableIndex::getCurrentFontSize() const
{
    // This is a point size, not an index, so the fallback looks up entry 0 instead of returning 0.
    return mobileLobby ? mobileLobby->getCurrentFontSize() : chatFontPointSize(0);
}

int QVLTableIndex::getCurrentFontNameIndex() const
{
    return mobileLobby ? mobileLobby->getCurrentFontNameIndex() : 0;
}

int QVLTableIndex::getCurrentFontStyleIndex() const
{
    return mobileLobby ? mobileLobby->getCurrentFontStyleIndex() : 0;
}

bool QVLTableIndex::getCurrentFontBold() const
{
    return mobileLobby && mobileLobby->getCurrentFontBold();
}

bool QVLTableIndex::getCurrentFontItalic() const
{
    return mobileLobby && mobileLobby->getCurrentFontItalic();
}

QString QVLTableIndex::getCurrentFontColor() const
{
    return mobileLobby ? mobileLobby->getCurrentFontColor() : ChatOptionBits::colourText(0);
}

int QVLTableIndex::getTimeStampOption() const
{
    return mobileLobby ? mobileLobby->getTimeStampOption() : 0;
}

bool QVLTableIndex::getShowEmoticons() const
{
    return mobileLobby && mobileLobby->getShowEmoticons();
}

bool QVLTableIndex::getShockClickableURLS() const
{
    return mobileLobby && mobileLobby->getShockClickableURLS();
}

bool QVLTableIndex::getExitEntries() const
{
    return mobileLobby && mobileLobby->getExitEntries();
}

bool QVLTableIndex::getTableExitEntries() const
{
    return mobileLobby && mobileLobby->getTableExitEntries();
}

bool QVLTableIndex::getShowPlayerFonts() const
{
    return mobileLobby && mobileLobby->getShowPlayerFonts();
}

bool QVLTableIndex::getShowPlayerColors() const
{
    return mobileLobby && mobileLobby->getShowPlayerColors();
}

// Without a lobby window the page's choices are discarded, since this class keeps no copy of them.
void QVLTableIndex::setChatOptions(int sizeIndex, int nameIndex, int styleIndex, QString fontColor, int timeStampOption,
                                   bool showEmotes, bool showClickURLs, bool showExitEntries, bool showTableExitEntries,
                                   bool showCustomColors, bool showCustomFonts)
{
    if (!mobileLobby)
        return;
    mobileLobby->setCurrentFont(sizeIndex, nameIndex, styleIndex, fontColor);
    mobileLobby->setTimeStamp(timeStampOption);
    mobileLobby->setChatOptions(showEmotes, showClickURLs, showExitEntries, showTableExitEntries);
    mobileLobby->setCustomPlayers(showCustomColors, showCustomFonts);
}

// Estimates the height of a chat line in text lines for a column of colWidth pixels. A pointSize
// of 0 or less keeps the application's default size.
double QVLTableIndex::calcNumberOfLines(int pointSize, QString chatLine, int colWidth) const
{
    QFont font = QGuiApplication::font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setFamily(QStringLiteral("Helvetica"));
    const QFontMetrics metrics(font);

    QString text = chatLine;
    int pictures = 0;
    // Image tags are cut out so their markup is not measured; each later counts as 24 pixels. A
    // tag with no closing ">" takes the rest of the text with it.
    for (int at = text.indexOf(QLatin1String("<img src")); at >= 0; at = text.indexOf(QLatin1String("<img src"))) {
        const int close = text.indexOf(QLatin1Char('>'), at);
        text.remove(at, close < 0 ? text.size() - at : close - at + 1);
        ++pictures;
    }
    // The padding is measured with the text, so even an empty chat line has some width.
    text += QStringLiteral("XXXXXXXXXXXXX");
    // Each byte of the local encoding is measured as one character, so under UTF-8 an accented
    // letter counts as two.
    text = QString::fromLatin1(text.toLocal8Bit());
    const QRect oneLine = metrics.boundingRect(text);
    const QRect laidOut = metrics.boundingRect(oneLine, 0, text);
    const int width = laidOut.width() + 24 * pictures;
    // Leaves before the division below, which a zero column width would break.
    if (colWidth == 0)
        return 0.0;
    if (width < colWidth)
        return 1.3;
    // Integer division drops the fraction, and 2 is the minimum once the text fills the column: in
    // a 200 pixel column, width 250 gives 2 and 950 gives 4.
    return qMax(2, width / colWidth);
}
