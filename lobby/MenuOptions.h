#pragma once

#include <QObject>

class MenuOptions : public QObject
{
    Q_OBJECT

public:
    MenuOptions() = default;
};
