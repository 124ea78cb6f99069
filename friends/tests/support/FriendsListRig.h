#pragma once
// A friends list with its owning window and a model tester watching every change.

#include "QT_ClientWindow.h"
#include "friendsList.h"

#include <QAbstractItemModelTester>
#include <QStringList>

struct FriendsListRig {
    QT_ClientWindow window;
    friendsList model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    FriendsListRig() { model.parentWindow = &window; }

    QVariant at(int row, int role) const { return model.data(model.index(row, 0), role); }

    // One entry a row: "[group]" for a header row, the name for a member.
    QStringList rows() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool header = at(row, friendsList::UserIDRole).toInt() == -1 &&
                                at(row, friendsList::UserIDRole).userType() == QMetaType::Int;
            const QString name = at(row, friendsList::UserNameRole).toString();
            out << (header ? QStringLiteral("[%1]").arg(name) : name);
        }
        return out;
    }
};

inline PlayerItem friendRecord(uint id, const char* name, const char* group, ushort status = CS_ONLINE,
                               ushort weight = 0, short icon = 0)
{
    return PlayerItem(id, name, group, status, 0, weight, ushort(icon), 0);
}
