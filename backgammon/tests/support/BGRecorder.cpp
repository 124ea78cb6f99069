/*
 * Keeps the calls made by the rules in one ordered log and lets tests query it, set up positions
 * and unpack match IDs. The queries look calls up by name, so their strings must equal those
 * passed to record. The fixture writes boards and dice straight into its rules object.
 */
#include "BGRecorder.h"

unsigned int BGRecorder::Rand(unsigned int n)
{
    const unsigned int x = m_queue.isEmpty() ? unsigned(m_rng()) : m_queue.takeFirst();
    if (recordRand)
        record("Rand", int(n));
    return n == 0 ? x : unsigned((quint64(x) * n) >> 32);
}

void BGRecorder::queueRand(std::initializer_list<unsigned int> values)
{
    for (unsigned int v : values)
        m_queue.append(v);
}

void BGRecorder::queueDice(std::initializer_list<int> dice)
{
    // A 4 is queued as 3, and 3 % 6 + 1 gives 4 again. This holds for Rand(0) only; a scaled call
    // would turn such small values into 0.
    for (int d : dice)
        m_queue.append(unsigned(d - 1));
}

void BGRecorder::record(const char* name, int a, int b, int c, const QString& text)
{
    log.append(Call{QString::fromLatin1(name), a, b, c, text});
}

QVector<BGRecorder::Call> BGRecorder::calls(const QString& name) const
{
    QVector<Call> out;
    for (const Call& call : log)
        if (call.name == name)
            out.append(call);
    return out;
}

QStringList BGRecorder::names() const
{
    QStringList out;
    for (const Call& call : log)
        out.append(call.name);
    return out;
}

QVector<QPair<int, int>> BGRecorder::sent() const
{
    QVector<QPair<int, int>> out;
    for (const Call& call : calls(QStringLiteral("Send")))
        out.append(qMakePair(call.a, call.b));
    return out;
}

QStringList BGRecorder::databaseTexts() const
{
    QStringList out;
    for (const Call& call : calls(QStringLiteral("CallDatabase")))
        out.append(call.text);
    return out;
}

bool BGRecorder::hasTimer(int id, int ms) const
{
    for (const Call& call : calls(QStringLiteral("StartTimer")))
        if (call.a == id && call.b == ms)
            return true;
    return false;
}

BGRulesFixture::BGRulesFixture()
{
    rules.ownSeat = 1;
    rules.SetNewBoard();
}

void BGRulesFixture::clearBoards()
{
    for (int i = 0; i < 26; ++i)
        rules.ownBoard[i] = rules.oppBoard[i] = 0;
}

void BGRulesFixture::fillOff()
{
    int own = 0, opp = 0;
    // Starts at 1 because slot 0 is the result; the bar at 25 counts. With 13 checkers placed, 2
    // are off.
    for (int i = 1; i < 26; ++i) {
        own += rules.ownBoard[i];
        opp += rules.oppBoard[i];
    }
    rules.ownBoard[0] = 15 - own;
    rules.oppBoard[0] = 15 - opp;
}

void BGRulesFixture::setDice(int d0, int d1)
{
    rules.setRoll(d0, d1);
    // Stored once and not refreshed, so place the checkers before calling this.
    rules.highDieForced = rules.CheckHighDice();
    rules.bothDiceForced = rules.CheckTwoDicePossible();
}

int BGRulesFixture::usedRecords() const
{
    int n = 0;
    // A record with from 0 counts as unused.
    for (const BGMoveRecord& r : rules.turnMoves)
        if (r.from != 0)
            ++n;
    return n;
}

QVector<int> decodeMatchId(const QByteArray& id)
{
    const QByteArray key = QByteArray::fromBase64(id);
    if (key.size() != 9)
        return {};
    int bit = 0;
    QVector<int> fields;
    // Field widths in bits, lowest bit first, running across byte borders: a first byte of 0x41
    // gives Cube 1, Owner 0, OnRoll 1, Crawford 0. They use 66 of the 72 bits.
    for (int width : {4, 2, 1, 1, 3, 1, 1, 2, 3, 3, 15, 15, 15}) {
        int v = 0;
        for (int i = 0; i < width; ++i, ++bit)
            v |= ((uchar(key[bit / 8]) >> (bit % 8)) & 1) << i;
        fields.append(v);
    }
    return fields;
}
