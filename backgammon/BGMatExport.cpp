/*
 * Turns the record log into move-list text, starting a new text at each further match record. The
 * render loop walks the blocks in order and writes a header, a score line or a numbered turn for
 * each record that is not empty. A turn line joins two columns, one per side, which share the same
 * code-to-text mapping. Whether rolls are printed is state carried from record to record.
 */
#include "BGMatExport.h"

#include "BGMatchRecords.h"

namespace
{

QByteArray format(const char* fmt, qint64 a, qint64 b = 0)
{
    return QString::asprintf(fmt, a, b).toLatin1();
}

// A slot holds from * 100 + to, negative for a hit: code 31 with slots 805 and -605 gives "31: 8/5
// 6/5*".
QByteArray rollColumn(quint8 code, const qint32* slots)
{
    QByteArray text = format("%2lld: ", code);
    for (int i = 0; i < 4; ++i) {
        if (slots[i] == 0)
            continue;
        // 64 bits: the most negative slot of a damaged file has no 32-bit magnitude.
        const qint64 v = slots[i] < 0 ? -qint64(slots[i]) : qint64(slots[i]);
        text += format(i == 0 ? "%lld/%lld" : " %lld/%lld", v / 100, v % 100);
        if (slots[i] < 0)
            text += '*';
    }
    return text;
}

QByteArray column(quint8 code, const qint32* slots, bool rolls)
{
    const qint64 value = slots[0];
    switch (code) {
    case MovDouble:
        return format(" Doubles => %lld", value);
    case MovTake:
        return " Takes ";
    case MovDrop:
        return " Drops ";
    case _bgstore::EntryWinsGame:
        return format(value == 1 ? " Wins %lld point" : " Wins %lld points", value);
    case _bgstore::EntryWinsMatch:
        return format(value == 1 ? " Wins %lld point and the match" : " Wins %lld points and the match", value);
    default:
        // Codes above 10 are rolls, with the dice as two decimal digits. Other codes leave the
        // column blank, as do rolls once the match is won.
        return code > 10 && rolls ? rollColumn(code, slots) : QByteArray();
    }
}

} // namespace

QByteArray BGMatExport::scoreName(const QString& name)
{
    QByteArray out = name.toUtf8();
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative; the c >= 0
    // test keeps them from being taken for control characters.
    for (char& c : out) {
        // A line break in a peer's nick would start a line of its own.
        if (c == ':' || (c >= 0 && c < 0x20) || c == 0x7F)
            c = '_';
    }
    return out;
}

QList<QByteArray> BGMatExport::render(const BGMatchRecords& log, const QString& first, const QString& second)
{
    QList<QByteArray> files{QByteArray()};
    const QByteArray firstName = scoreName(first);
    const QByteArray secondName = scoreName(second);
    bool rolls = false;
    bool matchSeen = false;
    for (int b = 0; b <= log.logBlockIndex && b < BGMatchRecords::MaxBlocks; ++b) {
        for (int i = 0; i < BGMatchRecords::BlockRecords; ++i) {
            const _bgstore* r = log.record(b, i);
            if (!r || r->kind == _bgstore::KindEmpty)
                continue;
            QByteArray& text = files.last();
            if (r->kind == _bgstore::KindNewMatch) {
                if (matchSeen) {
                    // Appending may move the list's elements, so the reference taken above must
                    // not be used after this; the header goes through files.last() instead.
                    files.append(QByteArray());
                    files.last() += format("\n %lld point match\n", r->ownCode);
                } else {
                    // The log's first match opens its file without a blank line.
                    text += format(text.isEmpty() ? " %lld point match\n" : "\n %lld point match\n", r->ownCode);
                }
                matchSeen = true;
                rolls = true;
            } else if (r->kind == _bgstore::KindNewGame) {
                // Game numbers are stored from 0 and printed from 1, as are the turn numbers
                // below.
                text += format("\n Game %lld\n", qint64(r->ownCode) + 1);
                QByteArray score = " " + firstName + format(" : %lld", r->ownSlots[0]);
                if (score.size() < 59)
                    score += QByteArray(59 - score.size(), ' ');
                text += score + secondName + format(" : %lld\n", r->ownSlots[1]);
            } else if (r->kind >= 0) {
                QByteArray line = format("%5lld)     ", qint64(r->kind) + 1) + column(r->ownCode, r->ownSlots, rolls);
                // Cleared between the two columns, so a roll stored beside the winning entry is
                // already left out.
                if (r->ownCode == _bgstore::EntryWinsMatch)
                    rolls = false;
                if (line.size() < 60)
                    line += QByteArray(60 - line.size(), ' ');
                text += line + column(r->oppCode, r->oppSlots, rolls) + '\n';
            }
        }
    }
    return files;
}
