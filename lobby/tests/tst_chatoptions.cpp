// The chat option word and font key: the readers, the writers' bit groups, and what reaches the
// loopback test server: every writer sends the whole pair twice, one submit eight times.
#include "FileTransfer.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"
#include "support/LobbyTestKit.h"

#include <functional>

using Writer = std::function<void(QVLMobileLobby&)>;
// Registers the alias with the meta-type system, so that a data table can hold a callable in a
// column and QFETCH can read it back by type.
Q_DECLARE_METATYPE(Writer)

namespace
{

// Logged in with permission word 1 (chat options allowed) and my id 1001.
QByteArray scenario()
{
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Backgammon 1", 1001, 0, 1, 5, 6, 7] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-7", "", "", [], [], [], 300, 1, 1999, 30, 2] } ] } ] })");
}

// One logged-in client against the loopback server. Tests must check ok first, then pass their
// calls through sent(), which turns the server's log into short comparable lines.
class Session
{
public:
    Session() : rig(scenario()), comm(&cb)
    {
        // The terms run left to right and stop at the first failure: the rig is up, start()
        // returned 0, and InitializeLobby has been logged exactly once. After that the client has
        // its id 1001 and permission word 1.
        ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
             rig.until([&] { return cb.log.count("InitializeLobby") == 1; });
    }
    // Runs before any member is destroyed, so the rig is told to forget comm while comm still
    // exists.
    ~Session() { rig.forget(&comm); }

    // The chat options commands the server received from what `call` sent, as "font key/option word".
    QStringList sent(const std::function<void()>& call)
    {
        // The log position is taken before the call, so commands left over from login or from an
        // earlier sent() are not counted.
        const int mark = rig.logSize();
        // The barrier marks the point where everything `call` sent has reached the server. If it
        // fails, the placeholder text is returned rather than an empty list, because an empty list
        // would look like "nothing was sent" to nothingSentWithoutRight.
        if (!rig.sendWithBarrier(comm, call))
            return {"(barrier never arrived)"};
        QStringList out;
        for (const QJsonObject& e : rig.commandsSince(mark)) {
            const QString line = QVL_LoggedCommand(e);
            // Three background commands may arrive at any moment and are dropped. Anything else
            // that is not a chat options command is kept with a prefix, so a stray command makes
            // the list comparison fail and shows up in its message.
            if (line.startsWith("CM_CHAT_OPTIONS"))
                out << line;
            else if (!line.startsWith("CM_AM_NOW_IN_LOBBY") && !line.startsWith("CM_I_AM_ALIVE") &&
                     !line.startsWith("CM_GENERAL_ACK"))
                out << "unexpected: " + line;
        }
        return out;
    }

    // The order matters: comm is built with the address of cb, so cb has to come before it, and
    // destruction in reverse order removes comm first.
    QVL_RoleRig rig;
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm;
    bool ok = false;
};

QString expectedCommand(uint fontKey, uint options)
{
    // The two arg() calls fill %1 and %2 and leave %3 in the text. The caller fills that with the
    // server's id, which is known only once a session runs.
    return QStringLiteral("CM_CHAT_OPTIONS longs=1001,%1 shorts=%2 to=%3 kind=0x0").arg(fontKey).arg(options);
}

} // namespace

class TestChatOptions : public QObject
{
    Q_OBJECT

private slots:
    void fontRoundTrip();
    void readers_data();
    void readers();
    void writerBits_data();
    void writerBits();
    void eachWriterSendsTwice_data();
    void eachWriterSendsTwice();
    void submitSendsEight();
    void nothingSentWithoutRight();
};

void TestChatOptions::fontRoundTrip()
{
    LobbyFixture f;
    // The key 0xC30080FF splits into a top byte of 0xC3, which is font index 3 with style 3 in the
    // two highest bits, and the colour in reverse byte order: blue 00, green 80, red FF. Size
    // index 2 goes to the option word instead and reads back as 10.
    f.lobby.setCurrentFont(2, 3, 3, "#FF8000");
    QCOMPARE(int(f.lobby.chatOptions), 2);
    QCOMPARE(f.lobby.fontKey, 0xC30080FFu);
    QCOMPARE(f.index.getCurrentFontColor(), QStringLiteral("#ff8000"));
    QCOMPARE(f.index.getCurrentFontStyleIndex(), 3);
    QCOMPARE(f.index.getCurrentFontNameIndex(), 3);
    QVERIFY(f.index.getCurrentFontBold());
    QVERIFY(f.index.getCurrentFontItalic());
    QCOMPARE(f.index.getCurrentFontSize(), 10);

    // Out-of-range values are cut to their field. 70 and 6 both leave 6 in six bits and 2 in two
    // bits, so the top byte is 6 | 0x80. Text that is no colour gives black, which is zero in the
    // lower 24 bits.
    f.lobby.setCurrentFont(1, 70, 6, "not a colour");
    QCOMPARE(f.lobby.fontKey, quint32(6 | 0x80) << 24);
    QCOMPARE(f.index.getCurrentFontColor(), QStringLiteral("#000000"));
}

