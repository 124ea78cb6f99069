/*
 * Copies the tab names once, in catalogue order, so that a row number here can be handed to
 * iconGrid::setTab as it stands, and serves them to a view under tabRole.
 */
#include "iconTab.h"

#include "iconCatalogue.h"

iconTab::iconTab() : QAbstractListModel(nullptr)
{
    for (const IconCatalogueTab& tab : kIconCatalogue)
        tabNames.append(QString::fromLatin1(tab.name));
}

int iconTab::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : tabNames.size();
}

int iconTab::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant iconTab::data(const QModelIndex& index, int role) const
{
    if (role != tabRole || !index.isValid() || index.row() < 0 || index.row() >= tabNames.size())
        return {};
    return tabNames.at(index.row());
}

QHash<int, QByteArray> iconTab::roleNames() const
{
    return {{IdRole, "IdRole"}, {tabRole, "tabRole"}};
}
