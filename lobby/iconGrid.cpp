#include "iconGrid.h"

int iconGrid::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant iconGrid::data(const QModelIndex&, int) const
{
    return QVariant();
}

void iconGrid::initializeMasterList() {}
