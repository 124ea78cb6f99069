#include "showMenu.h"

int showMenu::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant showMenu::data(const QModelIndex&, int) const
{
    return QVariant();
}

void showMenu::reset() {}
