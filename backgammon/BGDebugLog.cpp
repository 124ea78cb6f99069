/*
 * Keeps the game's event log as short text lines inside a dump and turns a dump back into readable
 * lines. Both FMessage forms build one colon-separated line and hand it to SaveMessages, which
 * manages the slots and the count. The dump converts to and from a fixed byte image. Its line
 * count is not checked on reading, so the code that indexes lines by it tests the range first. For
 * display, the leading numbers of a line select names from the two tables.
 */
#include "BGDebugLog.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// An entry's position is the kind number that starts a log line, so entries can't be moved or
// removed; the empty one holds place 13.
const char* const kEventNames[BGDebugLog::EventKinds] = {
    "EVT_BACKGAMMONGAME",
    "EVT_ADDMYMELD",
    "EVT_ADDOPPMELD",
    "EVT_DISCARD",
    "EVT_ENDHAND",
    "EVT_GETNEWCARD",
    "EVT_INITIALIZEDECK",
    "EVT_OPPGONEOUTCALC",
    "EVT_GONEOUTCALC",
    "EVT_DOMATCHCANCEL",
    "EVT_DOMATCHFINISH",
    "EVT_DOMATCHQUERY",
    "EVT_DOMATCHRESTORE",
    "",
    "EVT_DOMATCHSAVE",
    "EVT_DOMATCHSTART",
    "EVT_SEND",
    "EVT_EMPTY",
    "EVT_ENDHANDDISCARD",
    "EVT_ENDHANDNODISCARD",
    "EVT_ENDHANDMELD",
    "EVT_RECEIVE",
    "EVT_USERENTER",
    "EVT_USEREXIT",
    "EVT_INITIALIZE",
    "EVT_USERRECONNECT",
    "EVT_REDTHREE",
    "EVT_CHECKCARDS",
    "EVT_GETREPLACEMENTCARD",
    "EVT_ROLLEDDICE",
    "EVT_ADDADDITIONAL",
    "EVT_BOTROLLEDDICE",
};

// Entry n names code n + 1; entries 44 to 53 are empty.
const char* const kMessageNames[BGDebugLog::MessageNames] = {
    "MSG_MYNAME",
    "MSG_PLAYER_INFO",
    "MSG_MATCHLENGTH",
    "MSG_DELIVEREDDICE",
    "MSG_DELIVEREDMOVE",
    "MSG_DELIVEREDUNDO",
    "MSG_ENDMOVE",
    "MSG_NEWMATCH",
    "MSG_RESIGNREQUEST",
    "MSG_ACCEPTRESIGN",
    "MSG_CUBING",
    "MSG_ACCEPTCUBE",
    "",
    "MSG_REJECTRESIGN",
    "MSG_REJECTCUBE",
    "MSG_GAMESTATE",
    "MSG_NONEWMATCH",
    "MSG_DORESTORE",
    "MSG_SWAPDICE",
    "MSG_OFFER_TIMEOUT",
    "MSG_ACCEPT_TIMEOUT_RESIGN",
    "MSG_REJECT_TIMEOUT_RESIGN",
    "MSG_NOHIT_RESIGN",
    "MSG_ACCEPT_NOHIT_RESIGN",
    "MSG_REMOVESAVEDFILE",
    "MSG_REHASH",
    "MSG_2REHASH",
    "MSG_PLAYSOUND",
    "MSG_SENDMESSAGE",
    "MSG_MATCHDATETIME",
    "MSG_DEBUGREQUEST",
    "MSG_SENDINGDEBUG",
    "MSG_MYBUTTONS",
    "MSG_READYTOSTART",
    "MSG_NOHITPLAYON",
    "MSG_TIMINGSTUFF",
    "MSG_MATCH_OVER",
    "MSG_REQUESTPAUSE",
    "MSG_PAUSERESPONSE",
    "MSG_FINISHEDPAUSE",
    "MSG_BOOT",
    "MSG_TIMERINFO",
    "KIB_MLVALS",
    "KIB_BGSTORE",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const char kUnknown[] = "UNKNOWN";

} // namespace

QByteArray _SendMsg::toBytes() const
{
    // Zero-filled, so the 4 bytes after the count are written as 0. The count's offset, 40160, is
    // 2 * 2080 for the states plus 600 * 60 for the lines.
    std::vector<char> image(Size, 0);
    char* d = image.data();
    std::memcpy(d, stateA, BlockSize);
    std::memcpy(d + BlockSize, stateB, BlockSize);
    std::memcpy(d + 2 * BlockSize, lines, sizeof lines);
    qToLittleEndian<qint32>(lineCount, d + 40160);
    return QByteArray(d, Size);
}

