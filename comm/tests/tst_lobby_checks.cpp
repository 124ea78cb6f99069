// The lobby role's own rules without a server: chat refusals, the idle limit on the comm clock, the cool-down
// counters, table time-outs and the invisible narrowing of the permission word.
#include "FileTransfer.h"
#include "QVL_CommClock.h"
#include "QVL_ConnTestKit.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"

#include <QtTest>

namespace
{

constexpr uint32_t kMe = 77;
// The fake clock starts here and moves only when a test advances it, so waits of many minutes take
// no real time.
constexpr int64_t kStart = 1704110400;

QString CannotChat(const char* text)
{
    return QStringLiteral("Msg_ShowMessageBox(\"%1\", \"Cannot Chat\")").arg(QLatin1String(text));
}

// These texts are compared character by character with what the role shows, so a changed wording
// in the role must be changed here too.
const char* const kNoPermission = "You do not have permissions to enable your chat.";
const char* const kGagged = "You cannot chat when you have been gagged.";
const char* const kModerated = "You cannot chat unless your are 'Asking' or 'Moderating'.";

// A room whose information carries no game files: the idle limit in minutes is the fourth word.
void FeedRoomInfo(QVL_Comm_Api& role, uint16_t idleMinutes)
{
    // The role keeps the limit in seconds: 30 minutes fed here are read back as 1800 from
    // Get_IdleLimit(). The three null arrays go with counts of 0.
    QVL_FeedCommand(role, [&](QVL_Cmd* c) {
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "key", "-x", "", 0, nullptr, 0, nullptr, 0, nullptr, 300, 1, 1999,
                                idleMinutes, 2);
    });
}

// A lobby role initialised without a connection: senders build and drop their packets.
struct Lobby {
    explicit Lobby(uint32_t permissions, uint32_t lobbyType = 0) : comm(&cb)
    {
        comm.Initialize(5, 2);
        // Done after Initialize() and before the log is cleared, so a test starts logged in and
        // sees no calls caused by the login.
        QVL_FeedLoginGrant(comm, kMe, permissions, lobbyType);
        cb.log.clear();
    }
    // One second of the poll's once-a-second work.
    void tick(QVL_FakeClock& clock)
    {
        // The clock moves before the work is done, so EverySecondTimerTick reports the new second.
        clock.advance(1);
        comm.HandleEverySecondTasks();
    }
    // Declared before comm, which is given its address: it is constructed first and destroyed
    // last.
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm;
};

} // namespace

class TestLobbyChecks : public QObject
{
    Q_OBJECT
private slots:
    void chatRefusals();
    void moderatedLobby();
    void gagEndsAfterItsSecond();
    void idleLimit();
    void idleExemptAndTableTimeouts();
    void coolDowns();
    void invisiblePermissions();
};

void TestLobbyChecks::chatRefusals()
{
    QVL_FakeClock clock(kStart);
    // The word 0x7 lacks 0x8, the bit that lets the other lobbies here, with 0xF, chat.
    Lobby lobby(0x1 | 0x2 | 0x4);
    lobby.comm.Snd_Chat("hi", 0);
    lobby.comm.Snd_TableChat("hi", 0, 3);
    lobby.comm.Snd_PlayUserSound('1', 0, 3);
    QCOMPARE(lobby.cb.log.lines(),
             (QStringList{CannotChat(kNoPermission), CannotChat(kNoPermission), CannotChat(kNoPermission)}));

    // A key outside '0'..'9' is dropped without a word.
    lobby.cb.log.clear();
    // This lobby may not play sounds either, yet no refusal is shown: the key is checked before
    // the permission.
    lobby.comm.Snd_PlayUserSound('a', 0, 3);
    QCOMPARE(lobby.cb.log.count(), 0);
}

