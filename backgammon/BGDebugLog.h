#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

// The state dump: two match-state blocks and the event log. Its 40168-byte little-endian image
// is the data of MSG_SENDINGDEBUG and the body of a debug file.
struct _SendMsg {
    enum : int { Size = 40168, BlockSize = 2080, MaxLines = 600, LineSize = 60, LineText = 50 };

    char stateA[BlockSize] = {};
    char stateB[BlockSize] = {};
    char lines[MaxLines][LineSize] = {};
    qint32 lineCount = 0;

    QByteArray toBytes() const;
    // False, and nothing read, when fewer than 40168 bytes are given. Every line is terminated
    // within its field.
    bool fromBytes(const char* in, int len);
};

// The game's event log: short text lines in a ring that drops its oldest 200 lines at 590, and
// the viewer that prints a dump's lines by the names of their event kinds and message codes.
class BGDebugLog
{
public:
    enum : int { DropAt = 590, DropCount = 200 };
    enum : int { EventKinds = 32, MessageNames = 54 };

    // Appends ints and texts joined by ":"; nothing when the line would be empty.
    void FMessage(int nInts, int nTexts, const int* ints, const char (*texts)[60]);
    void FMessage(std::initializer_list<int> ints, const QByteArray& text = QByteArray(), bool withText = false);
    void SaveMessages(const char* text);

    int lineCount() const { return dump.lineCount; }
    QByteArray line(int i) const;

    // The viewer's lines for a dump: empty unless it holds 1 to 600 lines.
    static QStringList displayLines(const _SendMsg& dump);
    // Name of an event kind, or of a game-message code; null outside the tables.
    static const char* eventName(int kind);
    static const char* messageName(int code);

    _SendMsg dump;
};
