/*
 * Logs in to the site, fetches the lobby listing as text and serves it as a flat list model.
 * loadListings sends the request, waits for the reply, keeps it in listingText and has
 * setupSiteIndex parse it. Each accepted line goes through addSiteLine, which decides on a group
 * header, to appendRow, where siteLines and rowsByType grow together. Those two must stay in step,
 * because the row search returns positions in siteLines. The status and block requests share
 * webClient but leave the rows alone.
 */
#include "QVLSiteIndex.h"

#include "QVLSettings.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <algorithm>

QVLSiteIndex::QVLSiteIndex(QObject* parent) : QAbstractListModel(parent), webClient(this) {}

void QVLSiteIndex::setTimeouts(int listingMs, int statusMs, int blockMs)
{
    m_listingTimeoutMs = listingMs;
    m_statusTimeoutMs = statusMs;
    m_blockTimeoutMs = blockMs;
}

QString QVLSiteIndex::loadListings(bool skipLogin, QString searchString)
{
    QString listingUrl = networkConnect::siteBaseUrl() + QLatin1String("xx2008xx/mlisting.php");
    // With skipLogin the credentials come from the settings and the search applies; without it,
    // updateCredentials must have filled userName and userPassword, and searchString is ignored.
    if (skipLogin) {
        qDebug() << "getting username and password";
        const QString nick = settings.username();
        if (!searchString.isEmpty()) {
            // Encoding keeps a character such as & inside the value: "a&b" becomes ss=a%26b.
            listingUrl += QLatin1String("?ss=") + QString::fromLatin1(QUrl::toPercentEncoding(searchString));
            qDebug() << "searchString" << searchString << nick;
        } else {
            qDebug() << "searchString empty" << nick;
        }
        webClient.loginConnection(listingUrl, nick, settings.password());
    } else {
        webClient.loginConnection(listingUrl, userName, userPassword);
    }

    QString reply;
    // Every outcome but Replied is reported as Timeout. On this and the next failure the former
    // listing and its rows stay.
    if (webClient.waitForReply(m_listingTimeoutMs, &reply) != networkConnect::WaitResult::Replied)
        return QStringLiteral("Timeout");
    if (reply.isEmpty())
        return QStringLiteral("LoginFailure");
    listingText = reply;
    setupSiteIndex(0, 0);
    return QStringLiteral("Success");
}

QStringList QVLSiteIndex::initializeConnection(QString mobileName, QString mVersion, QString macid)
{
    webClient.requestInfo(mobileName, mVersion, settings.username(), macid,
                          settings.anyValue(QStringLiteral("OriginalID"), 0).toInt());
    QString reply;
    if (webClient.waitForReply(m_statusTimeoutMs, &reply) != networkConnect::WaitResult::Replied)
        return {QStringLiteral("Failure")};
    // A reply without a bar, the empty one included, splits into a single field and counts as a
    // server failure; "a|" gives two fields and passes.
    const QStringList fields = reply.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (fields.size() <= 1)
        return {QStringLiteral("serverFailure")};
    return fields;
}

QString QVLSiteIndex::requestBlockedInfo(int port)
{
    webClient.requestBlockedInfo(port, settings.username());
    QString reply;
    if (webClient.waitForReply(m_blockTimeoutMs, &reply) != networkConnect::WaitResult::Replied)
        return QStringLiteral("T"); // no answer counts as blocked
    return reply;
}

