#pragma once

#include <QAbstractListModel>

class showMenu : public QAbstractListModel
{
    Q_OBJECT

public:
    showMenu() = default;
    void reset();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};
