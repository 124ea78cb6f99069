#include "handHistory.h"

handHistory::handHistory() : QAbstractListModel(nullptr) {}

int handHistory::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int handHistory::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant handHistory::data(const QModelIndex& index, int role) const
{
    if (role < HandRole || role > Bag2Role || !index.isValid())
        return {};
    // A hand with fewer than eleven texts shows empty ones in its missing columns.
    return rows.value(index.row() + 1).value(role - HandRole);
}

QHash<int, QByteArray> handHistory::roleNames() const
{
    return {{HandRole, "HandRole"},       {Bid1aRole, "Bid1aRole"},     {Bid1bRole, "Bid1bRole"},
            {Bonus1Role, "Bonus1Role"},   {Points1Role, "Points1Role"}, {Bag1Role, "Bag1Role"},
            {Bid2aRole, "Bid2aRole"},     {Bid2bRole, "Bid2bRole"},     {Bonus2Role, "Bonus2Role"},
            {Points2Role, "Points2Role"}, {Bag2Role, "Bag2Role"}};
}

void handHistory::setUpHandHistory(const QHash<int, QStringList>& history, QVLMobileLobby* lobby)
{
    lobbyWindow = lobby;
    // Only the keys 1 to n are taken, so the copy ends whatever keys the history holds; a
    // missing hand is left out and its row shows empty texts.
    beginResetModel();
    const int n = history.size();
    for (int hand = 1; hand <= n; ++hand) {
        const auto it = history.constFind(hand);
        if (it != history.constEnd())
            rows.insert(hand, *it);
    }
    endResetModel();
}