void QVLSiteIndex::setupSiteIndex(int /*mode*/, int row)
{
    // One reset around the whole rebuild: views never see the rows emptied and refilled piecemeal.
    beginResetModel();
    m_rebuilding = true;
    siteLines.clear();
    rowsByType.clear();
    const QStringList lines = listingText.split(QLatin1Char('\n'));
    if (row < lines.size()) {
        // The first field a line must have to be kept, taken from column row + 1 of the latest
        // START line. With "START|1|2", row 0 keeps the lines beginning "1|" and row 1 those
        // beginning "2|".
        QString key;
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
            if (line.contains(QLatin1String("START"))) {
                if (row + 1 >= 0 && row + 1 < fields.size())
                    key = fields.at(row + 1);
                continue;
            }
            // Fields 1 to 6 are read below, so a shorter line is dropped. A room type or people
            // count that is not a number becomes 0.
            if (fields.size() < 7 || fields.at(0) != key)
                continue;
            addSiteLine(SiteLine(fields.at(1), fields.at(2), fields.at(0), fields.at(3), fields.at(4).toInt(),
                                 fields.at(5).toInt(), fields.at(6)));
        }
    }
    m_rebuilding = false;
    endResetModel();
    notifyRowsChanged();
}

void QVLSiteIndex::appendRow(SiteLine line)
{
    // The size before the append is the new row's position; it must be taken first, and it stays
    // right because rows are only added at the end.
    const int row = siteLines.size();
    line.updateIndex(row);
    if (!m_rebuilding)
        beginInsertRows(QModelIndex(), row, row);
    siteLines.append(line);
    TypeRows& same = rowsByType[line.roomtype()];
    same.rows.append(row);
    // Keeps maxNames from ever falling, as the binary search requires. Names "5001", "5003",
    // "5002" store "5001", "5003", "5003"; a search for "5002" then stops at the second entry, the
    // first row not before it.
    same.maxNames.append(same.maxNames.isEmpty() || same.maxNames.last() < line.roomname() ? line.roomname()
                                                                                          : same.maxNames.last());
    if (!m_rebuilding)
        endInsertRows();
}

int QVLSiteIndex::firstRowNotBefore(int roomtype, const QString& roomname) const
{
    int first = -1;
    // Row numbers ascend within a type, so the first entry is that type's earliest row; the
    // smallest over all greater types is kept.
    for (auto it = rowsByType.upperBound(roomtype); it != rowsByType.constEnd(); ++it) {
        if (!it->rows.isEmpty() && (first < 0 || it->rows.first() < first))
            first = it->rows.first();
    }
    const auto same = rowsByType.constFind(roomtype);
    if (same != rowsByType.constEnd()) {
        // The running greatest name first reaches the name at the first row whose own name does.
        const auto at = std::lower_bound(same->maxNames.cbegin(), same->maxNames.cend(), roomname);
        if (at != same->maxNames.cend()) {
            const int row = same->rows.at(int(at - same->maxNames.cbegin()));
            if (first < 0 || row < first)
                first = row;
        }
    }
    return first;
}

void QVLSiteIndex::addSiteLine(SiteLine line)
{
    const SiteLine header(QString(), QString(), QString(), QString(), line.roomtype(), line.numpeople(),
                          line.roomparams());
    // A line without a room name is added as it stands, with no header.
    if (line.roomname().isEmpty()) {
        appendRow(line);
        return;
    }
    // Lines "5001" and "5002" of type 1, then "5003" of type 2, give the rows Group, 5001, 5002,
    // header, 5003: the header comes in where the type changes.
    if (siteLines.isEmpty()) {
        SiteLine first = header;
        // This name takes part in later comparisons. Letters sort after digits, so a search for
        // "5002" in the first group already stops at this row.
        first.updateRoomname(QStringLiteral("Group"));
        appendRow(first);
        appendRow(line);
        return;
    }
    const int i = firstRowNotBefore(line.roomtype(), line.roomname());
    if (i >= 0) {
        if (siteLines.at(i).roomtype() != line.roomtype() && (i == 0 || siteLines.at(i - 1).roomtype() != line.roomtype()))
            appendRow(header);
        appendRow(line);
        return;
    }
    if (siteLines.last().roomtype() != line.roomtype())
        appendRow(header);
    appendRow(line);
}

int QVLSiteIndex::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : siteLines.size();
}

