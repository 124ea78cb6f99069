/*
 * Carries messages, timers, random numbers and box answers between several games in one process. A
 * game calls its Seat, which records the call or passes it to the table; a sent message waits in
 * pending until deliver or advance runs. Seats stay in the list after their game is deleted, so
 * code that calls into a seat's game tests the pointer first. Random values, answers and box
 * actions are shared by the whole table and used up in the order the games ask.
 */
#include "BGFakeTable.h"

#include "QVLGame.h"

#include <algorithm>
#include <cstring>

unsigned int BGFakeTable::Seat::Rand(unsigned int n)
{
    unsigned int x;
    if (!table->randQueue.isEmpty())
        x = table->randQueue.takeFirst();
    else
        x = unsigned(table->rng());
    // Scales x to 0..n-1 by the high 32 bits of the product, so a queued value is not the result
    // itself: with n = 6, 0x80000000 gives 3 and a queued 5 gives 0. Only n = 0 hands the value
    // back unchanged.
    return n == 0 ? x : unsigned((quint64(x) * n) >> 32);
}

qint64 BGFakeTable::Seat::currentTime()
{
    // The table's clock counts milliseconds, the game gets whole seconds.
    return table->now / 1000;
}

void BGFakeTable::Seat::StartTimer(int id, int ms)
{
    const auto key = qMakePair(userId, id);
    // A period of zero must not get into the map: advance would find that timer due for ever.
    if (ms <= 0) {
        table->timers.remove(key);
        return;
    }
    table->timers[key] = Timer{ms, table->now + ms};
}

void BGFakeTable::Seat::GetNewRandomNumbers(unsigned short count, unsigned long tag)
{
    note("GetNewRandomNumbers", count, int(tag));
}

bool BGFakeTable::Seat::MsgBox(const QString& informative, const QString& text, int type)
{
    boxes << QString::number(type) + QLatin1Char('|') + informative + QLatin1Char('|') + text;
    BGFakeTable* t = table;
    // Runs before the answer is looked up, so the action can still queue the answer to this very
    // box.
    t->runBoxAction();
    return t->answers.isEmpty() ? false : t->answers.takeFirst();
}

int BGFakeTable::Seat::ChoiceBox(const QString& text, const QStringList& buttons, int)
{
    boxes << QStringLiteral("choice|") + text + QLatin1Char('|') + buttons.join(QLatin1Char('|'));
    BGFakeTable* t = table;
    t->runBoxAction();
    return t->choices.isEmpty() ? -1 : t->choices.takeFirst();
}

void BGFakeTable::runBoxAction()
{
    if (boxActions.isEmpty())
        return;
    // Taken off the list before it runs: if the action opens another box, that box gets the next
    // action, not this one again.
    const std::function<void()> action = boxActions.takeFirst();
    action();
}

void BGFakeTable::queueChoices(std::initializer_list<int> list)
{
    for (int c : list)
        choices << c;
}

void BGFakeTable::whileNextBoxOpen(std::function<void()> action)
{
    boxActions << std::move(action);
}

QVLGame* BGFakeTable::newGame()
{
    // Games get a pointer into options itself, not a copy of their own.
    return makeGame ? makeGame(options.data()) : new QVLGame(options.data());
}

void BGFakeTable::Seat::SendGameMsg(int code, int value, const char* data, int len)
{
    table->put(userId, 0, code, value, data, len);
}

void BGFakeTable::Seat::SendGameMsg2(int toUser, int code, int value, const char* data, int len)
{
    table->put(userId, toUser, code, value, data, len);
}

int BGFakeTable::Seat::GetURL(const QString& url, char* buffer, int len)
{
    urls << url;
    // Emptied before the early return, so the caller finds a terminated string even when nothing
    // is fetched.
    if (buffer && len > 0)
        buffer[0] = '\0';
    if (table->webRoot.isEmpty() || !url.startsWith(table->webRoot) || !game)
        return 0;
    // The qualified name calls VelmorGame's own version and bypasses any override in the game.
    return game->VelmorGame::GetURL(url, buffer, len);
}

void BGFakeTable::Seat::note(const char* what, int a, int b)
{
    notes << QStringLiteral("%1(%2,%3)").arg(QLatin1String(what)).arg(a).arg(b);
}

