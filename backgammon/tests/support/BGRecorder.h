#pragma once

#include "BGGameFlow.h"
#include "BGGameMessages.h"
#include "BGGameRules.h"
#include "BGHostServices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <random>

// Stands in for the game object around the rules: answers host calls from a seeded generator
// (or a queue of set values) and records every call in order.
class BGRecorder : public BGHostServices, public BGGameMessages, public BGGameFlow
{
public:
    struct Call {
        QString name;
        int a = 0;
        int b = 0;
        int c = 0;
        QString text;
    };

    unsigned int Rand(unsigned int n) override;
    void SRand(unsigned int seed) override { record("SRand", int(seed)); }
    qint64 currentTime() override { return now; }
    void StartTimer(int id, int ms) override { record("StartTimer", id, ms); }
    void SoundStart(int number) override { record("SoundStart", number); }
    void CallDatabase(const QString& query, short v) override { record("CallDatabase", v, 0, 0, query); }
    void GetNewRandomNumbers(unsigned short count, unsigned long tag) override
    {
        record("GetNewRandomNumbers", count, int(tag));
    }
    bool MsgBox(const QString& informative, const QString& text, int type) override
    {
        record("MsgBox", type, 0, 0, informative + QLatin1Char('|') + text);
        return true;
    }

    void Do_SendGameMsg(int code, int value) override { record("Send", code, value); }
    void BotGameMsg(int code, int value) override { record("Bot", code, value); }
    void Do_Receive_Player(int fromUser, int code, int value) override { record("Receive", fromUser, code, value); }

    void Redraw() override { record("Redraw"); }
    void EndMove() override { record("EndMove"); }
    void DoEndGame_Loser(int points) override { record("DoEndGame_Loser", points); }
    void DoEndMatch_Loser(int points) override { record("DoEndMatch_Loser", points); }
    void ML_addMove(int side, int kind, int value) override { record("ML_addMove", side, kind, value); }
    void ML_WriteFile() override { record("ML_WriteFile"); }
    void Do_RatedMatchStart() override { record("Do_RatedMatchStart"); }
    void Do_RatedMatchSave(bool final) override { record("Do_RatedMatchSave", final ? 1 : 0); }
    void SetStateOwnerToSelf() override { record("SetStateOwnerToSelf"); }
    void SetOwnMoveTimer() override { record("SetOwnMoveTimer"); }
    void SetOpponentMoveTimer() override { record("SetOpponentMoveTimer"); }

    // Values Rand(0) returns before the generator takes over.
    void queueRand(std::initializer_list<unsigned int> values);
    // Host dice come from Rand(0) % 6 + 1: queues the values that produce these dice.
    void queueDice(std::initializer_list<int> dice);

    QVector<Call> calls(const QString& name) const;
    QStringList names() const;
    // The game messages sent, as (code, value) pairs.
    QVector<QPair<int, int>> sent() const;
    QStringList databaseTexts() const;
    bool hasTimer(int id, int ms) const;
    void clear() { log.clear(); }

    QVector<Call> log;
    qint64 now = 1700000000;
    bool recordRand = false;

private:
    void record(const char* name, int a = 0, int b = 0, int c = 0, const QString& text = QString());

    QList<unsigned int> m_queue;
    std::mt19937 m_rng{12345};
};

// The published fields of a Match ID in their order (cube, owner, on roll, Crawford, state, turn,
// double, resign, die 1, die 2, length, score 0, score 1); empty when it is not 9 bytes.
QVector<int> decodeMatchId(const QByteArray& id);
enum BGMatchIdField { Cube, Owner, OnRoll, Crawford, State, Turn, Doubled, Resign, Die1, Die2, Length, Score0, Score1 };

// The rules wired to a recorder, seated at seat 1, with a zero mask key unless a test sets one.
struct BGRulesFixture {
    BGRecorder rec;
    BGGameRules rules{&rec, &rec, &rec};

    BGRulesFixture();
    // Empties both boards; own checkers by own point, opponent checkers by own point too.
    void clearBoards();
    void own(int point, int count) { rules.ownBoard[point] = count; }
    void oppAtOwn(int ownPoint, int count) { rules.oppBoard[25 - ownPoint] = count; }
    // Fills borne-off counts so that each side has 15 checkers.
    void fillOff();
    void setDice(int d0, int d1);
    int usedRecords() const;
};