void TestLobbyChecks::moderatedLobby()
{
    QVL_FakeClock clock(kStart);
    // Lobby type 0x200 makes Snd_Chat ask the window for leave; type 0x10, used at the end of this
    // test, does not. The word 0xF rules out a refusal for missing permissions.
    Lobby lobby(0xF, 0x200);
    lobby.cb.moderatedChatAllowed = false;
    lobby.comm.Snd_Chat("hi", 0);
    QCOMPARE(lobby.cb.log.lines(), (QStringList{"IsMyModeratedChatAllowed()", CannotChat(kModerated)}));

    // Table chat is not moderated.
    lobby.cb.log.clear();
    lobby.comm.Snd_TableChat("hi", 0, 3);
    QCOMPARE(lobby.cb.log.count(), 0);

    // Allowed while asking or moderating; an unmoderated lobby never asks.
    lobby.cb.moderatedChatAllowed = true;
    lobby.comm.Snd_Chat("hi", 0);
    QCOMPARE(lobby.cb.log.lines(), QStringList{"IsMyModeratedChatAllowed()"});
    Lobby open(0xF, 0x10);
    open.comm.Snd_Chat("hi", 0);
    QCOMPARE(open.cb.log.count(), 0);
}

void TestLobbyChecks::gagEndsAfterItsSecond()
{
    QVL_FakeClock clock(kStart);
    Lobby lobby(0xF);
    QVL_FeedCommand(lobby.comm, [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, "Ungag", 0, 0); });
    lobby.cb.log.clear();
    // A gag of 0 seconds ends with the current second.
    lobby.comm.Snd_Chat("hi", 0);
    lobby.comm.Snd_TableChat("hi", 0, 3);
    lobby.comm.Snd_PlayUserSound('2', 0, 3);
    QCOMPARE(lobby.cb.log.lines(), (QStringList{CannotChat(kGagged), CannotChat(kGagged), CannotChat(kGagged)}));

    // Only the clock is moved and tick() is not called, so the end of the gag is found by
    // comparing times when sending, not by a counter that the once-a-second work runs down.
    clock.advance(1);
    lobby.cb.log.clear();
    lobby.comm.Snd_Chat("hi", 0);
    QCOMPARE(lobby.cb.log.count(), 0);
}

void TestLobbyChecks::idleLimit()
{
    QVL_FakeClock clock(kStart);
    {
        Lobby lobby(0xF);
        FeedRoomInfo(lobby.comm, 30);
        QCOMPARE(lobby.comm.Get_IdleLimit(), 1800u);
        // Runs 1799 ticks, one short of the limit of 1800, so the next tick is the first that may
        // close the window.
        for (int second = 1; second < 1800; ++second)
            lobby.tick(clock);
        QCOMPARE(lobby.cb.log.count("Msg_NormalCloseWindow"), 0);
        lobby.tick(clock);
        QCOMPARE(lobby.cb.log.count("Msg_NormalCloseWindow"), 1);
        // Told again every second while the counter stays at the limit.
        lobby.tick(clock);
        QCOMPARE(lobby.cb.log.count("Msg_NormalCloseWindow"), 2);
        QCOMPARE(lobby.cb.log.last("EverySecondTimerTick")->args[0].toLongLong(), clock.now());
    }
    {
        Lobby lobby(0xF);
        FeedRoomInfo(lobby.comm, 30);
        for (int second = 1; second <= 1700; ++second)
            lobby.tick(clock);
        lobby.comm.Snd_Chat("still here", 0);
        // A chat line takes 600 seconds off the idle counter and does not reset it: 1700 becomes
        // 1100.
        QCOMPARE(lobby.comm.Get_IdleCounter(), 1100);
        // 699 more ticks bring the counter from 1100 to 1799, and the tick after them, second
        // 2400, reaches the limit.
        for (int second = 1701; second < 2400; ++second)
            lobby.tick(clock);
        QCOMPARE(lobby.cb.log.count("Msg_NormalCloseWindow"), 0);
        lobby.tick(clock);
        QCOMPARE(lobby.cb.log.count("Msg_NormalCloseWindow"), 1);
    }
}

