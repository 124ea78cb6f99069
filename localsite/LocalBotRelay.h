#pragma once
// The bot engine relay of the local site: reads the bot's TutorRequest text and answers with a
// TutorResult that the bot's reader takes: a cube decision (owner and other values, "MWP green"
// and "greenWinG") when no dice are rolled, else the rank-1 move as one "movePart" per die.
// The decision is GNU Backgammon's when gnubg is installed (kept running and given the position with
// the request's match length, score, Crawford game, cube and Jacoby rule each time), otherwise, and
// whenever gnubg fails, the first legal play of the rules core and a plain no-double and take, said in
// the log.

#include "BGMoveGenerator.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

class LocalBotRelay
{
public:
    struct Request {
        int diceRed = 0, diceGreen = 0;
        int scoreRed = 0, scoreGreen = 0;
        int matchLength = 0;
        bool greenOnRoll = true;
        bool crawford = false;
        bool jacoby = false;
        int cube = 1;
        int cubeOwner = -1; // -1 centred, 0 red, 1 green
        int ply = 2;
        double noise = 0.0;
        int red[26] = {};   // red's own numbering: [0] off, [1..24] points, [25] bar
        int green[26] = {}; // green's own numbering
    };
    struct Evaluation {
        bool ok = false;
        double win = 0.5, winGammon = 0.1, loseGammon = 0.1; // for the side on roll
    };
    // gnubg's cube decision for the side on roll.
    struct Cube {
        Evaluation eval;
        double take = 0.0, pass = 1.0; // cubeful equities of the side on roll if doubled and taken / passed
        QByteArray advice;             // e.g. "Double, take", "Too good to redouble, pass"
    };
    using Step = QPair<int, int>; // from, to in the mover's numbering (25 bar, 0 off)

    // KeptRunning: gnubg processes that answer one request after another, as many as tables ask at
    // once up to a small bound. OnePerRequest: a process started for each request and ended after it
    // (what keeping them running saves; the relay's benchmark compares the two).
    enum class Runs { KeptRunning, OnePerRequest };

    // gnubg's path; empty disables it (then the rules core answers).
    explicit LocalBotRelay(QString gnubgPath = findGnubg(), Runs runs = Runs::KeptRunning);
    ~LocalBotRelay();

    static QString findGnubg();
    bool usesGnubg() const { return !m_Gnubg.isEmpty(); }
    // How long gnubg may take over one request (its wait for a free process and its start included)
    // before it is ended and the rules core answers instead.
    void setTimeoutMs(int ms) { m_TimeoutMs = ms; }
    // How many gnubg processes the relay has started so far.
    int gnubgStarts() const;
    // The ids of the gnubg processes running now.
    QList<qint64> gnubgPids() const;
    // A gnubg process idle this long is ended while another one runs (120 s unless set).
    void setIdleMs(int ms);
    // A gnubg process is ended after answering this many requests, and another one started when it
    // was the last, so that gnubg's memory cannot creep (500 unless set).
    void setRequestsPerProcess(int n);

    // False for a text that is not a well-formed request (the web server answers 400).
    static bool parse(const QByteArray& text, Request* out);
    // Safe from several threads at once. gnubgMs gets the time gnubg spent evaluating, as gnubg timed
    // it (0 when gnubg did not answer).
    QByteArray answer(const Request& request, double* gnubgMs = nullptr) const;
    static QByteArray aliveText() { return "BGBlitz Server is alive!"; }

    // Every legal play of the roll as single-die steps, in search order (highest point first).
    static QList<QList<Step>> legalPlays(const BGPosition& pos, int die1, int die2);
    static QByteArray positionId(const BGPosition& pos); // gnubg's id, the mover on roll

private:
    class Gnubg;
    // gnubg's chosen final position (its Position ID) for the roll, or empty; eval gets its probabilities.
    QByteArray gnubgMove(const BGPosition& pos, const Request& r, Evaluation* eval, double* ms) const;
    bool gnubgCube(const BGPosition& pos, const Request& r, Cube* cube, double* ms) const;
    // gnubg's answer to one request; on failure empty, and why says what went wrong.
    QByteArray askGnubg(const QByteArray& input, QByteArray* why) const;
    QByteArray gnubgInput(const char* mode, const BGPosition& pos, const Request& r) const;

    QString m_Gnubg;
    std::atomic<int> m_TimeoutMs{60000};
    std::unique_ptr<Gnubg> m_Processes;
};
