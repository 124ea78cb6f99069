// Chat commands: the command table, the parser's requests, what the room chat entry sends to the
// loopback test server, and the table chat entry's silence and gag rules.
#include "FakeHost.h"
#include "FileTransfer.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVL_LobbyComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"
#include "ScriptedPrompter.h"
#include "VelmorGame.h"
#include "support/LobbyTestKit.h"
#include "support/RequestTestKit.h"

#include <functional>

namespace
{

// A table index that records the requests the parser makes instead of sending them.
class RecordingIndex : public QVLTableIndex
{
public:
    RecordingIndex() : QVLTableIndex(2) {}
    void requestFriendAction(QString pName, QString pGroup, int requestType, int sourceType) override
    {
        // The override only writes the request down and does not call the base class. The fields
        // run type, name, group or text, source, so "/boot5 bob x" is recorded as "32|bob|x|0" and
        // an argument-less "/clearchat" as "81|||0".
        requests << QStringLiteral("%1|%2|%3|%4").arg(requestType).arg(pName, pGroup).arg(sourceType);
    }
    QStringList requests;
};

using Session = RequestTestKit::LobbySession;

// A recording page root for the lobby's page functions.
class PageRoot : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
public slots:
    // Slots taking QVariant can be invoked by name through the meta-object, as the functions of a
    // QML root are. Changing a name or parameter type here would break that lookup.
    void addTextToLobby(QVariant html) { calls << "addTextToLobby:" + html.toString(); }
    void showAlertWindow(QVariant message, QVariant title)
    {
        // The title goes first here although it is the second parameter, so a check reads
        // "showAlertWindow:title|message".
        calls << "showAlertWindow:" + title.toString() + "|" + message.toString();
    }
};

// The page root registered with the image provider, where the lobby finds it.
class Page
{
public:
    Page()
    {
        // The global pointer is saved before it is replaced. A Page must therefore be in place
        // before the lobby code under test runs, and it has to live until that code is done.
        previous = qvlImageProvider;
        qvlImageProvider = &provider;
        provider.setRootObject(&root);
    }
    // The destructor body runs before the members are destroyed, so the global no longer points at
    // this provider when the provider goes. The provider is declared after the root and is
    // destroyed first, while its root still exists.
    ~Page() { qvlImageProvider = previous; }
    PageRoot root;
    QVLImageProvider provider;
    QVLImageProvider* previous;
};

} // namespace

// The parser rows run against RecordingIndex and need no server. The chat entry rows build a
// logged-in Session and a LobbyFixture afresh, lend the session's comm to the fixture's lobby, and
// compare what the server received with the row. Page or ScriptedPrompter catches what the user
// would have seen.
class TestChatCommands : public QObject
{
    Q_OBJECT

private slots:
    void commandTable();
    void parser_data();
    void parser();
    void roomChatEntry_data();
    void roomChatEntry();
    void setMyIconBox_data();
    void setMyIconBox();
    void tableChat_data();
    void tableChat();
};

void TestChatCommands::commandTable()
{
    RecordingIndex index;
    // The map's size equals the number of resource lines counted below, so a key listed twice,
    // which would collapse into one entry, makes this check fail.
    QCOMPARE(index.lineCommands.size(), 68);
    QCOMPARE(index.lineCommands.value("/boot5").requestType, 32);
    QCOMPARE(index.lineCommands.value("/boot5").argKind, 2);
    QCOMPARE(index.lineCommands.value("/friend").argKind, 3);
    QCOMPARE(index.lineCommands.value("/setmoderate").requestType, 85);
    QCOMPARE(index.lineCommands.value("/setmoderate").argKind, 0);
    // The family names carry no request.
    QCOMPARE(index.lineCommands.value("/gag").requestType, -1);
    QCOMPARE(index.lineCommands.value("/qvrgag").argKind, 0);

    // The resource itself: 68 lines, each ended by CR LF.
    QFile f(":/text/lineCommands.txt");
    // Opened without QIODevice::Text, because text mode would turn CR LF into LF on reading and
    // the line-end checks would have nothing to count.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // The two counts belong together: 68 CR LF pairs and 68 line feeds leave no room for a bare
    // LF. With the endsWith check above, the last line is known to be terminated as well.
    QCOMPARE(bytes.count("\r\n"), 68);
    QCOMPARE(bytes.count('\n'), 68);
    // The leading CR LF pins "/gag" as a whole line, so the tail of another line cannot match. Its
    // two empty fields are what the table holds as request -1 and argument kind 0.
    QVERIFY(bytes.contains("\r\n/gag,,\r\n"));
}

