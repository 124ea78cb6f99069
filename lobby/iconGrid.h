#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <array>

#include "iconCatalogue.h"

// The emoticon picker's grid: the icons of one catalogue tab, each with its picture number and
// its macro. The tab lists are built once from the generated catalogue.
class iconGrid : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, macroRole, numberRole };

    iconGrid();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Puts every tab's lists into the two tables, replacing what they held.
    void initializeMasterList();

    const QHash<int, QList<int>>& numberTable() const { return tabNumbers; }
    const QHash<int, QStringList>& macroTable() const { return tabMacros; }
    const QList<int>& numberList(int tab) const { return numberLists.at(size_t(tab)); }
    const QStringList& macroList(int tab) const { return macroLists.at(size_t(tab)); }

public slots:
    void setTab(int newVal);
    int getTab(int newVal = 0) const;

private:
    int currentTab = 0;
    QHash<int, QList<int>> tabNumbers;
    QHash<int, QStringList> tabMacros;
    std::array<QList<int>, kIconCatalogueTabCount> numberLists;
    std::array<QStringList, kIconCatalogueTabCount> macroLists;
};
