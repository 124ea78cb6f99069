#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The names of the emoticon picker's tabs; row i names tab i of iconGrid.
class iconTab : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, tabRole };

    iconTab();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList tabNames;
};