void TestChatCommands::parser_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("requests");

    // One row per command key: kind 2 cuts a name and a text, kind 1 takes the whole rest, kind 0 nothing.
    const struct {
        const char* key;
        int kind;
        int request;
    } keys[] = {{"/badnick", 2, 40},       {"/block", 1, 1},           {"/boot", 2, 31},
                {"/boot5", 2, 32},         {"/boot60", 2, 33},         {"/bootday", 2, 34},
                {"/bootday3", 2, 35},      {"/bootday30", 2, 37},      {"/bootday7", 2, 36},
                {"/bootforever", 2, 38},   {"/chattermsg", 1, 11},     {"/clearchat", 0, 81},
                {"/enter", 0, 90},         {"/eventicon", 2, 72},      {"/exit", 0, 90},
                {"/flag", 2, 8},           {"/gag5", 2, 15},           {"/gag60", 2, 16},
                {"/gagday", 2, 17},        {"/gagday3", 2, 18},        {"/gagday30", 2, 20},
                {"/gagday7", 2, 19},       {"/gagforever", 2, 21},     {"/getip", 1, 41},
                {"/getmaxfriends", 1, 79}, {"/getping", 1, 42},        {"/getplayerlevel", 1, 77},
                {"/greet", 1, 12},         {"/ignore", 1, 2},          {"/nofriend", 1, 0},
                {"/playermsg", 1, 10},     {"/qvrgag5", 2, 23},        {"/qvrgag60", 2, 24},
                {"/qvrgagday", 2, 25},     {"/qvrgagday3", 2, 26},     {"/qvrgagday30", 2, 28},
                {"/qvrgagday7", 2, 27},    {"/qvrgagforever", 2, 29},  {"/qvrungag", 2, 30},
                {"/ratings", 1, 7},        {"/reinitialize", 0, 82},   {"/restoreallicons", 1, 73},
                {"/restorebefore", 1, 74}, {"/restoreflags", 0, 83},   {"/restoresince", 1, 75},
                {"/results", 0, 84},       {"/roommsg", 1, 9},         {"/seteventflag", 2, 71},
                {"/seticon", 2, 70},       {"/setmaxfriends", 2, 78},  {"/setmoderate", 0, 85},
                {"/setmyicon", 1, 80},     {"/setplayerlevel", 2, 76}, {"/silence", 0, 86},
                {"/tarquel", 1, 14},       {"/timestamp", 0, 87},      {"/unblock", 1, 4},
                {"/unboot", 2, 39},        {"/ungag", 2, 22},          {"/ungreet", 0, 88},
                {"/unignore", 1, 5},       {"/unsilence", 0, 89},      {"/whereis", 1, 6}};
    // These 63 keys leave five of the 68: "/friend", "/setwinner" and "/promote" read their
    // arguments in their own way, and "/gag" and "/qvrgag" carry no request. Those have
    // hand-written rows further down, so a new key needs a place in one of the two groups and a
    // new count in commandTable.
    for (const auto& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        QString expected;
        if (k.kind == 0)
            expected = QStringLiteral("%1|||0").arg(k.request);
        else if (k.kind == 1)
            expected = QStringLiteral("%1|bob the builder||0").arg(k.request);
        else
            expected = QStringLiteral("%1|bob|the builder|0").arg(k.request);
        // Input is in upper or mixed case while the expected text is in lower case, so the rows
        // also prove that key and arguments are lowered. "/BOOT Bob The Builder" splits at the
        // first blank into "31|bob|the builder|0", whereas "/BLOCK Bob The Builder" keeps the rest
        // whole as "1|bob the builder||0".
        const QString line = k.kind == 0 ? key.toUpper() : key.toUpper() + " Bob The Builder";
        QTest::newRow(k.key) << line << QStringList{expected};
    }
    // The word "group:" separates the friend's name from the group, and the blank after the colon
    // is dropped. Without it the group stays empty, as in the next row.
    QTest::newRow("/friend with a group") << "/friend Bob group: Pals" << QStringList{"3|bob|pals|0"};
    QTest::newRow("/friend without a group") << "/friend Bob" << QStringList{"3|bob||0"};
    // The word after the name selects the request: 45 for bluetoc, 44 for toc, 43 when there is
    // none. Since "bluetoc" ends in "toc", a plain search for "toc" would give 44 here. An unknown
    // word records nothing instead of falling back to 43.
    QTest::newRow("/setwinner bluetoc") << "/setwinner bob bluetoc" << QStringList{"45|bob|bluetoc|0"};
    QTest::newRow("/setwinner toc") << "/setwinner bob toc" << QStringList{"44|bob|toc|0"};
    QTest::newRow("/setwinner unknown word") << "/setwinner bob champion" << QStringList{};
    QTest::newRow("/setwinner name alone") << "/setwinner bob" << QStringList{"43|bob||0"};
    // For premium the group field carries the value after the word, here "3", while the two role
    // words below are passed on themselves. A name alone gives request 50.
    QTest::newRow("/promote premium") << "/promote bob premium 3" << QStringList{"52|bob|3|0"};
    QTest::newRow("/promote ladderheadadmin")
        << "/promote bob ladderheadadmin" << QStringList{"61|bob|ladderheadadmin|0"};
    QTest::newRow("/promote srgamelead") << "/promote bob srgamelead" << QStringList{"65|bob|srgamelead|0"};
    QTest::newRow("/promote name alone") << "/promote bob" << QStringList{"50|bob||0"};

    // Families: the longest key wins; the family names alone fire nothing.
    QTest::newRow("/boot5 is never /boot") << "/boot5 bob x" << QStringList{"32|bob|x|0"};
    // "/boot", "/bootday" and "/bootday3" are keys too and are prefixes of this one. A shorter
    // match would give 31, 34 or 35 instead of 37.
    QTest::newRow("/bootday30") << "/bootday30 bob" << QStringList{"37|bob||0"};
    QTest::newRow("/gag5 is never /gag") << "/gag5 bob" << QStringList{"15|bob||0"};
    QTest::newRow("/gag alone names a family") << "/gag bob" << QStringList{};
    QTest::newRow("/qvrgag alone") << "/qvrgag bob" << QStringList{};
    // A key that needs a name records nothing when the name is absent, and a trailing blank does
    // not count as one.
    QTest::newRow("/gag5 without a name") << "/gag5" << QStringList{};
    QTest::newRow("/gag5 and a blank") << "/gag5 " << QStringList{};
    QTest::newRow("/whereis mixed case") << "/WhereIs BoB" << QStringList{"6|bob||0"};

    // Equal lengths go alphabetically: "/ratings" cuts the line before "/whereis" is looked for.
    QTest::newRow("two commands") << "/whereis ann /ratings bob" << QStringList{"7|bob||0"};
    // The longer "/silence" is looked for first, so it passes no arguments.
    QTest::newRow("longer keys first") << "/gag5 bob rude /silence" << QStringList{"86|||0", "15|bob|rude /silence|0"};
    // A later argument-less key passes what the earlier one left behind.
    QTest::newRow("arguments carry over") << "/ratings bob /exit" << QStringList{"7|bob /exit||0", "90|bob /exit||0"};

    QTest::newRow("plain chat") << "hello there" << QStringList{};
}

