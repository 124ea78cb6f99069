// The table index's small services to the pages: the site's login status, alerts, screen
// metrics, version and room facts, a player's status text, the game-options bridge and the
// link menus.
#include "QVLTableIndex.h"

#include "QVLImageProvider.h"
#include "QVLMobileLobby.h"
#include "QVLSettings.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace
{

// Answers the pages' questions from the lobby connection, the screen and the population list, and
// carries their choices to the running games and menus. Room queries go through lobbyConnection,
// which is null without a lobby, so each has a default for that case. handleLoginStatus works the
// other way: it turns a status list into properties on the page root and into stored settings.
// generateTableList joins ratings, rank and table records into one text for the page.
const char kMobileVersion[] = "05.05.018";

constexpr uint32_t kLobbyTypeRanked = 0x40;
constexpr uint32_t kLobbyTypeRated = 0x100;
constexpr uint32_t kPermitInvisible = 0x40000000;
constexpr uint32_t kPermitChat = 0x8;

// How a version keyword of the status list is applied: how many items it reads, and from which
// end item the "OriginalID" comes (3 = third-to-last).
struct StatusRule {
    const char* keyword;
    int itemsNeeded;
    int originalIdFromEnd;
};
// itemsNeeded covers the highest index read for the keyword: updatepreferred reads item 5 and
// needs 6 items, updateonly reads item 4 and needs 5. A change to the texts below has to be
// matched here.
const StatusRule kStatusRules[] = {
    {"current", 3, 3},
    {"updatepreferred", 6, 3},
    {"updateonly", 5, 2},
    {"notallowed", 3, 3},
};

QObject* pageRoot()
{
    return qvlImageProvider ? qvlImageProvider->root() : nullptr;
}

// Does nothing until there is a page root. Qt accepts an undeclared name by adding a dynamic
// property, so a misspelled name raises no error and simply has no effect on the page.
void setRootProperty(const char* name, const QVariant& value)
{
    if (QObject* root = pageRoot())
        root->setProperty(name, value);
}

QScreen* screen()
{
    return QGuiApplication::primaryScreen();
}

} // namespace

QVL_LobbyComm* QVLTableIndex::lobbyConnection() const
{
    return mobileLobby ? mobileLobby->lobbyComm : nullptr;
}

// Returns the keyword in all cases but an empty list. Properties and settings change only as far
// as the checks on the way allow.
QString QVLTableIndex::handleLoginStatus(QStringList statusList)
{
    if (statusList.isEmpty())
        return QString();
    const QString keyword = statusList.first();
    const int n = statusList.size();
    // Cleared first, so the mark of an earlier updatepreferred answer does not stay on; only that
    // case sets it again.
    setRootProperty("sendUpdateMessage", false);
    qDebug() << "handleLoginStatus" << keyword;

    // Runs before the keyword is looked up, so it also takes effect for a failure or an unknown
    // keyword.
    if (statusList.last() == QLatin1String("1")) {
        setRootProperty("staffOrTBX", true);
        qDebug() << "handleLoginStatus: staff";
    } else {
        qDebug() << "handleLoginStatus: not staff";
    }

    const StatusRule* rule = nullptr;
    for (const StatusRule& r : kStatusRules) {
        if (keyword == QLatin1String(r.keyword))
            rule = &r;
    }
    if (!rule)
        return keyword; // "serverFailure", "Failure" and anything unknown change nothing
    // Guards the fixed indexes below. A short list leaves the banner, the login texts and the
    // stored settings as they were.
    if (n < rule->itemsNeeded) {
        qDebug() << "handleLoginStatus: too few items for" << keyword << n;
        return keyword;
    }

    const QString crlf = QStringLiteral("\r\n");
    if (keyword == QLatin1String("current")) {
        setRootProperty("bannerVisible", false);
        setRootProperty("loginBehaviorIndex", 0);
        setRootProperty("aboutMobileString", statusList.at(1));
    } else if (keyword == QLatin1String("updatepreferred")) {
        // Items 4 and 5 are joined without a gap, and item 3 follows on a new line.
        const QString text = statusList.at(4) + statusList.at(5) + crlf + statusList.at(3);
        qDebug() << "handleLoginStatus: update preferred";
        setRootProperty("bannerVisible", false);
        setRootProperty("loginMessageText", text);
        setRootProperty("sendUpdateMessage", true);
        setRootProperty("loginMessagePointSize", 24);
        setRootProperty("loginBehaviorIndex", 0);
        setRootProperty("aboutMobileString", statusList.at(1));
        publicMessage(QStringLiteral("Attention"), text);
    } else {
        // Both remaining keywords show the banner and set the behavior index to 1, where the other
        // two set 0. They differ only in the text: updateonly joins items 4 and 3, notallowed
        // takes item 1.
        const QString text =
            keyword == QLatin1String("updateonly") ? statusList.at(4) + crlf + statusList.at(3) : statusList.at(1);
        setRootProperty("bannerVisible", true);
        setRootProperty("loginMessagePointSize", 24);
        setRootProperty("loginMessageText", text);
        setRootProperty("loginBehaviorIndex", 1);
    }

    settings.setAnyValue(QStringLiteral("UUID"), statusList.last());
    // Counted from the end, so extra items in the middle do not shift it: with 7 items and a rule
    // of 3, index 4 is read. Text that is no number is stored as 0.
    settings.setAnyValue(QStringLiteral("OriginalID"), statusList.at(n - rule->originalIdFromEnd).toInt());
    return keyword;
}

