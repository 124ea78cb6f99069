#ifndef QVLSITEINDEX_H
#define QVLSITEINDEX_H

#include "SiteLine.h"
#include "networkConnect.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QVector>
#include <QStringList>
#include <QVariant>

// The site's front for the pages ("siteModel"): site login and lobby listing, status request,
// block check, and the list model of the listing with a group header before each room type.
class QVLSiteIndex : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 1, // 257
        GameNameRole,
        RoomNameRole,
        GameTypeRole,
        GameIPAddress,
        RoomTypeRole,
        NumPeopleRole,
        RoomParamsRole // 264
    };

    // Longest waits for the site's replies, in milliseconds.
    static constexpr int listingTimeoutMs = 120000;
    static constexpr int statusTimeoutMs = 60000;
    static constexpr int blockTimeoutMs = 60000;

    explicit QVLSiteIndex(QObject* parent = nullptr);

    // Appends the line at the end, after a group header row when it starts a new room type.
    void addSiteLine(SiteLine line);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Clock seam: replaces the three waits above (tests use short ones).
    void setTimeouts(int listingMs, int statusMs, int blockMs);

public slots:
    QString loadListings(bool skipLogin = false, QString searchString = QString());
    QStringList initializeConnection(QString mobileName, QString mVersion, QString macid);
    void setupSiteIndex(int mode, int row = 0);
    int getScreenHeight();
    int getScreenWidth();
    void updateYahtzee(int row);
    void setZeroPermanently(int row);
    void updateModel();
    void updateCalcModel(int dice1, int dice2, int dice3, int dice4, int dice5);
    void clearCalcModel();
    QString returnUsername();
    QString returnPassword();
    void updateCredentials(QString uname, QString pword);
    void qLog(QVariant msg);
    bool callGame(QString port, QString GameType, QString ipaddress);
    void logout();
    QString requestBlockedInfo(int port);

private:
    void appendRow(SiteLine line);
    void notifyRowsChanged();
    // The first row that a line with this type and name sorts before or at: of a greater room type,
    // or of the same type with a name not before it; -1 for none.
    int firstRowNotBefore(int roomtype, const QString& roomname) const;

    // Per room type, its rows in order and the running greatest name among them, so that the search
    // above costs a binary search per type instead of a walk over every row.
    struct TypeRows {
        QVector<int> rows;
        QVector<QString> maxNames;
    };
    QMap<int, TypeRows> rowsByType;

    networkConnect webClient;
    QString userName;
    QString userPassword;
    QString listingText;
    QList<SiteLine> siteLines;

    bool m_rebuilding = false; // rows appended inside a model reset are not announced one by one
    int m_listingTimeoutMs = listingTimeoutMs;
    int m_statusTimeoutMs = statusTimeoutMs;
    int m_blockTimeoutMs = blockTimeoutMs;
};

#endif // QVLSITEINDEX_H
