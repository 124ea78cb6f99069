// The friends window's chats: the chat line HTML, incoming lines (status gate, persona, blanks,
// broadcasts, emoticons, sounds), and over the loopback test server the talk grant, the
// conversation change, joins, sending lines and broadcasts on the grant.
#include "support/LoginDialogScript.h"
#include "FakeSite.h"
#include "PasswordVault.h"
#include "QTMessageDialog.h"
#include "QVLMobileFriends.h"
#include "QVLSettings.h"
#include "QVL_Conn.h"
#include "QVL_FriendsComm.h"
#include "QVL_TestServer.h"
#include "QvlResources.h"
#include "SitePaths.h"
#include "support/FriendsListRig.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace
{

const char* const kNick = "annika";
// Has to equal the id in scenario()'s login and room-entry rules, which write 1001 as a literal
// because they are JSON text.
const uint kMyId = 1001;

// Logged in as 1001 with the permission word given (0x1 basic, 0x10 friends, 0x20 chat, 0x100 friends
// broadcasts, 0x8000000 site broadcasts), room entry granted as Online; the extra rules follow.
QByteArray scenario(uint permissions, const QByteArray& extraRules = QByteArray())
{
    // The rule array is left open here and closed by the final "] }", so extraRules has to be
    // empty or begin with a comma. The arg() call runs before extraRules is appended, so a percent
    // sign in an extra rule is not taken for a place marker. The permission word goes in as
    // decimal: 0x31 becomes 49.
    return QStringLiteral(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, %1, 5, 6, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] },
  { "on": "CM_ONLINE_STATUS", "echo": "sender" })")
               .arg(permissions)
               .toUtf8() +
           extraRules + "] }";
}

// The main page as the chat functions see it: calls in order, and the chat keys it has pages for.
class PageRoot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString broadcastMessageToSend MEMBER broadcastMessageToSend)

public:
    QStringList calls;
    // Keys are (chat id, kind). Tests may push a key here directly to have an open page without a
    // create entry in calls.
    QList<QPair<int, int>> pages;
    QString broadcastMessageToSend;

    Q_INVOKABLE void showAlertWindow(QVariant message, QVariant title)
    {
        calls << QStringLiteral("alert(%1|%2)").arg(title.toString(), message.toString());
    }
    Q_INVOKABLE void updatePlayerStatus(QVariant, QVariant) {}
    // Adds the key without looking for an existing one, so a page created twice would show up
    // twice in pages.
    Q_INVOKABLE void createChatObject(QVariant name, QVariant id1, QVariant id2, QVariant cVals, QVariant cVals2)
    {
        calls << QStringLiteral("create(%1|%2,%3|%4|%5)")
                     .arg(name.toString(), id1.toString(), id2.toString(), list(cVals), list(cVals2));
        pages << qMakePair(id1.toInt(), id2.toInt());
    }
    // Returns true when the key had no page and one was added, false when the line went to a page
    // already there. The HTML goes to lines rather than calls, so the calls can be compared as
    // fixed strings.
    Q_INVOKABLE QVariant addChat(QVariant name, QVariant id1, QVariant id2, QVariant cVals, QVariant cVals2,
                                 QVariant line)
    {
        calls << QStringLiteral("addChat(%1|%2,%3|%4|%5)")
                     .arg(name.toString(), id1.toString(), id2.toString(), list(cVals), list(cVals2));
        lines << line.toString();
        const auto key = qMakePair(id1.toInt(), id2.toInt());
        if (pages.contains(key))
            return false;
        pages << key;
        return true;
    }
    Q_INVOKABLE void addUserToChat(QVariant name, QVariant id1, QVariant id2, QVariant cVals)
    {
        calls
            << QStringLiteral("addUser(%1|%2,%3|%4)").arg(name.toString(), id1.toString(), id2.toString(), list(cVals));
    }
    // The result is the reverse of what one might expect: true means there was no page to change.
    // The window then creates one under the new key, as the "no page" row of conversationChange
    // shows. With a page, the key is replaced in place: (42,0) becomes (500,4) and the page count
    // stays the same.
    Q_INVOKABLE QVariant changeChatType(QVariant id1, QVariant id2, QVariant new1, QVariant new2, QVariant toConvo)
    {
        calls << QStringLiteral("change(%1,%2|%3,%4|%5)")
                     .arg(id1.toString(), id2.toString(), new1.toString(), new2.toString(), toConvo.toString());
        const int at = pages.indexOf(qMakePair(id1.toInt(), id2.toInt()));
        if (at < 0)
            return true;
        pages[at] = qMakePair(new1.toInt(), new2.toInt());
        return false;
    }

    QStringList lines;

private:
    // Flattens a value list for the call strings, so a peer's id, status, level and icon read as
    // "42,0,3,5".
    static QString list(const QVariant& v)
    {
        QStringList parts;
        for (const QVariant& x : v.toList())
            parts << x.toString();
        return parts.join(',');
    }
};

// The window with its chat sounds recorded: every player made, the media each was given, the
// playbacks started and the most players alive at once.
class ChatWindow : public QVLMobileFriends
{
public:
    // QPointer entries turn null when their player is deleted but stay in the list. The size
    // therefore counts every player made, while the size minus the null entries counts those still
    // alive.
    QList<QPointer<QMediaPlayer>> players;
    QStringList media;
    QStringList starts;
    int mostAlive = 0;

protected:
    QMediaPlayer* newChatSoundPlayer() override
    {
        // The real player comes from the base class, so the tests exercise the window's own
        // set-up. Recording is connected before the player is returned, so media that the caller
        // sets on it afterwards is seen too.
        QMediaPlayer* player = QVLMobileFriends::newChatSoundPlayer();
        players << player;
        // Updated at each creation, the one moment the number alive can rise. With five made and
        // three deleted it compares against 2.
        mostAlive = qMax(mostAlive, players.size() - players.count(nullptr));
        connect(player, &QMediaPlayer::mediaChanged, this,
                [this](const QMediaContent& m) { media << m.request().url().toString(); });
        // Only the change into the playing state is recorded, so a line that arrives while the
        // sound is still running adds no entry.
        connect(player, &QMediaPlayer::stateChanged, this, [this, player](QMediaPlayer::State state) {
            if (state == QMediaPlayer::PlayingState)
                starts << player->media().request().url().toString();
        });
        return player;
    }
};

