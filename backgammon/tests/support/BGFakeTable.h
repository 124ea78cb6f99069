#pragma once

#include "BGTableLink.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

class QVLGame;

// Several backgammon games at one table, as the lobby server and the host would carry them:
// table messages reach every game at the table, the sender's own included (the server's echo),
// one-user messages reach that user's game; timers run on a clock the test advances by hand;
// random numbers and answers to modal boxes come from scripts. Calls into parts of the game that
// are not built yet are recorded per game.
class BGFakeTable
{
public:
    // One message as it went on the wire.
    struct Wire {
        int from = 0;
        int to = 0; // 0: the table
        int code = 0;
        int value = 0;
        QByteArray data;
    };

    // The link of one game at the table.
    class Seat : public BGTableLink
    {
    public:
        Seat(BGFakeTable* table, int userId) : table(table), userId(userId) {}

        unsigned int Rand(unsigned int n) override;
        void SRand(unsigned int) override {}
        qint64 currentTime() override;
        void StartTimer(int id, int ms) override;
        void SoundStart(int number) override { sounds << number; }
        void CallDatabase(const QString& query, short v) override;
        void GetNewRandomNumbers(unsigned short count, unsigned long tag) override;
        bool MsgBox(const QString& informative, const QString& text, int type) override;
        void SendGameMsg(int code, int value, const char* data, int len) override;
        void SendGameMsg2(int toUser, int code, int value, const char* data, int len) override;
        void AddChat(const QString& name, const QString& text) override { chat << name + QLatin1Char('|') + text; }
        void note(const char* what, int a, int b) override;
        int ChoiceBox(const QString& text, const QStringList& buttons, int defaultIndex) override;
        void ReportScore(const QByteArray& text) override { scores << text; }
        // Stored-match services: "what(key...)" in services, a saved block in storedBlocks; the
        // end of a match as "what(ids|places|word)"; the query as "MatchQuery(user)"; leaving as
        // "ExitGame()".
        void MatchService(const char* what, int count, const int* key, const QByteArray& block) override;
        void MatchResult(const char* what, int count, const int* ids, const short* places, short word) override;
        void MatchQuery(int userId) override;
        void ExitGame() override { services << QStringLiteral("ExitGame()"); }
        void ReportResult(const QByteArray& text) override { results << text; }
        // A real GET through the host's GetURL when the URL is under the table's web root, else
        // nothing comes; every URL asked for is kept in urls.
        int GetURL(const QString& url, char* buffer, int len) override;
        unsigned int LobbyType() override { return table->lobbyType; }

        BGFakeTable* table;
        int userId;
        QPointer<QVLGame> game;
        QList<int> sounds;
        QStringList database;
        QStringList chat;
        QStringList notes;
        QStringList boxes; // "type|informative|text", for a choice box "choice|text|button|button..."
        QByteArrayList scores;
        QByteArrayList results;
        QStringList services;
        QByteArrayList storedBlocks;
        QStringList urls;
    };

    explicit BGFakeTable(const char* tableOptions = "", int tableNumber = 7);
    ~BGFakeTable();
    BGFakeTable(const BGFakeTable&) = delete;
    BGFakeTable& operator=(const BGFakeTable&) = delete;

    // Makes a game for the user, links it and initialises it at the seat (negative: watching).
    QVLGame* join(int userId, const char* nick, int seat, int players = 2);
    // The same without InitializeGame (no settings store read or written): identity and table only.
    QVLGame* place(int userId, const char* nick, int seat);
    // Links a game made elsewhere (a recording one) as the user's; the table deletes it.
    Seat* adopt(QVLGame* game, int userId);
    Seat* seat(int userId) const;
    // Deletes the user's game at once (its timers with it).
    void leave(int userId);

    // Delivers every message on the wire, in order, including those sent meanwhile.
    int deliver();
    // Moves the clock on, firing each due timer in time order (a repeating timer as often as its
    // period fits), and delivering messages after each tick.
    void advance(int ms);
    bool timerRunning(int userId, int id) const;
    int timerPeriod(int userId, int id) const;

    void queueRand(std::initializer_list<unsigned int> values);
    // Answers to modal boxes in order (true: Yes or OK); without one a box answers false.
    void queueAnswers(std::initializer_list<bool> answers);
    // Answers to choice boxes in order (the button's index); without one a box answers -1.
    void queueChoices(std::initializer_list<int> choices);
    // Runs while the next modal box (of either kind) is open, before it answers: what the nested
    // event loop would deliver meanwhile.
    void whileNextBoxOpen(std::function<void()> action);

    // Makes the game objects (a test's subclass); null: QVLGame.
    std::function<QVLGame*(char* tableOptions)> makeGame;

    // The web root the games may reach (a local relay's address); empty: no web.
    QString webRoot;

    QList<Wire> wire;           // every message sent, in order
    QList<Wire> pending;        // not yet delivered
    qint64 now = 1700000000000; // milliseconds
    const int tableNumber;
    QByteArray options;
    // The lobby's type as the lobby reports it to every game at the table (0x100: rated).
    unsigned int lobbyType = 0;
    // The stored-match services, the end of a match and the database calls are recorded and also
    // go through each game's own host services (VelmorGame), to the lobby connection of the
    // test's host: what they put on the wire.
    bool viaHost = false;

private:
    struct Timer {
        int period = 0;
        qint64 due = 0;
    };
    void put(int from, int to, int code, int value, const char* data, int len);

    std::vector<std::unique_ptr<Seat>> seats;
    QMap<QPair<int, int>, Timer> timers; // (user id, timer id)
    QList<unsigned int> randQueue;
    QList<bool> answers;
    QList<int> choices;
    QList<std::function<void()>> boxActions;
    void runBoxAction();
    QVLGame* newGame();
    std::mt19937 rng{2024};
};