void TestLobbyChecks::idleExemptAndTableTimeouts()
{
    QVL_FakeClock clock(kStart);
    // The limit is one minute and 120 seconds pass, twice as long, without a close. Table
    // time-outs are not checked for this word either, although the timer is set, while the
    // second's tick still reaches the window.
    Lobby exempt(0x40000001);
    FeedRoomInfo(exempt.comm, 1);
    QVL_FeedCommand(exempt.comm, [](QVL_Cmd* c) { c->SetCommand_L(CM_TABLE_INACTIVITY, 5); });
    // The command carries minutes and the role keeps seconds: 5 becomes 300.
    QCOMPARE(exempt.comm.Get_TableInactivityTimer(), 300u);
    for (int second = 0; second < 120; ++second)
        exempt.tick(clock);
    QCOMPARE(exempt.cb.log.count("Msg_NormalCloseWindow"), 0);
    QCOMPARE(exempt.cb.log.count("CheckForTableTimeouts"), 0);
    QCOMPARE(exempt.cb.log.count("EverySecondTimerTick"), 120);

    Lobby player(0xF);
    QVL_FeedCommand(player.comm, [](QVL_Cmd* c) { c->SetCommand_L(CM_TABLE_INACTIVITY, 5); });
    player.tick(clock);
    player.tick(clock);
    // The table check comes before the tick in each second. The clock has already moved twice, so
    // the first tick carries now minus 1.
    QCOMPARE(player.cb.log.lines(),
             (QStringList{"CheckForTableTimeouts()", QStringLiteral("EverySecondTimerTick(%1)").arg(clock.now() - 1),
                          "CheckForTableTimeouts()", QStringLiteral("EverySecondTimerTick(%1)").arg(clock.now())}));
}

void TestLobbyChecks::coolDowns()
{
    QVL_FakeClock clock(kStart);
    Lobby lobby(0xF);
    lobby.comm.Snd_UnsitAtTable(3);
    QCOMPARE(lobby.comm.Get_SitCoolDown(), 10u);
    lobby.comm.Snd_UnsitAtTable(3);
    QCOMPARE(lobby.comm.Get_SitCoolDown(), 20u);
    lobby.comm.Snd_UnsitAtTable(3);
    // Each leave adds 10 seconds up to a cap of 20, so the third one changes nothing. The ten
    // ticks that follow take off one second each.
    QCOMPARE(lobby.comm.Get_SitCoolDown(), 20u);
    for (int i = 0; i < 10; ++i)
        lobby.tick(clock);
    QCOMPARE(lobby.comm.Get_SitCoolDown(), 10u);

    // The cool-down counts even without table play; a moderator has none.
    Lobby watcher(0x1);
    watcher.comm.Snd_UnsitAtTable(3);
    QCOMPARE(watcher.comm.Get_SitCoolDown(), 10u);
    // 0x40F is the player's word 0xF with 0x400 added, and with that bit a leave adds nothing.
    Lobby moderator(0x40F);
    moderator.comm.Snd_UnsitAtTable(3);
    QCOMPARE(moderator.comm.Get_SitCoolDown(), 0u);

    lobby.comm.Snd_PlayUserSound('3', 0, 3);
    // A sound sets its own counter to 2 and two ticks bring it to 0. The seat cool-down, still at
    // 10, does not hold the sound back.
    QCOMPARE(lobby.comm.Get_SoundCoolDown(), 2);
    lobby.tick(clock);
    lobby.tick(clock);
    QCOMPARE(lobby.comm.Get_SoundCoolDown(), 0);
}

void TestLobbyChecks::invisiblePermissions()
{
    QVL_FakeClock clock(kStart);
    Lobby lobby(0xFFFFFFFF);
    lobby.comm.RestrictInvisiblePermissions();
    // From the full word, 0x80008C0E is taken away: the bits 0x80000000, 0x8000, 0x800, 0x400,
    // 0x8, 0x4 and 0x2. Losing 0x8 is why the chat below is refused.
    QCOMPARE(lobby.comm.Get_Permissions(), 0x7FFF73F1u);
    lobby.comm.Snd_Chat("hi", 0);
    QCOMPARE(lobby.cb.log.lines(), QStringList{CannotChat(kNoPermission)});
    lobby.comm.RestoreOriginalPermissions();
    // The role keeps the word it had before the narrowing, since the reduced word alone could not
    // give the lost bits back.
    QCOMPARE(lobby.comm.Get_Permissions(), 0xFFFFFFFFu);
}

QTEST_GUILESS_MAIN(TestLobbyChecks)
#include "tst_lobby_checks.moc"