int QVLSiteIndex::columnCount(const QModelIndex& parent) const
{
    // notifyRowsChanged depends on this count: index() gives an invalid index for a column outside
    // it. data ignores the column.
    return parent.isValid() ? 0 : 5;
}

QVariant QVLSiteIndex::data(const QModelIndex& index, int role) const
{
    // A stale or foreign row number yields an empty value instead of reading past the list.
    if (!index.isValid() || index.row() < 0 || index.row() >= siteLines.size())
        return QVariant();
    const SiteLine& line = siteLines.at(index.row());
    switch (role) {
    case IdRole:
        return line.index();
    case GameNameRole:
        return line.gamename();
    case RoomNameRole:
        return line.roomname();
    case GameTypeRole:
        return line.gametype();
    case GameIPAddress:
        return line.ipaddress();
    case RoomTypeRole:
        return line.roomtype();
    case NumPeopleRole:
        return line.numpeople();
    case RoomParamsRole:
        return line.roomparams();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> QVLSiteIndex::roleNames() const
{
    return {{IdRole, "IdRole"},
            {GameNameRole, "GameNameRole"},
            {RoomNameRole, "RoomNameRole"},
            {GameTypeRole, "GameTypeRole"},
            {GameIPAddress, "GameIPAddress"},
            {RoomTypeRole, "RoomTypeRole"},
            {NumPeopleRole, "NumPeopleRole"},
            {RoomParamsRole, "RoomParamsRole"}};
}

void QVLSiteIndex::notifyRowsChanged()
{
    // Only over rows that exist; an empty model has nothing to announce.
    if (siteLines.isEmpty())
        return;
    // Covers the whole model with one signal, so views read every row again.
    emit dataChanged(index(0, 0), index(siteLines.size() - 1, columnCount() - 1));
}

int QVLSiteIndex::getScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens of the desktop: two 1080-pixel screens stacked give
    // 2160. Without a screen the result is 0.
    return screen ? screen->virtualGeometry().height() : 0;
}

int QVLSiteIndex::getScreenWidth()
{
    // The result is the pixel width of a sample text in the application font at 12 points, not a
    // measure of the screen.
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("XXXXXXXXXXX  XXXXXXX  XXXXXX"));
}

void QVLSiteIndex::updateYahtzee(int /*row*/) {}

void QVLSiteIndex::setZeroPermanently(int /*row*/)
{
    // The argument changes nothing in the rows; views are only told to read them again.
    notifyRowsChanged();
}

void QVLSiteIndex::updateModel()
{
    notifyRowsChanged();
}

void QVLSiteIndex::updateCalcModel(int, int, int, int, int)
{
    notifyRowsChanged();
}

void QVLSiteIndex::clearCalcModel()
{
    notifyRowsChanged();
}

QString QVLSiteIndex::returnUsername()
{
    return settings.username();
}

QString QVLSiteIndex::returnPassword()
{
    // Kept for the pages' interface, but never hands the clear password to a page.
    return QString();
}

void QVLSiteIndex::updateCredentials(QString uname, QString pword)
{
    // Both copies are needed: loadListings reads the settings when skipLogin is set and the two
    // members otherwise.
    settings.setUsername(uname);
    settings.setPassword(pword);
    userName = uname;
    userPassword = pword;
}

void QVLSiteIndex::qLog(QVariant /*msg*/) {}

bool QVLSiteIndex::callGame(QString port, QString /*GameType*/, QString ipaddress)
{
    // Only records where to connect; the result is false whatever the input.
    settings.setPortToInit(port.toInt()); // not a number: 0
    settings.setAddressToInit(ipaddress);
    return false;
}

void QVLSiteIndex::logout()
{
    // Cuts every connection from webClient's signals to any receiver. Rows, listing text and
    // stored credentials stay as they are.
    QObject::disconnect(&webClient, nullptr, nullptr, nullptr);
}