void TestChatCommands::parser()
{
    QFETCH(QString, line);
    QFETCH(QStringList, requests);

    QVLMobileLobby lobby;
    RecordingIndex index;
    // The two objects are linked in both directions before the line is parsed, as SeatSession does
    // for its own window and index.
    index.connectMobileLobby(&lobby);
    lobby.setLobbyTables(&index);
    // Every line with a "/" in these rows is taken as a command line.
    QCOMPARE(index.preProcessChat(line), line.contains('/'));
    // The lists are compared in order, which is how the rows show which key was looked for first.
    // An empty list can still go with a true return above: "/gag bob" is consumed as a command
    // without making a request.
    QCOMPARE(index.requests, requests);
}

void TestChatCommands::roomChatEntry_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("unknownShown");

    // arg() fills only a percent sign followed by digits, so %D survives here and is replaced with
    // the clock reading in the test body. The second long, 305419896, is 0x12345678, the font key
    // the test gives the lobby.
    const QString chat =
        QStringLiteral("CM_CHAT strings=\"me\",\"%1\" longs=1001,305419896 shorts=6 long64s=\"%D\" to=0 kind=0x1");
    QTest::newRow("plain chat") << "hello" << QStringList{chat.arg("hello")} << false;
    QTest::newRow("an address is chat") << "see http://x" << QStringList{chat.arg("see http://x")} << false;
    QTest::newRow("a fraction is chat") << "1/2 done" << QStringList{chat.arg("1/2 done")} << false;
    QTest::newRow("unknown command") << "/nosuch x" << QStringList{} << true;
    QTest::newRow("a command is not chat")
        << "/ratings bob" << QStringList{"CM_ASK_RATINGS strings=\"bob\" longs=1001 to=%S kind=0x0"} << false;
    QTest::newRow("empty line") << "" << QStringList{} << false;

    // A key counts only as a word of its own; a line where none counts is chat.
    const QString ratings = QStringLiteral("CM_ASK_RATINGS strings=\"%1\" longs=1001 to=%S kind=0x0");
    for (const char* text : {"see https://example.com/ignore-list now",
                             "read http://example.com/friendship-tips and tell me", "http://example.com/exit",
                             "a link http://example.com/ratings bob", "1/2 or 3/4 /ratingsbob", "she said/whereis bob"})
        QTest::newRow(text) << text << QStringList{chat.arg(text)} << false;
    QTest::newRow("a command in the middle") << "hello /ratings bob" << QStringList{ratings.arg("bob")} << false;
    // The key is recognised, so the line is not chat, but with no name after it there is nothing
    // to ask. The user gets no "Unknown command" either.
    QTest::newRow("a command at the end") << "see /ratings" << QStringList{} << false;
    QTest::newRow("two commands") << "/ratings ann /ratings bob" << QStringList{ratings.arg("ann /ratings bob")}
                                  << false;
    // The same glued key that was chat in mid-line is an unknown command at the start of one. A
    // leading blank does not change that, as the next row shows.
    QTest::newRow("a key glued to a word") << "/ratingsbob" << QStringList{} << true;
    QTest::newRow("a leading blank") << " /nosuch" << QStringList{} << true;
    QTest::newRow("a slash word that is no key") << "/ok see http://x/ratings" << QStringList{} << true;
}

