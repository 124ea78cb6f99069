#pragma once
// The lobby's models as the start-up wires them: a table index of two-seat tables connected to a
// lobby window, with a model tester on every model for the fixture's whole life.

#include "QVLMobileLobby.h"
#include "QVLTableIndex.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class LobbyFixture
{
public:
    explicit LobbyFixture(int seats = 2) : index(seats)
    {
        index.connectMobileLobby(&lobby);
        lobby.setLobbyTables(&index);
        for (QAbstractItemModel* m : models())
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    QList<QAbstractItemModel*> models() { return {&index, &index.pop, &index.lobbyChat, &index.tableChat}; }

    QVLMobileLobby lobby;
    QVLTableIndex index;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// A player record as the lobby's user records build them.
inline PlayerItem lobbyPlayer(uint id, const char* name, ushort sortWeight = 10, short icon = 3, ushort status = 16,
                              short node = 0)
{
    return PlayerItem(id, name, nullptr, status, 0, sortWeight, ushort(icon), node);
}

// Each suite runs with its own configuration and data folders, removed at the end.
#define QVL_LOBBY_TEST_MAIN(TestClass)                                                                                 \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir home;                                                                                            \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));                                        \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));                                            \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