void answerLoginDialog()
{
    answerFriendsLoginDialog(true, kNick, QStringLiteral("pw"));
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every row gets
// its own site and server. Tests that need the network call login() first; the others call the
// window's functions directly and leave server and serverPoll null. The window is a local of the
// test and is gone before cleanup() deletes the server.
class TestFriendsChat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chatLines_data();
    void chatLines();
    void textToHtml_data();
    void textToHtml();
    void statusGate_data();
    void statusGate();
    void lineEffects();
    void broadcastSounds();
    void burstOfLinesKeepsOnePlayerPerSound();
    void soundsLoad_data();
    void soundsLoad();
    void talkGrantAndSending();
    void conversationChange_data();
    void conversationChange();
    void joinAddsShowsAndAsksStatus();
    void lineFromSenderZero();
    void leaveGoesToTheTracker();
    void broadcastGrants_data();
    void broadcastGrants();
    void broadcastRefusedWithoutPermission();

private:
    // The default 0x31 is basic (0x1), friends (0x10) and chat (0x20), without either broadcast
    // permission. Extra rules must begin with a comma, see scenario().
    void login(ChatWindow& window, uint permissions = 0x31, const QByteArray& rules = QByteArray());
    void setStatus(ChatWindow& window, const QString& status, int value);
    // Status requests the server received for that id.
    int statusRequestsFor(uint id) const;
    // Incoming line through the window's callback, as the friends role hands it on.
    static void line(ChatWindow& window, uint to, int kind, uint from, const char* nick, const char* text,
                     uint fontKey = 0, ushort icon = 5);

    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
    FakeSite* site = nullptr;
};

void TestFriendsChat::init()
{
    // The site has to be started before its base address is read, and the address has to be in the
    // environment before the test logs in.
    site = new FakeSite;
    QVERIFY(site->start());
    qputenv("QVL_SITE_URL", site->baseUrl().toUtf8());
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    settings.setSaveUserOption(false);
}

void TestFriendsChat::cleanup()
{
    // The timer goes first because its timeout handler calls server->Poll(). Both pointers are
    // reset so that a following test that never logs in deletes null here, which does nothing.
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
    delete site;
    site = nullptr;
    // Without this the next test would still find the port of a server that no longer exists.
    qunsetenv(QVLMobileFriends::friendsPortEnv);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QTMessageDialog*>(w))
            w->deleteLater();
    }
    // deleteLater() only posts an event, and no event loop is running at this point. Sending the
    // deferred deletes now keeps this test's dialogs from showing up among the next test's
    // top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFriendsChat::login(ChatWindow& window, uint permissions, const QByteArray& rules)
{
    QVL_TestScenario parsed;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(scenario(permissions, rules), &parsed, &error), qPrintable(error));
    // The port is known only after Start(0), and it reaches the window through the environment
    // variable. The tests construct their window before calling login(), so the variable has to be
    // set before loginToFriendsServer(), not before the constructor.
    server = new QVL_TestServer(parsed);
    QVERIFY(server->Start(0));
    qputenv(QVLMobileFriends::friendsPortEnv, QByteArray::number(server->Port()));
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    // Server and window share this thread. The server answers only while an event loop runs, so a
    // test has to wait with QTRY_ macros or qWait() before it can see the effect of anything sent.
    serverPoll->start(20);
    answerLoginDialog();
    QCOMPARE(window.loginToFriendsServer(), QString("okay"));
    // The login result comes back before the room entry is certain to be through, so the
    // connection state is awaited separately. The status change that follows needs the online
    // connection.
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->GetConn(0)->m_State), int(CS_ONLINE), 10000);
    // The own status as the server reports it back.
    setStatus(window, "Online", CS_ONLINE);
}

void TestFriendsChat::setStatus(ChatWindow& window, const QString& status, int value)
{
    // The stored status changes when the server's echo of CM_ONLINE_STATUS arrives, hence the
    // wait. The value has to be the number that belongs to the name, such as 17 for "Busy".
    window.setMyStatus(status);
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->Get_MyOnlineStatus()), value, 5000);
}

int TestFriendsChat::statusRequestsFor(uint id) const
{
    int n = 0;
    // The id is the first entry of the packet's longs. It is read as a double and then converted,
    // because toInt() gives 0 for ids above the int range. The comparison adds 1 for each match.
    for (const QJsonObject& c : server->Commands("CM_REQUEST_STATUS"))
        n += uint(c.value("longs").toArray().at(0).toDouble()) == id;
    return n;
}

void TestFriendsChat::line(ChatWindow& window, uint to, int kind, uint from, const char* nick, const char* text,
                           uint fontKey, ushort icon)
{
    // The callback takes writable char pointers, so the literals are copied into local arrays that
    // live until the call returns. The fixed 3 is the sender's level and turns up as the third
    // value in the page calls, for example "42,0,3,5".
    QByteArray n(nick), t(text);
    window.Rcv_Friend_Chat(to, char(kind), from, n.data(), t.data(), fontKey, 3, icon, 0);
}

// ---------------------------------------------------------------------------------------------