void QVLTableIndex::publicMessage(QString title, QString message)
{
    qDebug() << "publicMessage" << title << message;
    if (mobileLobby)
        mobileLobby->showMessageToUser(QTMessageType(0), title, message);
}

void QVLTableIndex::showAlertMessage(QString title, QString message)
{
    if (mobileLobby)
        mobileLobby->showAlertMessage(title, message);
}

// Like the other queries that read the screen, gives 0 when there is no primary screen, so a
// caller must not divide by the result untested.
double QVLTableIndex::pixelsXToInch() const
{
    return screen() ? screen()->physicalDotsPerInchX() : 0.0;
}

double QVLTableIndex::pixelsYToInch() const
{
    return screen() ? screen()->physicalDotsPerInchY() : 0.0;
}

// The available area leaves out space the system keeps for itself, such as a task bar.
double QVLTableIndex::pixelScreenWidth() const
{
    return screen() ? screen()->availableGeometry().width() : 0.0;
}

double QVLTableIndex::pixelScreenHeight() const
{
    return screen() ? screen()->availableGeometry().height() : 0.0;
}

// The virtual geometry spans the whole virtual desktop, so with several screens this can exceed
// the height of the primary one.
int QVLTableIndex::getScreenHeight() const
{
    return screen() ? screen()->virtualGeometry().height() : 0;
}

// Measures a sample row of text in the application font at 12 points; the screen itself is not
// asked. The result changes with the font, not with the display.
int QVLTableIndex::getScreenWidth() const
{
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXXXXX  XXXXXXX  XXXXXX"));
}

QString QVLTableIndex::getMobileVersion(int) const
{
    return QString::fromLatin1(kMobileVersion);
}

QString QVLTableIndex::getPlatformType() const
{
    return getOSType();
}