namespace
{

QString joined(int count, const int* values)
{
    QStringList out;
    for (int i = 0; i < count && i < 3; ++i)
        out << QString::number(values[i]);
    return out.join(QLatin1Char(','));
}

} // namespace

void BGFakeTable::Seat::MatchService(const char* what, int count, const int* key, const QByteArray& block)
{
    services << QStringLiteral("%1(%2)").arg(QLatin1String(what), joined(count, key));
    if (!block.isEmpty())
        storedBlocks << block;
    if (!table->viaHost || !game)
        return;
    int ids[3] = {};
    // A writable copy of at most three ids, the rest zero: count 2 with 10 and 20 gives 10, 20, 0.
    std::copy(key, key + qBound(0, count, 3), ids);
    const QString name = QLatin1String(what);
    if (name == QLatin1String("MatchSave")) {
        // The copy detaches when data() is called, so a write by the host leaves the block in
        // storedBlocks as it was.
        QByteArray copy = block;
        game->VelmorGame::MatchSave(count, ids, short(game->getrealmatchlength()), copy.size(), copy.data());
    } else if (name == QLatin1String("MatchStart")) {
        game->VelmorGame::MatchStart(count, ids, short(game->getrealmatchlength()));
    } else if (name == QLatin1String("MatchRestore")) {
        game->VelmorGame::MatchRestore(count, ids);
    } else if (name == QLatin1String("MatchCancel")) {
        game->VelmorGame::MatchCancel(count, ids);
    }
}

void BGFakeTable::Seat::MatchResult(const char* what, int count, const int* ids, const short* places, short word)
{
    int p[3] = {};
    for (int i = 0; i < count && i < 3; ++i)
        p[i] = places[i];
    // Two players 10 and 20 with places 1 and 2 and word 0 read "MatchFinished(10,20|1,2|0)".
    services << QStringLiteral("%1(%2|%3|%4)").arg(QLatin1String(what), joined(count, ids), joined(count, p)).arg(word);
    if (!table->viaHost || !game)
        return;
    int idCopy[3] = {};
    short placeCopy[3] = {};
    std::copy(ids, ids + qBound(0, count, 3), idCopy);
    std::copy(places, places + qBound(0, count, 3), placeCopy);
    // Any other name goes to MatchComplete, which takes no word.
    if (QLatin1String(what) == QLatin1String("MatchFinished"))
        game->VelmorGame::MatchFinished(count, idCopy, placeCopy, word);
    else
        game->VelmorGame::MatchComplete(count, idCopy, placeCopy);
}

void BGFakeTable::Seat::MatchQuery(int userId)
{
    services << QStringLiteral("MatchQuery(%1)").arg(userId);
    if (table->viaHost && game)
        game->VelmorGame::MatchQuery(userId);
}

void BGFakeTable::Seat::CallDatabase(const QString& query, short v)
{
    database << query;
    if (table->viaHost && game)
        game->VelmorGame::CallDatabase(query, v);
}

BGFakeTable::BGFakeTable(const char* tableOptions, int tableNumber) : tableNumber(tableNumber), options(tableOptions) {}

BGFakeTable::~BGFakeTable()
{
    // The games go while their seats still exist, since each game was linked to its seat.
    for (auto& s : seats)
        delete s->game.data();
}

QVLGame* BGFakeTable::join(int userId, const char* nick, int seatNumber, int players)
{
    auto s = std::make_unique<Seat>(this, userId);
    QVLGame* game = newGame();
    s->game = game;
    game->setTableLink(s.get());
    // Stored and linked before InitializeGame, so that calls made during it already reach a seat
    // the table can find.
    seats.push_back(std::move(s));
    game->InitializeGame(userId, const_cast<char*>(nick), seatNumber, players, tableNumber);
    return game;
}

QVLGame* BGFakeTable::place(int userId, const char* nick, int seatNumber)
{
    auto s = std::make_unique<Seat>(this, userId);
    QVLGame* game = newGame();
    s->game = game;
    game->setTableLink(s.get());
    seats.push_back(std::move(s));
    game->ownUserId = userId;
    game->ownSeat = seatNumber;
    game->tableNumber = tableNumber;
    game->ownNick = new char[std::strlen(nick) + 1];
    std::memcpy(game->ownNick, nick, std::strlen(nick) + 1);
    game->seatUserIds[0] = userId;
    return game;
}