void TestFriendsChat::chatLines_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<uint>("ownKey");
    QTest::addColumn<uint>("lineKey");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("enterExit");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("html");

    const QString delim = "<img src=\"qrc:/ico_Nick_Delimiter.png\" >";
    // Name span: the size follows the options and the colour follows the sign of the icon. The
    // font keys do not affect it.
    auto nameSpan = [](int pt, const char* colour) {
        return QStringLiteral("<span style='font-family:Arial;font-size:%1pt;color:%2;'>").arg(pt).arg(colour);
    };
    // The three-argument arg() fills the three lowest markers left, %3 to %5, in one pass, after
    // the face and the size have taken %1 and %2.
    auto textSpan = [](const char* face, int pt, const char* colour, const char* style, const char* weight) {
        return QStringLiteral("<span style='font-family:%1;font-size:%2pt;color:%3;font-style:%4;font-weight:%5;'>")
            .arg(face)
            .arg(pt)
            .arg(colour, style, weight);
    };
    const QString icon5 = "<img src=\"qrc:/5.png\" width=\"24\">";
    const QString end = "</span><br />\n";

    // Without player colours and fonts the own key decides colour, italic and bold; the face is Arial.
    QTest::newRow("own font") << 0 << 0x400C0B0Au << 0x82FF00FFu << 5 << false << "bob"
                              << nameSpan(16, "#000000") + delim + icon5 + "<b>bob</b>></span> " +
                                     textSpan("Arial", 16, "#0a0b0c", "italic", "normal") + "hi" + end;
    // Player colours and fonts: the line's key, face 9 is the second list's first name.
    QTest::newRow("player font") << 0x0C00 + 2 << 0u << 0x89123456u << 5 << false << "bob"
                                 << nameSpan(20, "#000000") + delim + icon5 + "<b>bob</b>></span> " +
                                        textSpan("Times New Roman", 20, "#563412", "normal", "bold") + "hi" + end;
    // Top byte 0x11 asks for face 17, which neither list has, so the face falls back to Arial.
    QTest::newRow("face past both lists") << 0x0800 + 6 << 0u << 0x11000000u << 5 << false << "bob"
                                          << nameSpan(36, "#000000") + delim + icon5 + "<b>bob</b>></span> " +
                                                 textSpan("Arial", 36, "#000000", "normal", "normal") + "hi" + end;
    // Size index 7 has no entry and falls back to 18pt. Icon 1 adds no picture, unlike icon 0 in
    // the next row, which does.
    QTest::newRow("size past the list") << 7 << 0u << 0u << 1 << false << "bob"
                                        << nameSpan(18, "#000000") + delim + "<b>bob</b>></span> " +
                                               textSpan("Arial", 18, "#000000", "normal", "normal") + "hi" + end;
    QTest::newRow("icon 0") << 0 << 0u << 0u << 0 << false << "bob"
                            << nameSpan(16, "#000000") + delim +
                                   "<img src=\"qrc:/0.png\" width=\"24\"><b>bob</b>></span> " +
                                   textSpan("Arial", 16, "#000000", "normal", "normal") + "hi" + end;
    // The sign of the icon only colours the name: -7 still shows picture 7, and the text span
    // keeps its own colour.
    QTest::newRow("negative icon: nick blue")
        << 0 << 0u << 0u << -7 << false << "bob"
        << nameSpan(16, "#0000ff") + delim + "<img src=\"qrc:/7.png\" width=\"24\"><b>bob</b>></span> " +
               textSpan("Arial", 16, "#000000", "normal", "normal") + "hi" + end;
    // A join line has no ">" after the nick and no text span. The text follows inside the name
    // span, so it takes the blue as well.
    QTest::newRow("join line, negative icon")
        << 0 << 0u << 0u << -7 << true << "bob"
        << nameSpan(16, "#0000ff") + delim + "<img src=\"qrc:/7.png\" width=\"24\"><b>bob</b> hi" + end;
    // The stamp is made from 1700000000, which is 22:13:20 UTC. Eight hours back gives 14:13:20,
    // written as 02:13:20 PM PST. Bit 0x200 gives the time and 0x100 puts the date before it.
    QTest::newRow("time stamp, both bits")
        << 0x300 << 0u << 0u << 1 << true << "bob"
        << nameSpan(16, "#000000") + delim + "[2023-11-14 02:13:20 PM PST]" + "<b>bob</b> hi" + end;
    QTest::newRow("time only") << 0x200 << 0u << 0u << 1 << true << "bob"
                               << nameSpan(16, "#000000") + delim + "[02:13:20 PM PST]<b>bob</b> hi" + end;
    // The nick comes from the sending client: escaped.
    QTest::newRow("hostile nick") << 0 << 0u << 0u << 1 << true << "<img src=x>&amp;"
                                  << nameSpan(16, "#000000") + delim + "<b>&lt;img src=x&gt;&amp;amp;</b> hi" + end;
}

void TestFriendsChat::chatLines()
{
    QFETCH(int, options);
    QFETCH(uint, ownKey);
    QFETCH(uint, lineKey);
    QFETCH(int, icon);
    QFETCH(bool, enterExit);
    QFETCH(QString, nick);
    ChatWindow window;
    // No login is needed, as the line is built from these two fields and the arguments alone.
    window.chatOptions = quint16(options);
    window.fontKey = ownKey;
    const QString html = window.chatLineHtml(nick, short(icon), lineKey, 1700000000, "hi", enterExit);
    QTEST(html, "html");
    // Second check on the escaping: rendered as rich text, the line has to show the nick exactly
    // as given. A nick taken as markup would vanish from the plain text.
    QTextDocument doc;
    doc.setHtml(html);
    QVERIFY2(doc.toPlainText().contains(nick), qPrintable(doc.toPlainText()));
}

