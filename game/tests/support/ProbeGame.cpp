/*
 * Turns the game callbacks it overrides into text lines, kept in calls and then passed to the
 * onCall hook. Pointer arguments are rendered during the call, so a line stays valid after the
 * caller frees its buffers. Once installFactory has run, the lobby's own game creation yields
 * probes, and the static liveCount and lastGameParm let a test follow games it did not make
 * itself. Both statics keep their values from one test to the next.
 */
#include "ProbeGame.h"

namespace
{
// Latin-1 maps each byte to one character, so bytes outside ASCII survive. Null gets its own
// marker to tell it from an empty string.
QString text(const char* s)
{
    return s ? QString::fromLatin1(s) : QStringLiteral("<null>");
}

// A null array or a count of 0 gives "[]"; the values 1, 0, 2 with count 3 give "[1,0,2]". The
// array must hold count values.
QString intList(const int* values, int count)
{
    QStringList parts;
    for (int i = 0; values && i < count; ++i)
        parts << QString::number(values[i]);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}
} // namespace

int ProbeGame::liveCount = 0;
QByteArray ProbeGame::lastGameParm;

ProbeGame::ProbeGame()
{
    ++liveCount;
}

ProbeGame::~ProbeGame()
{
    --liveCount;
}

VelmorGameFactory ProbeGame::installFactory()
{
    // The parameter text is copied because the buffer belongs to the caller. The new probe is not
    // kept here; whoever called the factory has to delete it.
    return setGameFactory([](char* gameParm) -> VelmorGame* {
        lastGameParm = gameParm ? QByteArray(gameParm) : QByteArray();
        return new ProbeGame;
    });
}

// A plain, case-sensitive prefix test: "NewChat" also finds the NewChatFrom lines, while
// "NewChat(" finds those of NewChat alone.
QStringList ProbeGame::callsStartingWith(const QString& prefix) const
{
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(prefix))
            out << c;
    return out;
}

void ProbeGame::record(const QString& call)
{
    // Stored before the hook runs, so the hook finds its own line in calls. If it calls back into
    // the game, the nested lines follow this one.
    calls << call;
    if (onCall)
        onCall(this, call);
}

void ProbeGame::updateGameOptions(int* values)
{
    // No count comes with the array, so a non-null one must hold at least seven values.
    record(QStringLiteral("updateGameOptions(%1)").arg(intList(values, 7)));
}

void ProbeGame::updateResignOptions(int* values)
{
    record(QStringLiteral("updateResignOptions(%1)").arg(intList(values, 7)));
}

void ProbeGame::invokeGameOptions()
{
    record(QStringLiteral("invokeGameOptions()"));
}

void ProbeGame::InitializeGame(int userId, char* nick, int seat, int players, int table)
{
    record(
        QStringLiteral("InitializeGame(%1,%2,%3,%4,%5)").arg(userId).arg(text(nick)).arg(seat).arg(players).arg(table));
}

void ProbeGame::UserEnter(int userId, char* nick, int seat)
{
    record(QStringLiteral("UserEnter(%1,%2,%3)").arg(userId).arg(text(nick)).arg(seat));
}

void ProbeGame::UserReconnect(int userId, char* nick, int seat)
{
    record(QStringLiteral("UserReconnect(%1,%2,%3)").arg(userId).arg(text(nick)).arg(seat));
}

void ProbeGame::UserExit(int userId, char* nick, int seat)
{
    record(QStringLiteral("UserExit(%1,%2,%3)").arg(userId).arg(text(nick)).arg(seat));
}

void ProbeGame::MouseDown(int x, int y, int button)
{
    record(QStringLiteral("MouseDown(%1,%2,%3)").arg(x).arg(y).arg(button));
}

void ProbeGame::MouseUp(int x, int y, int button)
{
    record(QStringLiteral("MouseUp(%1,%2,%3)").arg(x).arg(y).arg(button));
}

void ProbeGame::MouseDrag(int x, int y)
{
    record(QStringLiteral("MouseDrag(%1,%2)").arg(x).arg(y));
}

