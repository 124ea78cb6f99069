#include "handHistory.h"

int handHistory::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant handHistory::data(const QModelIndex&, int) const
{
    return QVariant();
}
