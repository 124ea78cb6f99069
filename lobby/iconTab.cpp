#include "iconTab.h"

int iconTab::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant iconTab::data(const QModelIndex&, int) const
{
    return QVariant();
}
