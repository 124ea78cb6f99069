#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

class QVLMobileLobby;

// The hand history of a card game's table: row r shows hand r + 1 with its eleven texts.
class handHistory : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        HandRole = Qt::UserRole + 1,
        Bid1aRole,
        Bid1bRole,
        Bonus1Role,
        Points1Role,
        Bag1Role,
        Bid2aRole,
        Bid2bRole,
        Bonus2Role,
        Points2Role,
        Bag2Role
    };
    static constexpr int kColumns = 11;

    handHistory();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Copies the hands 1 to n of history (n its number of entries); hands above n stay.
    void setUpHandHistory(const QHash<int, QStringList>& history, QVLMobileLobby* lobby);

private:
    QHash<int, QStringList> rows;
    QVLMobileLobby* lobbyWindow = nullptr;
};