void TestFriendsChat::textToHtml_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    auto pic = [](int n) { return QStringLiteral("<img src=\"qrc:/%1.png\" width=\"24\" />").arg(n); };
    // Angle brackets are escaped even with emoticons off, while an ampersand in the text stays as
    // it is. That differs from the nick, where it is escaped.
    QTest::newRow("emoticons off") << 0 << "a :) <b>&"
                                   << "a :) &lt;b&gt;&";
    QTest::newRow("macro and one more") << 0x10 << ":)x" << pic(10001) + "x";
    // ":)" is a macro as well and matches at the same place. Were it taken first, the result would
    // be picture 10001 followed by a stray ")".
    QTest::newRow("longer macro wins") << 0x10 << ":))" << pic(10005);
    QTest::newRow("macros between text") << 0x10 << "<i>:) a :( "
                                         << "&lt;i&gt;" + pic(10001) + " a " + pic(10004) + " ";
    QTest::newRow("upper case macro") << 0x10 << ":D!" << pic(10003) + "!";
    // Icon 0 is drawn from empty.png rather than 0.png. The macro comes from textToHtml(), which
    // adds it to the table.
    QTest::newRow("icon 0") << 0x10 << "a zq0z"
                            << "a <img src=\"qrc:/empty.png\" width=\"24\" />";
    const QString pad(400, QLatin1Char('.'));
    // The macro search looks at starts up to 401.
    QTest::newRow("macro at 401") << 0x10 << pad + ".:)" << pad + "." + pic(10001);
    QTest::newRow("macro past 401") << 0x10 << pad + "..:)" << pad + "..:)";
    QTest::newRow("typed picture tag") << 0x10 << "<img src=\"qrc:/1.png\">"
                                       << "&lt;img src=\"qrc:/1.png\"&gt;";
}

void TestFriendsChat::textToHtml()
{
    QFETCH(int, options);
    QFETCH(QString, text);
    ChatWindow window;
    // Guards the expected pictures: if the shipped table were renumbered or not loaded, this fails
    // first and points at the cause.
    QVERIFY(window.iconMacros.value(":)") == 10001); // the shipped table
    window.iconMacros.insert("zq0z", 0);
    window.chatOptions = quint16(options);
    QTEST(window.chatTextToHtml(text), "html");
}

void TestFriendsChat::statusGate_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("value");
    QTest::addColumn<uint>("systemOptions");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown"); // "page", "alert" or ""

    // Kind 0 is a private line, 4 a conversation line and 5 a friends broadcast. The rows show
    // that Do Not Disturb drops private lines and broadcasts but lets conversation lines through,
    // unless option 0x40000 is set as well. That option alone does not stop a conversation line
    // while Online.
    QTest::newRow("online private") << "Online" << 16 << 0u << 0 << "page";
    QTest::newRow("busy private") << "Busy" << 17 << 0u << 0 << "page";
    QTest::newRow("busy broadcast") << "Busy" << 17 << 0u << 5 << "alert";
    QTest::newRow("dnd private") << "Do Not Disturb" << 18 << 0u << 0 << "";
    QTest::newRow("dnd broadcast") << "Do Not Disturb" << 18 << 0u << 5 << "";
    QTest::newRow("dnd conversation") << "Do Not Disturb" << 18 << 0u << 4 << "page";
    QTest::newRow("dnd conversation, broadcasts blocked") << "Do Not Disturb" << 18 << 0x40000u << 4 << "";
    QTest::newRow("offline conversation") << "Offline" << 19 << 0u << 4 << "page";
    QTest::newRow("online, broadcasts blocked") << "Online" << 16 << 0x40000u << 4 << "page";
}

void TestFriendsChat::statusGate()
{
    QFETCH(QString, status);
    QFETCH(int, value);
    QFETCH(uint, systemOptions);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window);
    // The status has to be confirmed before the line comes in, since the gate judges a line by the
    // status at that moment.
    setStatus(window, status, value);
    window.systemOptions = systemOptions;

    // Receiver and sender are both 42 on purpose. A private page is keyed by the sender and a
    // conversation page by the receiving id, so one expected string with id 42 serves both kinds.
    line(window, 42, kind, 42, "bob", "hello");
    if (shown.isEmpty()) {
        QVERIFY(root.calls.isEmpty());
        // A dropped line has to be silent too: no player may even have been made.
        QVERIFY(window.players.isEmpty());
    } else if (shown == "page") {
        // For the busy private row this reads "addChat(bob|42,0|42,0,3,5|1001,17,0,0,0)": page
        // key, then the sender's values, then the own values with the status just set.
        QCOMPARE(root.calls,
                 QStringList{QStringLiteral("addChat(bob|42,%1|42,0,3,5|1001,%2,0,0,0)").arg(kind).arg(value)});
    } else {
        QCOMPARE(root.calls.size(), 1);
        QVERIFY(root.calls.first().startsWith("alert(Broadcast from bob|"));
    }
    window.logout();
}