// The name can be null even with a connection, so both cases end in an empty string.
QString QVLTableIndex::getLobbyName() const
{
    const QVL_LobbyComm* comm = lobbyConnection();
    const char* name = comm ? comm->Get_LobbyName() : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

bool QVLTableIndex::isRoomRanked() const
{
    const QVL_LobbyComm* comm = lobbyConnection();
    return comm && (comm->Get_LobbyType() & kLobbyTypeRanked);
}

bool QVLTableIndex::isRoomRated() const
{
    const QVL_LobbyComm* comm = lobbyConnection();
    return comm && (comm->Get_LobbyType() & kLobbyTypeRated);
}

bool QVLTableIndex::isVisible() const
{
    // Without a connection nobody sees the user either way; the page then offers "Go Invisible".
    const QVL_LobbyComm* comm = lobbyConnection();
    if (!comm)
        return true;
    const uint32_t permits = comm->Get_Permissions();
    // Invisible needs the invisible bit set and the chat bit clear: 0x40000000 gives false, while
    // 0x40000008 gives true.
    return !((permits & kPermitInvisible) && !(permits & kPermitChat));
}

void QVLTableIndex::updateModel()
{
    // The fixed box of rows 0 to 100 and columns 0 to 5, as far as the model has them.
    const int rows = rowCount();
    // The end of the range is clamped to the model: 30 rows and 4 columns end at row 29, column 3,
    // and 250 rows end at row 100. An empty model emits nothing.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(qMin(rows - 1, 100), qMin(columnCount() - 1, 5)));
}

QString QVLTableIndex::loadListings()
{
    return QStringLiteral("Success");
}

void QVLTableIndex::qLog(QString) {}

// An unknown name has a negative id. It gets no table records and a blank player item, so the text
// still comes out and ends with the line about just chatting.
QString QVLTableIndex::generateTableList(QString uname)
{
    const long id = pop.getLobbyUseridByPlayerName(uname);
    // The records as they stand: looking at a status text must not count the table time-out down.
    const QHash<int, populationList::atTableTrack> records =
        id < 0 ? QHash<int, populationList::atTableTrack>() : pop.atTable.value(quint64(id));
    const PlayerItem player = id < 0 ? PlayerItem(0, "", nullptr, 0, 0, 0, 0, 0) : pop.retrievePlayerItem(quint64(id));
    const QVL_LobbyComm* comm = lobbyConnection();
    const uint32_t lobbyType = comm ? comm->Get_LobbyType() : 0;

    QString text;
    if (lobbyType & kLobbyTypeRated) {
        const qint32* r = player.ratings;
        // Summed in 64 bits so that large counts cannot overflow. Won, lost and r[4] make up the
        // finished matches; the unfinished ones are the total in r[1] less this sum.
        const qint64 finished = qint64(r[2]) + r[3] + r[4];
        QString percentage = QStringLiteral("00.00%");
        if (finished > 0) {
            // With 3 won, 5 lost and 2 in r[4], p is 30.00. Below 10 a zero is put in front, so 1
            // win in 20 reads 05.00%.
            const double p = double(r[2]) / double(finished) * 100.0;
            percentage = QString::number(p, 'f', 2) + QLatin1Char('%');
            if (p >= 0 && p < 10)
                percentage.prepend(QLatin1Char('0'));
        }
        text = QStringLiteral("%1\n").arg(uname);
        text += QStringLiteral("Ratings: %1\nMatches: %2\nWon: %3\nLoss: %4\nExperience: %5\nUnfinished: %6\n"
                               "Percentage wins: %7\n")
                    .arg(r[0])
                    .arg(r[1])
                    .arg(r[2])
                    .arg(r[3])
                    .arg(r[6])
                    .arg(qint64(r[1]) - finished)
                    .arg(percentage);
    }
    if (lobbyType & kLobbyTypeRanked) {
        // The name heads the text once. If the ratings part has already written it, a dividing
        // line goes here instead.
        if (text.isEmpty())
            text = QStringLiteral("%1\n").arg(uname);
        else
            text += QStringLiteral("--------------\n");
        text += QStringLiteral("Ladder Rank: %1\n").arg(player.ranking);
    }
    if (!text.isEmpty())
        text += QStringLiteral("---------------\n");

    if (records.isEmpty()) {
        text += QStringLiteral("%1 is just chatting.").arg(uname);
    } else {
        text += QStringLiteral("%1\n").arg(uname);
        for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
            // Keys count tables from 0, and so do the positions of players: key 4 with position 2
            // reads table 5, seat 3. A watcher's position is the negated seat number, so -2 reads
            // seat 2 with nothing added.
            const int tableNumber = it.key() + 1;
            const int s = it->seatPosition;
            if (s < 0) {
                // Widened before the sign is turned, because negating the smallest int would
                // overflow.
                text += QStringLiteral("kibitzes at table %1, seat %2\n").arg(tableNumber).arg(-qint64(s));
                continue;
            }
            // A record beyond the table list or its seats reads as a running game.
            const Table* t = table(tableNumber);
            const Seat* seat = t ? t->seat(s + 1) : nullptr;
            // Only a seat still marked kTakenIdle reads as sitting. One that has been confirmed
            // reads as playing.
            const bool waiting = seat && (seat->state & Seat::kTakenIdle);
            text += QStringLiteral("%1 at table %2, seat %3\n")
                        .arg(waiting ? QStringLiteral("sits") : QStringLiteral("plays"))
                        .arg(tableNumber)
                        .arg(s + 1);
        }
    }
    // Done last, so the parts above can be built with plain newlines and each one gets its break
    // exactly once.
    text.replace(QStringLiteral("\n"), QStringLiteral("<br />\n"));
    return text;
}

void QVLTableIndex::saveGameOptions(int tableNum, QString pType, QVariantList bList, int, int)
{
    // Seven switches; entries the page did not send (the resign page's Cancel sends six) and
    // entries that are no number count as 0.
    int values[7] = {0, 0, 0, 0, 0, 0, 0};
    // Entries past the seventh are ignored, so the array handed to the game has exactly seven
    // values whatever the page sent.
    for (int i = 0; i < 7 && i < bList.size(); ++i) {
        bool ok = false;
        const int v = bList.at(i).toInt(&ok);
        values[i] = ok ? v : 0;
    }
    // constFind adds no entry for a table without a game, and a stored null pointer is treated the
    // same way. A pType other than the two below changes nothing.
    const auto it = qvlGame.constFind(tableNum);
    if (it == qvlGame.constEnd() || !*it)
        return;
    if (pType == QLatin1String("Game Options"))
        (*it)->updateGameOptions(values);
    else if (pType == QLatin1String("Resign Options"))
        (*it)->updateResignOptions(values);
}

void QVLTableIndex::invokeGameOptions(int tableNum)
{
    const auto it = qvlGame.constFind(tableNum);
    if (it != qvlGame.constEnd() && *it)
        (*it)->invokeGameOptions();
}

void QVLTableIndex::setupMenu1(QString line)
{
    menu1.setupMenu(line);
}

void QVLTableIndex::setupMenu2(QString line)
{
    menu2.setupMenu(line);
}

QString QVLTableIndex::getMenu1Name() const
{
    return menu1.getMenuName();
}

QString QVLTableIndex::getMenu2Name() const
{
    return menu2.getMenuName();
}

QString QVLTableIndex::getRemoveFriendsMenuName() const
{
    return friendsMenu.getMenuName();
}
