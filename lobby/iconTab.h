#pragma once

#include <QAbstractListModel>

class iconTab : public QAbstractListModel
{
    Q_OBJECT

public:
    iconTab() = default;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};