void TestFriendsChat::lineEffects()
{
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window);
    // Emoticons are on, so the persona's alert below shows that its ":)" stays text while its
    // angle brackets are still escaped.
    window.chatOptions = 0x10;

    // Blank texts and the persona: no page, no sound, no status request.
    line(window, 42, 0, 42, "bob", "   \t ");
    line(window, 42, 0, 42, "bob", "");
    QVERIFY(root.calls.isEmpty());
    // The nick is taken for the persona and not for a friend: the line becomes an alert with a
    // title of its own and makes no sound.
    line(window, 42, 0, 42, "TARQUEL", "Server <b>down</b> :)");
    QCOMPARE(root.calls, QStringList{"alert(From Tarquel|Server &lt;b&gt;down&lt;/b&gt; :))"});
    QVERIFY(window.players.isEmpty());

    // A private line: its page, then a status request (the line's) and the new-chat sound with its own.
    root.calls.clear();
    // 0xFFF9 is -7 in a signed 16-bit value, so the page receives -7 as the icon.
    line(window, 42, 0, 42, "<i>bob</i>", "a <script>x</script> :)", 0, 0xFFF9);
    QCOMPARE(root.calls.size(), 1);
    QVERIFY(root.calls.first().startsWith("addChat(<i>bob</i>|42,0|42,0,3,-7|"));
    QTextDocument doc;
    // The persona's alert added nothing to lines, so the first entry is this private line. The
    // comparison stops after the space because the emoticon that follows is a picture, not text.
    doc.setHtml(root.lines.first());
    QVERIFY2(doc.toPlainText().contains("<i>bob</i>> a <script>x</script> "), qPrintable(doc.toPlainText()));
    QCOMPARE(window.players.size(), 1);
    QCOMPARE(window.media, QStringList{QVLMobileFriends::newChatSound});
    QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(42), 2, 5000);

    // Sounds for new chats off: a private line plays nothing and asks only once.
    window.systemOptions = 0x20000;
    line(window, 43, 0, 43, "cara", "hi");
    QCOMPARE(window.players.size(), 1);
    QCOMPARE(root.calls.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(43), 1, 5000);
    // The count reaches 1 as soon as the first request arrives. The pause gives a second one time
    // to come in before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(statusRequestsFor(43), 1);
    window.logout();
}

void TestFriendsChat::broadcastSounds()
{
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window);

    // A friends broadcast: an alert with the converted line, and the new-chat sound (it would cut the
    // notification short at once) on a player of its own. A second line while it plays does not
    // start it again.
    line(window, 1001, 5, 42, "<b>bob</b>", "look <here>");
    line(window, 1001, 5, 42, "<b>bob</b>", "and here");
    // The nick in the title and the text are both escaped, because the alert shows them as markup.
    QCOMPARE(root.calls.first(), QString("alert(Broadcast from &lt;b&gt;bob&lt;/b&gt;|look &lt;here&gt;)"));
    QCOMPARE(window.players.size(), 1);
    QCOMPARE(window.media, QStringList{QVLMobileFriends::newChatSound});
    QCOMPARE(window.starts, QStringList{QVLMobileFriends::newChatSound});
    QMediaPlayer* player = window.players.first();
    QVERIFY(player);
    QCOMPARE(player->volume(), 50);
    // The role reads back only where a media back end takes roles.
    if (!player->supportedAudioRoles().isEmpty())
        QCOMPARE(player->audioRole(), QAudio::GameRole);
    QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(42), 2, 5000);

    // Once it has ended (or failed: no audio back end here) the next line plays it on the same player.
    QTRY_VERIFY_WITH_TIMEOUT(player->state() != QMediaPlayer::PlayingState, 10000);
    line(window, 1001, 5, 42, "bob", "once more");
    QCOMPARE(window.players.size(), 1);
    QVERIFY(window.players.first());
    QCOMPARE(window.starts.size(), 2);

    // Without sounds for new chats a conversation line plays only the notification, on its own player.
    window.systemOptions = 0x20000;
    // Option 0x20000 mutes the new-chat sound but not the notification.
    line(window, 77, 4, 43, "cara", "hi");
    QCOMPARE(window.players.size(), 2);
    // The slice holds whatever came after the first entry, so this also proves that the replay
    // above did not set the media again on the first player.
    QCOMPARE(window.media.mid(1), QStringList{QVLMobileFriends::notifySound});
    QCOMPARE(window.starts.mid(2), QStringList{QVLMobileFriends::notifySound});
    window.logout();
}

// Lines faster than a sound lasts: private lines with the new-chat sound, then conversation lines
// with only the notification, each burst sent at once; the players are never more than the sounds.
void TestFriendsChat::burstOfLinesKeepsOnePlayerPerSound()
{
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window);
    QVL_Conn* client = nullptr;
    // Stops at the first slot in use. This window is the one client of this server, so that slot
    // is its connection.
    for (int i = 0; i < QVL_TestServer::kSlots && !client; ++i)
        client = server->Slot(i);
    QVERIFY(client);
    // The lines go through the server's socket and the window's own receiving code instead of
    // line(). The broadcast byte carries the kind: with 0 the lines land on the sender's page
    // (42,0), with 4 on the page (500,4).
    const auto burst = [&](uint to, uint8_t broadcast, int count) {
        QVL_ScenarioCommand line;
        line.name = QStringLiteral("CM_FRIENDS_CHAT");
        line.id = QVL_CommandIdByName(line.name);
        line.args = QJsonArray{"bob", "ping", 0, int(to), 42, 0, 3, 9};
        for (int i = 0; i < count; ++i)
            QVERIFY(server->SendTo(client, {line}, QVL_ScenarioContext(), broadcast));
    };

    // A single line still starts its sound.
    burst(kMyId, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(root.lines.size(), 1, 5000);
    QCOMPARE(window.starts, QStringList{QVLMobileFriends::newChatSound});

    burst(kMyId, 0, 250);
    // Waiting for 1 + 250 lines matters before the option is changed. A private line still under
    // way would otherwise be handled with its sound switched off and would no longer test the
    // new-chat player.
    QTRY_COMPARE_WITH_TIMEOUT(root.lines.size(), 251, 30000);
    window.systemOptions = 0x20000;
    burst(500, 4, 250);
    QTRY_COMPARE_WITH_TIMEOUT(root.lines.size(), 501, 30000);
    // The recorded maximum catches players that were made and deleted during a burst, which the
    // count of remaining children below cannot show.
    QVERIFY2(window.mostAlive <= 2, qPrintable(QString::number(window.mostAlive)));
    QVERIFY(window.findChildren<QMediaPlayer*>().size() <= 2);
    // Only its presence is checked, since the number of starts in a burst depends on how long the
    // sound lasts.
    QVERIFY(window.starts.contains(QVLMobileFriends::notifySound));
    window.logout();
}