// The game must come from new, as leave and the destructor delete it. It is linked only, not
// initialised.
BGFakeTable::Seat* BGFakeTable::adopt(QVLGame* game, int userId)
{
    auto s = std::make_unique<Seat>(this, userId);
    s->game = game;
    game->setTableLink(s.get());
    seats.push_back(std::move(s));
    return seats.back().get();
}

BGFakeTable::Seat* BGFakeTable::seat(int userId) const
{
    // The first seat with this id is returned, even if its game has left, so its records can still
    // be read.
    for (const auto& s : seats) {
        if (s->userId == userId)
            return s.get();
    }
    return nullptr;
}

void BGFakeTable::leave(int userId)
{
    Seat* s = seat(userId);
    if (!s)
        return;
    delete s->game.data();
    // Cleared after the delete, so a timer started while the game was being destroyed goes too.
    for (auto it = timers.begin(); it != timers.end();) {
        it = it.key().first == userId ? timers.erase(it) : std::next(it);
    }
}

void BGFakeTable::put(int from, int to, int code, int value, const char* data, int len)
{
    Wire w;
    w.from = from;
    w.to = to;
    w.code = code;
    w.value = value;
    // The transport's rule: length 0 sends the text with its terminator, no data an empty buffer.
    if (data && len == 0)
        w.data = QByteArray(data, int(std::strlen(data)) + 1);
    else if (data && len > 0)
        w.data = QByteArray(data, len);
    // wire keeps the whole history for the test; pending is what deliver uses up.
    wire << w;
    pending << w;
}

int BGFakeTable::deliver()
{
    int delivered = 0;
    while (!pending.isEmpty()) {
        // Removed first, so replies sent from GetGameMsg queue up behind and go out in this same
        // loop. It ends only when the games stop answering each other.
        Wire w = pending.takeFirst();
        // No game may be added from inside GetGameMsg, since growing seats would invalidate this
        // loop.
        for (const auto& s : seats) {
            if (!s->game || (w.to != 0 && s->userId != w.to))
                continue;
            // Each game gets its own bytes, so one that writes into the buffer does not change
            // what the next one reads.
            QByteArray copy = w.data;
            s->game->GetGameMsg(w.from, w.code, w.value, copy.isEmpty() ? nullptr : copy.data(), copy.size());
            // Counts receipts, not messages: one table message to two games adds 2.
            ++delivered;
        }
    }
    return delivered;
}

void BGFakeTable::advance(int ms)
{
    // With one 1000 ms timer just started, advance(2500) fires it at 1000 and 2000, leaves it due
    // at 3000 and ends at 2500. If no timer falls due, nothing is delivered either.
    const qint64 end = now + ms;
    for (;;) {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            // The strict comparison lets the lower (user id, timer id) go first when two are due
            // together.
            if (it->due <= end && (next == timers.end() || it->due < next->due))
                next = it;
        }
        if (next == timers.end())
            break;
        // The key is copied and the next due time set before the call, because the game may stop
        // or restart this timer and make the iterator invalid.
        const QPair<int, int> key = next.key();
        // The clock stands at the tick, so a timer started in the handler counts from there and
        // not from end.
        now = next->due;
        next->due += next->period;
        Seat* s = seat(key.first);
        if (s && s->game)
            s->game->OnTimerFired(unsigned(key.second));
        deliver();
    }
    now = end;
}

bool BGFakeTable::timerRunning(int userId, int id) const
{
    return timers.contains(qMakePair(userId, id));
}

int BGFakeTable::timerPeriod(int userId, int id) const
{
    // A timer that is not running gives 0, the period of a default Timer.
    return timers.value(qMakePair(userId, id)).period;
}

void BGFakeTable::queueRand(std::initializer_list<unsigned int> values)
{
    for (unsigned int v : values)
        randQueue << v;
}

void BGFakeTable::queueAnswers(std::initializer_list<bool> list)
{
    for (bool a : list)
        answers << a;
}