void TestChatOptions::readers_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stamp");
    QTest::addColumn<QList<bool>>("switches"); // emoticons, URLs, exits, table exits, fonts, colours

    // Bits 0-3 are the size index, 0x100 is date and time, 0x200 is time only, and the six
    // switches lie within 0x0CF0. In 0x0306, for example, index 6 gives size 18, and with both
    // stamp bits set the 0x100 bit wins, so the stamp reads as 2.
    QTest::newRow("nothing") << 0 << 8 << 0 << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("size index 7 reads as 9")
        << 0x0107 << 9 << 2 << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("both stamps: date and time")
        << 0x0306 << 18 << 2 << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("time only") << 0x0201 << 9 << 1 << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("every switch") << 0x0CF0 << 8 << 0 << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("emoticons and exits") << 0x0030 << 8 << 0 << QList<bool>{true, false, true, false, false, false};
}

void TestChatOptions::readers()
{
    QFETCH(int, options);
    QFETCH(int, size);
    QFETCH(int, stamp);
    QFETCH(QList<bool>, switches);

    LobbyFixture f;
    // Feeds the pair in as if the server had sent it, so the readers are tested without a
    // connection and without relying on the writers.
    f.lobby.Rcv_SetChatOptions(0x12345678, quint16(options));
    QCOMPARE(f.lobby.fontKey, 0x12345678u);
    QCOMPARE(f.index.getCurrentFontSize(), size);
    QCOMPARE(f.index.getTimeStampOption(), stamp);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into separate macro arguments.
    QCOMPARE((QList<bool>{f.index.getShowEmoticons(), f.index.getShockClickableURLS(), f.index.getExitEntries(),
                          f.index.getTableExitEntries(), f.index.getShowPlayerFonts(), f.index.getShowPlayerColors()}),
             switches);
    // The lookup functions take a plain index and do not depend on the option word. Index 6 is the
    // last size and 16 the last font before the fallback; beyond them, or at -1, come size 9 and
    // Helvetica. Style 4 falls back to Regular.
    QCOMPARE(f.index.getFontSizeByIndex(6), 18);
    QCOMPARE(f.index.getFontSizeByIndex(7), 9);
    QCOMPARE(f.index.getFontSizeByIndex(-1), 9);
    QCOMPARE(f.index.getFontNamebyIndex(0), QStringLiteral("Arial"));
    QCOMPARE(f.index.getFontNamebyIndex(9), QStringLiteral("Times New Roman"));
    QCOMPARE(f.index.getFontNamebyIndex(16), QStringLiteral("Courier New"));
    QCOMPARE(f.index.getFontNamebyIndex(17), QStringLiteral("Helvetica"));
    QCOMPARE(f.index.getFontNamebyIndex(-1), QStringLiteral("Helvetica"));
    QCOMPARE(f.index.getFontStylebyIndex(3), QStringLiteral("Bold Italic"));
    QCOMPARE(f.index.getFontStylebyIndex(4), QStringLiteral("Regular"));
}

void TestChatOptions::writerBits_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<Writer>("write");
    QTest::addColumn<int>("after");

    // Each row starts with bits set outside the group being written, or with old bits inside it,
    // so a writer that overwrites the whole word or only adds bits is caught. Here 0xFFF3 becomes
    // 0xFFF5: only the low four bits are replaced.
    QTest::newRow("size keeps bits 4-15")
        << 0xFFF3 << Writer([](QVLMobileLobby& l) { l.setCurrentFont(5, 0, 0, "0"); }) << 0xFFF5;
    QTest::newRow("size index above 15 stays in bits 0-3")
        << 0xF000 << Writer([](QVLMobileLobby& l) { l.setCurrentFont(0x12, 0, 0, "0"); }) << 0xF002;
    QTest::newRow("time only") << 0xF100 << Writer([](QVLMobileLobby& l) { l.setTimeStamp(1); }) << 0xF200;
    QTest::newRow("date and time") << 0xF200 << Writer([](QVLMobileLobby& l) { l.setTimeStamp(2); }) << 0xF100;
    QTest::newRow("stamp 3 clears both") << 0xF300 << Writer([](QVLMobileLobby& l) { l.setTimeStamp(3); }) << 0xF000;
    // Every switch is written, not only those that are true: from 0xF0F0, bits 0x20 and 0x40 are
    // cleared while 0x10 and 0x80 stay, which gives 0xF090.
    QTest::newRow("switches") << 0xF0F0 << Writer([](QVLMobileLobby& l) { l.setChatOptions(true, false, false, true); })
                              << 0xF090;
    QTest::newRow("switches, the other two")
        << 0x0002 << Writer([](QVLMobileLobby& l) { l.setChatOptions(false, true, true, false); }) << 0x0062;
    QTest::newRow("player colours") << 0xFC00 << Writer([](QVLMobileLobby& l) { l.setCustomPlayers(true, false); })
                                    << 0xF400;
    QTest::newRow("player fonts") << 0x0001 << Writer([](QVLMobileLobby& l) { l.setCustomPlayers(false, true); })
                                  << 0x0801;
}