void TestFriendsChat::soundsLoad_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("notify") << QString(QVLMobileFriends::notifySound);
    QTest::newRow("new chat") << QString(QVLMobileFriends::newChatSound);
}

// Each sound the window plays is in the resources and the media back end reads it as audio.
void TestFriendsChat::soundsLoad()
{
    QFETCH(QString, address);
    // No window is created in this test, so the resources are registered explicitly.
    qvlInitResources();
    const QUrl url(address);
    // QFile wants the colon form of a resource name, so the path of a qrc address such as "/x" is
    // looked up as ":/x".
    QVERIFY2(QFile::exists(":" + url.path()), qPrintable(address));

    QMediaPlayer player;
    player.setMedia(url);
    // Loading is asynchronous. The wait ends on success and on failure alike, so a bad file is
    // reported at once with its error text by the checks below instead of as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia ||
                                 player.mediaStatus() == QMediaPlayer::InvalidMedia ||
                                 player.error() != QMediaPlayer::NoError,
                             20000);
    QVERIFY2(player.error() == QMediaPlayer::NoError, qPrintable(player.errorString()));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
    // The duration may become known later than the loaded state, so it has a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 20000);
    QVERIFY(player.isAudioAvailable());
}

void TestFriendsChat::talkGrantAndSending()
{
    // Asking to talk is granted with the peer's status and levels; every chat line comes back to the sender.
    const QByteArray rules = R"(,
      { "on": "CM_ASK_TALK_TO_NICK", "send": [ { "cmd": "CM_FRIEND_GRANT_TALK", "args": ["bob", 42, 17, 3, 9] } ] },
      { "on": "CM_FRIENDS_CHAT", "echo": "sender" })";
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window, 0x31, rules);
    // A recognisable value, looked for again in the sent packet.
    window.fontKey = 0x00112233;

    // The grant's arguments become the peer's values in the create call: id 42, status 17, then 3
    // and 9. The page key is the peer's id with kind 0.
    window.friendsComm->Snd_Ask2Talk2Nick("bob");
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 1, 5000);
    QCOMPARE(root.calls.first(), QString("create(bob|42,0|42,17,3,9|1001,16,0,0,0)"));
    QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(42), 1, 5000);

    // The page sends; the line shows when the server relays it, in the page of the peer's key.
    window.sendChat("hi <b>", 42, 0);
    // An empty text is sent and relayed like any other but dropped when it comes back. That is why
    // the server sees two lines while calls grows by just one.
    window.sendChat("", 42, 0);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_FRIENDS_CHAT").size(), 2, 5000);
    const QJsonObject sent = server->Commands("CM_FRIENDS_CHAT").first();
    QCOMPARE(sent.value("broadcast").toInt(), 0);
    QCOMPARE(uint(sent.value("to").toDouble()), 42u);
    QCOMPARE(sent.value("strings").toArray().at(1).toString(), QString("hi <b>"));
    QCOMPARE(uint(sent.value("longs").toArray().at(2).toDouble()), 0x00112233u);
    QCOMPARE(server->Commands("CM_FRIENDS_CHAT").at(1).value("strings").toArray().at(1).toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 2, 5000);
    // The sender's values are the own ones, with 5 and 6 from the login grant. The key is still
    // the peer's (42,0), not (1001,0), or the own lines would open a second page.
    QCOMPARE(root.calls.at(1), QString("addChat(annika|42,0|1001,0,5,6|1001,16,0,0,0)"));
    QVERIFY(root.lines.first().contains("hi &lt;b&gt;"));
    QCOMPARE(root.pages.size(), 1); // the relayed line found the granted page

    // Ending the chat from the page: leave-chat to the peer, with the kind as broadcast byte.
    window.endChat(42, 0);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_LEAVE_CHAT").size(), 1, 5000);
    const QJsonObject leave = server->Commands("CM_LEAVE_CHAT").first();
    QCOMPARE(uint(leave.value("to").toDouble()), 42u);
    // The own id comes first, then the id of the chat being left.
    QCOMPARE(leave.value("longs").toArray(), QJsonArray({1001, 42}));
    window.logout();
}

void TestFriendsChat::conversationChange_data()
{
    QTest::addColumn<bool>("pageOpen");
    QTest::newRow("private page open") << true;
    QTest::newRow("no page") << false;
}

void TestFriendsChat::conversationChange()
{
    QFETCH(bool, pageOpen);
    const QByteArray rules = R"(,
      { "on": "CM_ASK_ADD_TO_CONVO", "send": [ { "cmd": "CM_CHAT_TO_CONVO", "args": ["bob", 42, 500, 0, 3, 9] } ] })";
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window, 0x31, rules);
    // The own record's icon goes with the own values.
    window.Rcv_FriendAdd(kMyId, const_cast<char*>(kNick), const_cast<char*>("Me"), 16, 0, 0, 12);
    if (pageOpen)
        root.pages << qMakePair(42, 0);

    window.friendsComm->Snd_Ask2Add2Convo(42, 0, "cara");
    QTRY_VERIFY_WITH_TIMEOUT(!root.calls.isEmpty(), 5000);
    // Gives surplus calls or status requests time to arrive, since the open-page case expects
    // exactly one call and no request at all.
    QTest::qWait(300);
    if (pageOpen) {
        QCOMPARE(root.calls, QStringList{"change(42,0|500,4|false)"});
        QCOMPARE(root.pages, (QList<QPair<int, int>>{{500, 4}}));
        QCOMPARE(statusRequestsFor(42), 0);
    } else {
        // changeChatType() answered true for the missing page, so the window creates it directly
        // under the new key (500,4) and asks for the peer's status. An open page needs neither.
        QCOMPARE(root.calls, QStringList({"change(42,0|500,4|false)", "create(bob|500,4|42,0,3,9|1001,16,0,12,0)"}));
        QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(42), 1, 5000);
    }
    window.logout();
}