void TestChatCommands::roomChatEntry()
{
    QFETCH(QString, line);
    QFETCH(QStringList, sent);
    QFETCH(bool, unknownShown);

    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.setPermissions(0x89));
    LobbyFixture f;
    // The fixture's lobby borrows the session's connection. The fixture is declared later and so
    // is destroyed first, while the comm it points to still exists.
    f.lobby.lobbyComm = &s.comm;
    f.lobby.fontKey = 0x12345678;
    f.lobby.lobbyInitialized = true;
    Page page;

    const QStringList got = s.sent([&] { f.index.sendEnteredChat(line); });
    QStringList want;
    // The row is copied because replace() changes the string in place. The clock is read after the
    // send, so the match relies on the rig's clock still giving the value that went into the chat
    // command.
    for (QString w : sent)
        want << w.replace("%D", QString::number(s.rig.clock.now()));
    QVERIFY2(got == want, qPrintable(got.join("\n") + "\n--want--\n" + want.join("\n") + "\n--log--\n" +
                                     s.cb.log.lines().join("\n")));
    const bool shown = f.index.lobbyChat.retrieveAllLobbyChatList().contains("Unknown command");
    QCOMPARE(shown, unknownShown);
    // The unknown-command notice is the one case that reaches the page, exactly once. A line that
    // was sent causes no page call by itself.
    QVERIFY2(page.root.calls.size() == (unknownShown ? 1 : 0), qPrintable(page.root.calls.join("\n")));
}

void TestChatCommands::setMyIconBox_data()
{
    // An icon of 0 stands for "nothing is sent". The box column is its counterpart: in these rows
    // the user gets either a command or an error box.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("box");

    QTest::newRow("a macro") << "/setmyicon :)" << 10001 << false;
    QTest::newRow("a number") << "/setmyicon 7" << 7 << false;
    QTest::newRow("no macro") << "/setmyicon nosuchthing" << 0 << true;
    // Zero is a number but is refused in the same way as a word that is no macro.
    QTest::newRow("zero") << "/setmyicon 0" << 0 << true;
}

