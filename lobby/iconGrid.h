#pragma once

#include <QAbstractListModel>

class iconGrid : public QAbstractListModel
{
    Q_OBJECT

public:
    iconGrid() = default;
    void initializeMasterList();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};