void TestFriendsChat::joinAddsShowsAndAsksStatus()
{
    const QByteArray rules = R"(,
      { "on": "CM_ASK_ADD_TO_CONVO", "send": [ { "cmd": "CM_ADD_TO_CONVO", "args": ["cara", 43, 500, 0, 4, 3, 65529] } ] })";
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window, 0x31, rules);
    // The page has to exist beforehand, or the join line would open one itself.
    root.pages << qMakePair(500, 4);

    window.friendsComm->Snd_Ask2Add2Convo(500, 4, "cara");
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 2, 5000);
    // The user is added before the line is shown. The same icon goes out as 65529 in the first
    // call and as signed -7 in the second.
    QCOMPARE(root.calls,
             QStringList({"addUser(cara|500,4|43,0,3,65529)", "addChat(cara|500,4|43,0,3,-7|1001,16,0,0,0)"}));
    QVERIFY(root.lines.first().endsWith("<b>cara</b> has joined the conversation</span><br />\n"));
    // The negative icon colours the name span, and a join line sits wholly inside that span.
    QVERIFY(root.lines.first().contains("color:#0000ff;"));
    // One request from the join, one from the join line.
    QTRY_COMPARE_WITH_TIMEOUT(statusRequestsFor(43), 2, 5000);
    QVERIFY(window.players.isEmpty());
    window.logout();
}

void TestFriendsChat::lineFromSenderZero()
{
    // The server's own line (sender 0) comes as a broadcast, whatever the packet's byte.
    const QByteArray rules = R"(,
      { "on": "CM_REQUEST_STATUS", "count": 1, "send": [
          { "cmd": "CM_FRIENDS_CHAT", "args": ["Site", "Maintenance at 5", 0, 1001, 0, 0, 0, 1] } ] },
      { "on": "CM_REQUEST_USER_INFO", "count": 1, "broadcast": 4, "send": [
          { "cmd": "CM_FRIENDS_CHAT", "args": ["cara", "in the convo", 0, 500, 43, 0, 3, 9] } ] })";
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    login(window, 0x31, rules);
    // The request serves as a trigger: its rule answers with the server's line. The request for
    // user info further down does the same for the conversation packet, whose rule sets the
    // broadcast byte to 4.
    window.friendsComm->Snd_RequestStatus(1);
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 1, 5000);
    QVERIFY(root.calls.first().startsWith("alert(Broadcast from Site|"));
    QVERIFY(root.calls.first().contains("Maintenance at 5"));

    // A line in a conversation packet goes to the conversation's page.
    window.friendsComm->Snd_RequestUserInfo(1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.size(), 2, 5000);
    QCOMPARE(root.calls.at(1), QString("addChat(cara|500,4|43,0,3,9|1001,16,0,0,0)"));
    window.logout();
}

void TestFriendsChat::leaveGoesToTheTracker()
{
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    // Only 42 and 43 become friends. Id 44 is left out so that it can be a chat member without
    // being a friend.
    window.Rcv_FriendAdd(42, const_cast<char*>("bob"), const_cast<char*>("Pals"), 16, 0, 0, 1);
    window.Rcv_FriendAdd(43, const_cast<char*>("cara"), const_cast<char*>("Pals"), 16, 0, 0, 1);
    // Opens a chat with the first id, adds the rest and returns the resulting number of members.
    // The list is taken by value, so takeFirst() leaves the caller's list alone. Later checks are
    // relative to the returned number.
    auto open = [&](ChatIndexType key, QList<uint> ids) {
        window.chatTracker.openNewChatWindow(friendRecord(ids.takeFirst(), "x", "Pals"), key);
        for (uint id : ids)
            window.chatTracker.addToConvo(friendRecord(id, "y", "Pals"), key, 0);
        return window.chatTracker.getChatWindow(key)->players.size();
    };
    const ChatIndexType convo(500, 4);
    const int members = open(convo, {42, 43, 44});

    // Not a friend: ignored. A friend: taken out of the chat record; the pages hear nothing.
    window.Rcv_LeaveChat(44, 500, 4, 0);
    QCOMPARE(window.chatTracker.getChatWindow(convo)->players.size(), members);
    window.Rcv_LeaveChat(43, 500, 4, 0);
    QCOMPARE(window.chatTracker.getChatWindow(convo)->players.size(), members - 1);
    QVERIFY(!window.chatTracker.getChatWindow(convo)->players.contains(43));

    // Kind 0: the key is the leaver's private chat, whatever chat id came along.
    const int privateMembers = open(ChatIndexType(42, 0), {42, 45, 46});
    // Both private chats start with the same members, so the counts show which one the leave
    // reached: (42,0), built from the leaver's id, and not (999,0).
    open(ChatIndexType(999, 0), {42, 45, 46});
    window.Rcv_LeaveChat(42, 999, 0, 0);
    QCOMPARE(window.chatTracker.getChatWindow(ChatIndexType(42, 0))->players.size(), privateMembers - 1);
    QCOMPARE(window.chatTracker.getChatWindow(ChatIndexType(999, 0))->players.size(), privateMembers);
    QVERIFY(root.calls.isEmpty());
}