void TestChatCommands::setMyIconBox()
{
    QFETCH(QString, line);
    QFETCH(int, icon);
    QFETCH(bool, box);

    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.setPermissions(0x41));
    LobbyFixture f;
    f.lobby.lobbyComm = &s.comm;
    ScriptedPrompter prompter;
    // The answer is set before the line is entered, because the box comes up inside
    // sendEnteredChat.
    prompter.answer(QMessageBox::Ok);

    const QStringList got = s.sent([&] { f.index.sendEnteredChat(line); });
    // The middle short carries the icon. The other numbers are -1 in unsigned form, 4294967295 for
    // 32 bits and 65535 for 16. The name is the session's own, since the user types only the icon.
    const QStringList want = icon ? QStringList{QStringLiteral("CM_ASK_SET_PLAYER_LEVEL strings=\"me\" "
                                                               "longs=4294967295 shorts=65535,%1,65535 to=%S kind=0x0")
                                                    .arg(icon)}
                                  : QStringList{};
    QCOMPARE(got, want);
    QCOMPARE(prompter.asked.size(), box ? 1 : 0);
    if (box) {
        // The comparison is exact, so the padding blanks belong to the expected text. The reason
        // stands in the informative text and the heading in the main text.
        QCOMPARE(prompter.asked.at(0).informativeText, QStringLiteral("            Invalid Icon          "));
        QCOMPARE(prompter.asked.at(0).text,
                 QStringLiteral("                 Set My Icon Error                       "));
    }
}

void TestChatCommands::tableChat_data()
{
    QTest::addColumn<uint>("permits");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("gagged");
    QTest::addColumn<QString>("text");
    // The return value and the sending are separate columns because they differ: a gagged table
    // returns true and sends nothing, so the caller cannot tell that the line was dropped. A
    // silenced table returns false and shows the alert.
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("alert");

    QTest::newRow("open table") << 0x9u << 0 << false << "hi" << true << true << false;
    QTest::newRow("silenced table") << 0x9u << 0x2 << false << "hi" << false << false << true;
    // The silence rule comes before the test for an empty line. At an open table the same empty
    // line returns true without an alert, as the last row shows.
    QTest::newRow("silenced, empty line still alerts") << 0x9u << 0x2 << false << "" << false << false << true;
    QTest::newRow("gagged table drops silently") << 0x9u << 0 << true << "hi" << true << false << false;
    // 0x409 is the 0x9 of the ordinary rows plus 0x400, the staff bit, which lifts both the
    // silence and the gag.
    QTest::newRow("staff at a silenced table") << 0x409u << 0x2 << false << "hi" << true << true << false;
    QTest::newRow("staff at a gagged table") << 0x409u << 0 << true << "hi" << true << true << false;
    // 0x5 sets the bits on either side of 0x2, so only that one bit silences a table.
    QTest::newRow("other option bits") << 0x9u << 0x5 << false << "hi" << true << true << false;
    QTest::newRow("empty line") << 0x9u << 0 << false << "" << true << false << false;
}

void TestChatCommands::tableChat()
{
    QFETCH(uint, permits);
    QFETCH(int, options);
    QFETCH(bool, gagged);
    QFETCH(QString, text);
    QFETCH(bool, result);
    QFETCH(bool, sent);
    QFETCH(bool, alert);

    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.setPermissions(permits));
    LobbyFixture f;
    f.lobby.lobbyComm = &s.comm;
    Page page;
    FakeHost host;
    host.comm = &s.comm;
    host.fontKey = 0x77;
    ProbeGame game;
    game.tableNumber = 5;
    // The global map gets a pointer to a local object, so the entry must be gone before this
    // function returns.
    qvlGame.insert(5, &game);
    f.index.table(5)->tableOptions = quint16(options);
    f.index.table(5)->gagged = gagged;

    bool got = false;
    // sent() returns the received commands, so the result of sendTableChat is carried out of the
    // lambda through a captured variable.
    const QStringList lines = s.sent([&] { got = f.index.sendTableChat(text, 5); });
    // Removed ahead of the checks, because a failing QCOMPARE returns from the function at once
    // and would leave the map pointing at a destroyed game.
    qvlGame.remove(5);
    QCOMPARE(got, result);
    QCOMPARE(lines.size(), sent ? 1 : 0);
    if (sent)
        QVERIFY2(lines.at(0).startsWith("CM_TABLE_CHAT strings=\"me\",\"hi\""), qPrintable(lines.at(0)));
    // The comparison works both ways: a row without an alert fails if this exact alert turns up.
    QCOMPARE(page.root.calls.contains("showAlertWindow:Chat at Table|Sorry, this table has been silenced."), alert);

    // Outside the tables nothing is sent at all.
    QVERIFY(s.sent([&] { QVERIFY(f.index.sendTableChat("hi", 301)); }).isEmpty());
}

// PageRoot and TestChatCommands use Q_OBJECT inside a source file, so the moc output has to be
// included after them for their meta-objects to be compiled.
QVL_LOBBY_TEST_MAIN(TestChatCommands)
#include "tst_chatcommands.moc"