bool _SendMsg::fromBytes(const char* in, int len)
{
    if (!in || len < Size)
        return false;
    std::memcpy(stateA, in, BlockSize);
    std::memcpy(stateB, in + BlockSize, BlockSize);
    std::memcpy(lines, in + 2 * BlockSize, sizeof lines);
    for (auto& line : lines)
        line[LineSize - 1] = 0;
    // Taken as it comes, even when negative or above MaxLines.
    lineCount = qFromLittleEndian<qint32>(in + 40160);
    return true;
}

void BGDebugLog::FMessage(int nInts, int nTexts, const int* ints, const char (*texts)[60])
{
    // The ints 16 and 4 with the text "x" give "16:4:x".
    QByteArray line;
    for (int i = 0; i < nInts; ++i) {
        if (!line.isEmpty() || i > 0)
            line += ':';
        line += QByteArray::number(ints[i]);
    }
    for (int i = 0; i < nTexts; ++i) {
        if (nInts > 0 || i > 0)
            line += ':';
        // The length is bounded by the field, so a text that fills all 60 bytes needs no NUL.
        line += QByteArray(texts[i], int(qstrnlen(texts[i], 60)));
    }
    if (!line.isEmpty())
        SaveMessages(line.constData());
}

void BGDebugLog::FMessage(std::initializer_list<int> ints, const QByteArray& text, bool withText)
{
    char texts[1][60] = {};
    // At most 59 bytes go into a zeroed buffer, which leaves the last one as the terminator.
    std::strncpy(texts[0], text.constData(), 59);
    FMessage(int(ints.size()), withText ? 1 : 0, ints.begin(), texts);
}

void BGDebugLog::SaveMessages(const char* text)
{
    if (dump.lineCount < 0 || dump.lineCount >= _SendMsg::MaxLines)
        dump.lineCount = 0;
    char* slot = dump.lines[dump.lineCount];
    // Clearing the slot removes an older, longer text. At most 50 characters are then stored, so
    // the line stays terminated; a null text still takes up a line.
    std::memset(slot, 0, _SendMsg::LineSize);
    if (text)
        std::strncpy(slot, text, _SendMsg::LineText);
    ++dump.lineCount;
    if (dump.lineCount >= DropAt) {
        std::memmove(dump.lines[0], dump.lines[DropCount], size_t(dump.lineCount - DropCount) * _SendMsg::LineSize);
        std::memset(dump.lines[dump.lineCount - DropCount], 0, size_t(DropCount) * _SendMsg::LineSize);
        dump.lineCount -= DropCount;
    }
}

QByteArray BGDebugLog::line(int i) const
{
    if (i < 0 || i >= dump.lineCount || i >= _SendMsg::MaxLines)
        return QByteArray();
    return QByteArray(dump.lines[i], int(qstrnlen(dump.lines[i], _SendMsg::LineSize)));
}

const char* BGDebugLog::eventName(int kind)
{
    return kind >= 0 && kind < EventKinds ? kEventNames[kind] : nullptr;
}

const char* BGDebugLog::messageName(int code)
{
    // Codes start at 1, the table at 0. The result is also null for codes 45 to 54, whose entries
    // are empty.
    return code >= 1 && code <= MessageNames ? kMessageNames[code - 1] : nullptr;
}

QStringList BGDebugLog::displayLines(const _SendMsg& dump)
{
    QStringList out;
    // The dump holds 600 lines; a count beyond them names nothing.
    if (dump.lineCount < 1 || dump.lineCount > _SendMsg::MaxLines)
        return out;
    for (int i = 0; i < dump.lineCount; ++i) {
        const QByteArray whole(dump.lines[i], int(qstrnlen(dump.lines[i], _SendMsg::LineSize)));
        const QList<QByteArray> fields = whole.split(':');
        // A missing or non-numeric field reads as 0, so a line of free text gets the name of kind
        // 0.
        const int kind = fields.value(0).toInt();
        const int second = fields.value(1).toInt();
        const QString text = QString::fromLatin1(whole);
        const char* kindName = eventName(kind);
        // For a sent or received message the second number is a message code: "16:4:3" becomes
        // "SEND MSG_DELIVEREDDICE:16:4:3". The original line is kept whole behind the label.
        if (kind == 16 || kind == 21) {
            const char* codeName = messageName(second);
            out << QString::asprintf(kind == 16 ? "SEND %s:" : "RECEIVE %s:", codeName ? codeName : kUnknown) + text;
        } else if (kind >= 22 && kind <= 29) {
            // Kinds 22 to 29 all have a table entry, so kindName can't be null here. "29:5"
            // becomes "EVT_ROLLEDDICE:5:29:5".
            out << QString::asprintf("%s:%d:", kindName, second) + text;
        } else {
            // A kind outside the table has no name: "40:1" becomes "UNKNOWN:40:1".
            out << QString::asprintf("%s:", kindName ? kindName : kUnknown) + text;
        }
    }
    return out;
}