void TestChatOptions::writerBits()
{
    QFETCH(int, before);
    QFETCH(Writer, write);
    QFETCH(int, after);

    LobbyFixture f;
    f.lobby.Rcv_SetChatOptions(0, quint16(before));
    write(f.lobby);
    QCOMPARE(int(f.lobby.chatOptions), after);
}

void TestChatOptions::eachWriterSendsTwice_data()
{
    // The same rows serve both tests, so a writer added to that table is also checked on the wire.
    writerBits_data();
}

void TestChatOptions::eachWriterSendsTwice()
{
    QFETCH(int, before);
    QFETCH(Writer, write);
    QFETCH(int, after);

    Session s;
    QVERIFY(s.ok);
    LobbyFixture f;
    f.lobby.lobbyComm = &s.comm;
    // Bits 12-15 as the server sent them go back unchanged.
    f.lobby.Rcv_SetChatOptions(0x00123456, quint16(before));
    const QStringList sent = s.sent([&] { write(f.lobby); });
    // The key is read after the write because setCurrentFont replaces it, while the other writers
    // leave the received 0x00123456 in place.
    const QString one = expectedCommand(f.lobby.fontKey, uint(after)).arg(s.rig.server.GetMyId());
    QCOMPARE(sent, (QStringList{one, one}));
    f.lobby.lobbyComm = nullptr;
}

void TestChatOptions::submitSendsEight()
{
    Session s;
    QVERIFY(s.ok);
    LobbyFixture f;
    f.lobby.lobbyComm = &s.comm;
    f.lobby.Rcv_SetChatOptions(0, 0x5000);
    // The submit runs four writers in turn, and each sends the word as it stands at that moment.
    // From 0x5000, the size gives 0x5002, the time stamp 0x5202, the switches 0x5252 and the
    // player colours and fonts 0x5E52. The font is written first, so all eight commands carry the
    // new key.
    const QStringList sent =
        s.sent([&] { f.index.setChatOptions(2, 3, 3, "#FF8000", 1, true, true, false, false, true, true); });
    const QString server = QString::number(s.rig.server.GetMyId());
    const uint key = 0xC30080FFu;
    const QStringList pairs{expectedCommand(key, 0x5002).arg(server), expectedCommand(key, 0x5202).arg(server),
                            expectedCommand(key, 0x5252).arg(server), expectedCommand(key, 0x5E52).arg(server)};
    QCOMPARE(sent, (QStringList{pairs[0], pairs[0], pairs[1], pairs[1], pairs[2], pairs[2], pairs[3], pairs[3]}));
    // Saving changes nothing and sends the current pair twice, just as a writer does.
    QCOMPARE(s.sent([&] { f.lobby.saveChatOptions(); }), (QStringList{pairs[3], pairs[3]}));
    f.lobby.lobbyComm = nullptr;
}

void TestChatOptions::nothingSentWithoutRight()
{
    Session s;
    QVERIFY(s.ok);
    // The word 0x10 lacks bit 0x1, the one that allows chat options.
    QVERIFY(s.rig.setPermissions(s.comm, s.cb.log, 0x10));
    LobbyFixture f;
    f.lobby.lobbyComm = &s.comm;
    // Joining the list makes a failure print the commands that were sent; an empty list joins to
    // an empty string.
    QCOMPARE(s.sent([&] { f.lobby.setTimeStamp(2); }).join("; "), QString());
    QCOMPARE(int(f.lobby.chatOptions), 0x100);
    f.lobby.lobbyComm = nullptr;
    // Without a connection the values still change.
    f.lobby.setCustomPlayers(true, true);
    // The earlier 0x100 is still there, and the two player bits 0x400 and 0x800 are added to it.
    QCOMPARE(int(f.lobby.chatOptions), 0xD00);
}

QVL_LOBBY_TEST_MAIN(TestChatOptions)
#include "tst_chatoptions.moc"
