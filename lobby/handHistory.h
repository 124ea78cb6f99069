#pragma once

#include <QAbstractListModel>

class handHistory : public QAbstractListModel
{
    Q_OBJECT

public:
    handHistory() = default;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};