void ProbeGame::HotSpot(int id)
{
    record(QStringLiteral("HotSpot(%1)").arg(id));
}

bool ProbeGame::NewChat(char* text)
{
    // The parameter hides the helper of the same name, hence the leading colons.
    record(QStringLiteral("NewChat(%1)").arg(::text(text)));
    return true;
}

bool ProbeGame::NewChatFrom(int userId, char* text)
{
    record(QStringLiteral("NewChatFrom(%1,%2)").arg(userId).arg(::text(text)));
    return true;
}

void ProbeGame::GetGameMsg(int fromUser, int code, int value, char* data, int len)
{
    // Hex keeps zero and unprintable bytes visible: the bytes 01 00 ff become "0100ff". The length
    // is logged as passed, so null data with length 3 shows empty hex followed by 3.
    const QByteArray bytes = data && len > 0 ? QByteArray(data, len) : QByteArray();
    record(QStringLiteral("GetGameMsg(%1,%2,%3,%4,%5)")
               .arg(fromUser)
               .arg(code)
               .arg(value)
               .arg(QString::fromLatin1(bytes.toHex()))
               .arg(len));
}

void ProbeGame::GameStarted()
{
    record(QStringLiteral("GameStarted()"));
}

void ProbeGame::OnTimerFired(unsigned int id)
{
    record(QStringLiteral("OnTimerFired(%1)").arg(id));
}

void ProbeGame::OnResize(int width, int height)
{
    record(QStringLiteral("OnResize(%1,%2)").arg(width).arg(height));
}

void ProbeGame::EndGame()
{
    record(QStringLiteral("EndGame()"));
}

void ProbeGame::OnOptionsChanged(int table, int a, int b)
{
    record(QStringLiteral("OnOptionsChanged(%1,%2,%3)").arg(table).arg(a).arg(b));
}

void ProbeGame::OnMatchRestore(int count, int* ids, int a, int b, int len, char* data)
{
    const QByteArray bytes = data && len > 0 ? QByteArray(data, len) : QByteArray();
    // The length stands before the hex here, the reverse of GetGameMsg.
    record(QStringLiteral("OnMatchRestore(%1,%2,%3,%4,%5,%6)")
               .arg(count)
               .arg(intList(ids, count))
               .arg(a)
               .arg(b)
               .arg(len)
               .arg(QString::fromLatin1(bytes.toHex())));
}

void ProbeGame::OnMatchQuery(int a, int count, int* values)
{
    record(QStringLiteral("OnMatchQuery(%1,%2,%3)").arg(a).arg(count).arg(intList(values, count)));
}

void ProbeGame::OnInvokeDebugger()
{
    record(QStringLiteral("OnInvokeDebugger()"));
}

void ProbeGame::OnPlayerMovedAtTable(int userId, char* nick, int a, int otherUserId, char* otherNick, int b)
{
    record(QStringLiteral("OnPlayerMovedAtTable(%1,%2,%3,%4,%5,%6)")
               .arg(userId)
               .arg(text(nick))
               .arg(a)
               .arg(otherUserId)
               .arg(text(otherNick))
               .arg(b));
}

void ProbeGame::OnNewRandomNumbers(int userId, unsigned short count, const uint32_t* numbers, uint32_t tag)
{
    // intList takes signed values, so the list is built here: 0xFFFFFFFF is logged as 4294967295,
    // not -1.
    QStringList parts;
    for (int i = 0; numbers && i < count; ++i)
        parts << QString::number(numbers[i]);
    record(QStringLiteral("OnNewRandomNumbers(%1,%2,[%3],%4)").arg(userId).arg(count).arg(parts.join(',')).arg(tag));
}

void ProbeGame::OnDatabaseCalled(char* query, int a, int count, char** results)
{
    // A null entry shows as "<null>", while a null array gives an empty list beside the count that
    // was passed.
    QStringList parts;
    for (int i = 0; results && i < count; ++i)
        parts << text(results[i]);
    record(QStringLiteral("OnDatabaseCalled(%1,%2,%3,[%4])").arg(text(query)).arg(a).arg(count).arg(parts.join(',')));
}