void TestFriendsChat::broadcastGrants_data()
{
    QTest::addColumn<int>("request"); // 1 everyone, 5 all friends, 10 the group named below
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("grants");
    QTest::addColumn<QJsonValue>("groupList"); // undefined: none in the packet

    QTest::newRow("group") << 10 << "Pals"
                           << "to the pals" << 1 << QJsonValue(QJsonArray({42, 43}));
    // Reading a missing key from a JSON object gives an undefined value, so comparing with this
    // one checks that the packet has no "group" entry.
    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("no such group") << 10 << "Nobody"
                                   << "to nobody" << 1 << none;
    QTest::newRow("all friends") << 5 << ""
                                 << "to all" << 1 << none;
    QTest::newRow("everyone") << 1 << ""
                              << "to everyone" << 1 << none;
    QTest::newRow("two grants, the text twice") << 5 << ""
                                                << "again" << 2 << none;
    QTest::newRow("empty text: nothing") << 5 << ""
                                         << "" << 1 << none;
}

void TestFriendsChat::broadcastGrants()
{
    QFETCH(int, request);
    QFETCH(QString, group);
    QFETCH(QString, message);
    QFETCH(int, grants);
    QFETCH(QJsonValue, groupList);
    QByteArray grant = QStringLiteral(R"({ "cmd": "CM_FRIEND_GRANT_BROADCAST", "args": ["%1", %2] })")
                           .arg(group)
                           .arg(request)
                           .toUtf8();
    // With grants at 2 the loop runs once and appends the text to itself, which makes two grant
    // commands in one answer.
    for (int i = 1; i < grants; ++i)
        grant += ", " + grant;
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    // 0x8000131 is basic, friends and chat plus both the friends and the site broadcast
    // permission, so no row is refused locally.
    login(window, 0x8000131, R"(, { "on": "CM_ASK_BROADCAST", "send": [ )" + grant + " ] }");
    window.Rcv_FriendAdd(42, const_cast<char*>("bob"), const_cast<char*>("Pals"), 16, 0, 0, 1);
    window.Rcv_FriendAdd(43, const_cast<char*>("cara"), const_cast<char*>("Pals"), 16, 0, 0, 1);
    // Belongs to another group, so its id must be absent from the list sent to "Pals".
    window.Rcv_FriendAdd(44, const_cast<char*>("dan"), const_cast<char*>("Work"), 16, 0, 0, 1);
    window.friendsModel.defaultGroupPopList();
    window.fontKey = 0x7;
    // The text lives on the page and is read when a grant arrives, not when the request is made.
    // Two grants therefore send it twice.
    root.broadcastMessageToSend = message;

    if (request == 1)
        window.requestBroadcastToEveryone();
    else if (request == 5)
        window.requestBroadcastToAllFriends();
    else
        window.requestBroadcastToAGroup(group);
    // The ask names just the group and the request number. The text follows after the grant.
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ASK_BROADCAST").size(), 1, 5000);
    const QJsonObject ask = server->Commands("CM_ASK_BROADCAST").first();
    QCOMPARE(ask.value("strings").toArray().at(0).toString(), group);
    QCOMPARE(ask.value("longs").toArray().at(0).toInt(), request);

    const int expected = message.isEmpty() ? 0 : grants;
    if (expected)
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_FRIENDS_CHAT").size(), expected, 5000);
    // Lets surplus lines arrive. For the empty text this is the only wait, so it is what gives a
    // wrongly sent line time to appear.
    QTest::qWait(300);
    const QList<QJsonObject> lines = server->Commands("CM_FRIENDS_CHAT");
    QCOMPARE(lines.size(), expected);
    for (const QJsonObject& sent : lines) {
        // The request number is passed on as the broadcast byte, and the receiver is the own id
        // for each kind of broadcast. The group list alone narrows down who is meant, and an
        // unknown group gives no list.
        QCOMPARE(sent.value("broadcast").toInt(), request);
        QCOMPARE(uint(sent.value("to").toDouble()), kMyId);
        QCOMPARE(sent.value("group"), groupList);
        QCOMPARE(sent.value("strings").toArray().at(1).toString(), message);
        QCOMPARE(uint(sent.value("longs").toArray().at(2).toDouble()), 0x7u);
    }
    QCOMPARE(root.broadcastMessageToSend, message); // kept for the next grant
    window.logout();
}

void TestFriendsChat::broadcastRefusedWithoutPermission()
{
    // Friends broadcasts allowed, the site-wide one not.
    PageRoot root;
    ChatWindow window;
    window.setQMLInterface(&root);
    // 0x131 is the word from the broadcast tests without 0x8000000.
    login(window, 0x131);
    window.requestBroadcastToEveryone();
    QTRY_COMPARE_WITH_TIMEOUT(root.calls,
                              QStringList{"alert(Cannot Chat|You do not have permissions to enable your chat.)"}, 5000);
    window.requestBroadcastToAllFriends();
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ASK_BROADCAST").size(), 1, 5000);
    // Packets arrive in order, so an ask for everyone (1) would have come before this one. Finding
    // a single ask with a 5 shows that the refused request never left the window.
    QCOMPARE(server->Commands("CM_ASK_BROADCAST").first().value("longs").toArray().at(0).toInt(), 5);
    window.logout();
}

int main(int argc, char** argv)
{
    // Declared first, so the directory is removed last, after the application and the test object
    // are gone.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set
    // before. The same order puts the redirected settings and data paths in place before the
    // application looks for them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the tests run, so that logins stay out of the credential store of the machine
    // they run on.
    PasswordVault::setCredentialStoreEnabled(false);
    TestFriendsChat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_friendschat.moc"
