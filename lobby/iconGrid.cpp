/*
 * Loads the emoticon catalogue once and serves the rows of one tab at a time. The constructor
 * fills numberLists and macroLists, then initializeMasterList copies them into the tables keyed by
 * tab that rowCount() and data() read, so the lists must be filled first. Row i takes its number
 * and its macro from the same position in two parallel lists, and setTab chooses which pair is
 * read.
 */
#include "iconGrid.h"

iconGrid::iconGrid() : QAbstractListModel(nullptr)
{
    for (int t = 0; t < kIconCatalogueTabCount; ++t) {
        const IconCatalogueTab& tab = kIconCatalogue[t];
        QList<int>& numbers = numberLists[size_t(t)];
        numbers.reserve(tab.count);
        for (int i = 0; i < tab.count; ++i)
            numbers.append(tab.numbers[i]);
    }
    for (int t = 0; t < kIconCatalogueTabCount; ++t) {
        const IconCatalogueTab& tab = kIconCatalogue[t];
        QStringList& macros = macroLists[size_t(t)];
        macros.reserve(tab.count);
        for (int i = 0; i < tab.count; ++i)
            macros.append(QString::fromLatin1(tab.macros[i]));
    }
    initializeMasterList();
}

void iconGrid::initializeMasterList()
{
    tabNumbers.clear();
    tabMacros.clear();
    for (int t = 0; t < kIconCatalogueTabCount; ++t)
        tabNumbers.insert(t, numberLists[size_t(t)]);
    for (int t = 0; t < kIconCatalogueTabCount; ++t)
        tabMacros.insert(t, macroLists[size_t(t)]);
}

int iconGrid::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const auto it = tabNumbers.constFind(currentTab);
    // An unknown tab counts as one without rows.
    return it == tabNumbers.constEnd() ? 0 : it->size();
}

int iconGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant iconGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    if (role == numberRole) {
        // value() gives an empty list for an unknown tab, so the bounds test then fails and the
        // result is an invalid QVariant.
        const QList<int> numbers = tabNumbers.value(currentTab);
        if (row >= 0 && row < numbers.size())
            return numbers.at(row);
    } else if (role == macroRole) {
        const QStringList macros = tabMacros.value(currentTab);
        if (row >= 0 && row < macros.size())
            return macros.at(row);
    }
    return {};
}

QHash<int, QByteArray> iconGrid::roleNames() const
{
    return {{IdRole, "IdRole"}, {macroRole, "macroRole"}, {numberRole, "numberRole"}};
}

void iconGrid::setTab(int newVal)
{
    // A reset, not a change of data: the tabs differ in length, and a view must drop the rows
    // of the previous tab.
    beginResetModel();
    currentTab = newVal;
    endResetModel();
}

int iconGrid::getTab(int) const
{
    // The argument plays no part in the result.
    return currentTab;
}
