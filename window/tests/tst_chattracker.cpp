// The chat tracker: opening, titling, showing, ending and reopening chats, conversations that
// shrink to private chats, participants' presence, and the chat writer (trimming, colours,
// emoticon pictures, plain text only).
#include "ChatTracker.h"
#include "QVL_ClientComm.h"
#include "support/TestClientWindow.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace
{

// The key the tracker gives for "no such chat" and for "no current chat".
const ChatIndexType kNone(0, 0);

// Builds a participant as the tracker takes it. The default status 16 counts as present;
// presenceOfParticipants shows which other values remove a player.
PlayerItem person(uint id, const QString& nick, int status = 16)
{
    PlayerItem p;
    p.userid = id;
    p.name = nick;
    p.status = ConnectionStates(status);
    p.icon = 5;
    return p;
}

// A comm object that only knows its own user id.
class OwnIdComm : public QVL_ClientComm
{
public:
    // m_MyId belongs to the base class, so it cannot stand in the initialiser list and is set in
    // the body.
    OwnIdComm(QVL_ClientCallback* callback, uint32_t id) : QVL_ClientComm(callback) { m_MyId = id; }
};

// A run of characters that share one format, as the document stores it.
struct Fragment {
    QString text;
    QColor colour;
    bool image;
};

// Walks the document block by block and lists each run in reading order. Qt joins neighbouring
// characters of equal format into one fragment, so the number of entries is not the number of
// words or pictures.
QList<Fragment> fragments(const QTextDocument* doc)
{
    QList<Fragment> list;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            list.append({f.text(), f.charFormat().foreground().color(), f.charFormat().isImageFormat()});
        }
    }
    return list;
}

// Gives the colour of the first run that holds the whole text. Text split over two formats is not
// found, and the invalid colour returned then fails the comparison with a real one.
QColor colourOf(const QTextDocument* doc, const QString& text)
{
    for (const Fragment& f : fragments(doc))
        if (f.text.contains(text))
            return f.colour;
    return QColor();
}

// Each picture is one U+FFFC character, and equal pictures side by side may share a fragment.
// Adding the length of the text counts both, where counting fragments would give one.
int imageCount(const QTextDocument* doc)
{
    int n = 0;
    for (const Fragment& f : fragments(doc))
        n += f.image ? f.text.size() : 0;
    return n;
}

} // namespace

class TestChatTracker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and also around each data row,
    // so no chat, transcript or option carries over.
    void init();
    void cleanup();
    void openChatExists();
    void titlesAndWidgets();
    void showingTheCurrentChatKeepsTheBox();
    void endAndReopen();
    void endingWithoutAChat();
    void conversationOfTwoBecomesAPrivateChat();
    void conversationOfThreeKeepsItsKey();
    void privateChatKeepsItsLastPlayer();
    void ownIdIsNeverTheRemainingPeer();
    void presenceOfParticipants();
    void addToConvoAnnounces();
    void messagesAreTrimmed();
    void fontKeyColours_data();
    void fontKeyColours();
    void emoticons_data();
    void emoticons();
    void peerTextStaysPlain();
    void addChatOpensChats();
    void addChatWithoutAnyChat();
    void namesAndStamps();
    void clearChatsEndsAll();

private:
    TestClientWindow* window = nullptr;
    ChatTracker* tracker = nullptr;
};

void TestChatTracker::init()
{
    window = new TestClientWindow;
    // The tracker is a member of the window. Tests ask it directly, because TestClientWindow
    // answers getCurrentChatWindowIndex() from its own field and only notes endChat().
    tracker = &window->chatTracker;
    // titlesAndWidgets checks that the title still has this size after the tracker has set its
    // text.
    window->chatTitleLabel.setFontSize(14);
}

void TestChatTracker::cleanup()
{
    window->StopQVLCommunications();
    // The window has no parent, so nothing else deletes it. The tracker goes with it, and the
    // pointer must not be used until init() sets it again.
    delete window;
    window = nullptr;
}

void TestChatTracker::openChatExists()
{
    // A null player is allowed and has no chat.
    QCOMPARE(tracker->openChatExists(nullptr), kNone);
    PlayerItem p = person(42, "ann");
    QCOMPARE(tracker->openChatExists(&p), kNone);
    tracker->openNewChatWindow(p, ChatIndexType(42, 0));
    QCOMPARE(tracker->openChatExists(&p), ChatIndexType(42, 0));
    PlayerItem q = person(43, "bob");
    QCOMPARE(tracker->openChatExists(&q), kNone);
}

void TestChatTracker::titlesAndWidgets()
{
    // Shown first, so that the later isHidden() check proves that opening a chat hid the tree.
    window->friendsTree.show();
    tracker->openNewChatWindow(person(42, "ann"), ChatIndexType(42, 0));
    QVERIFY(tracker->currentlyChatting());
    QCOMPARE(tracker->getCurrentChatWindowIndex(), ChatIndexType(42, 0));
    QCOMPARE(window->chatTitleLabel.text(), QString("Chat: ann"));
    QCOMPARE(window->chatTitleLabel.font().pointSize(), 14);
    QVERIFY(window->chatInput.isEnabled());
    QVERIFY(window->chatBox.isEnabled());
    // The window itself is never shown, so isVisible() would be false for each child. isHidden()
    // tells whether the child was hidden explicitly.
    QVERIFY(window->friendsTree.isHidden());
    QCOMPARE(window->chatTree.topLevelItemCount(), 1);
    QCOMPARE(window->chatTree.topLevelItem(0)->text(0), QString("ann"));
    QCOMPARE(window->chatTree.FindPlayerId(42)->name, QString("ann"));

    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "ann"), convo);
    tracker->reAddToChat(person(43, "bob"), convo, 0);
    tracker->reAddToChat(person(43, "bob"), convo, 0); // already there: once
    tracker->showChat(convo);
    // Collects the names in the order of the players container, so the test does not fix an order
    // itself. With ann first the title is "Conversation: ann, bob": each name brings its own
    // leading blank and the join adds the comma.
    QStringList nicks;
    for (const PlayerItem* p : tracker->getChatWindow(convo)->players)
        nicks << " " + p->name;
    QCOMPARE(nicks.size(), 2);
    QCOMPARE(window->chatTitleLabel.text(), "Conversation:" + nicks.join(","));
    QCOMPARE(tracker->getChatname(convo), window->chatTitleLabel.text());
}

void TestChatTracker::showingTheCurrentChatKeepsTheBox()
{
    tracker->openNewChatWindow(person(42, "ann"), ChatIndexType(42, 0));
    // A marker that is in no transcript: if showChat() rebuilt the box, it would be gone.
    window->chatBox.setPlainText("already here");
    tracker->reAddToChat(person(43, "bob"), ChatIndexType(42, 0), 0);
    tracker->showChat(ChatIndexType(42, 0));
    QCOMPARE(window->chatBox.toPlainText(), QString("already here"));
    // The title is refreshed although the box is left alone. It follows the number of players: the
    // key is still (42, 0), but there are two of them.
    QVERIFY(window->chatTitleLabel.text().startsWith("Conversation:"));
}

void TestChatTracker::endAndReopen()
{
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    // Recorded while the chat is open, so that there is a transcript to find after it has ended.
    tracker->addChat(key, 42, "ann", "hello", 0, 5, 0);
    tracker->openNewChatWindow(person(43, "bob"), ChatIndexType(43, 0));
    QCOMPARE(window->chatTree.topLevelItemCount(), 2);

    tracker->endChat(key); // not the current one: still ends in the no-chat view
    QCOMPARE(tracker->getCurrentChatWindowIndex(), kNone);
    QVERIFY(!tracker->currentlyChatting());
    QCOMPARE(window->chatTitleLabel.text(), QString());
    QVERIFY(!window->chatInput.isEnabled());
    QVERIFY(!window->chatBox.isEnabled());
    QVERIFY(window->chatBox.toPlainText().isEmpty());
    QVERIFY(!window->friendsTree.isHidden());
    QVERIFY(window->chatTree.isHidden());
    QCOMPARE(window->chatTree.topLevelItemCount(), 1);
    QVERIFY(!window->chatTree.FindPlayerId(42)); // the tree's record went with the row
    QVERIFY(!tracker->getChatWindow(key));
    // The transcript outlives the chat record and is looked up by the same key.
    QCOMPARE(tracker->getHistory(key), QString("ann>hello\n"));

    // Opening the same key again writes the kept transcript back into the box.
    tracker->openNewChatWindow(person(42, "ann"), key);
    QCOMPARE(window->chatBox.toPlainText(), QString("ann>hello\n"));
}

void TestChatTracker::endingWithoutAChat()
{
    // Shown first, so the check below proves that endChat() hides it even when there was no chat
    // to end.
    window->chatTree.show();
    tracker->endChat(kNone);
    QCOMPARE(tracker->getCurrentChatWindowIndex(), kNone);
    QVERIFY(window->chatTree.isHidden());
    QVERIFY(!window->friendsTree.isHidden());
    tracker->showChat(ChatIndexType(5, 0)); // no record: the no-chat view, with that key current
    QCOMPARE(tracker->getCurrentChatWindowIndex(), ChatIndexType(5, 0));
    QVERIFY(!window->chatInput.isEnabled());
}

void TestChatTracker::conversationOfTwoBecomesAPrivateChat()
{
    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "ann"), convo);
    tracker->reAddToChat(person(43, "bob"), convo, 0);
    tracker->addChat(convo, 42, "ann", "hi all", 0, 5, 0);
    // Kept to show that the conversion gives the same tree row a new key and does not build a
    // second one.
    QTTreeWidgetItem* row = tracker->getChatTreeItem(convo);

    // With bob gone ann is alone, so the chat moves from (900, 4) to (42, 0): the peer's id with 0
    // as its second number.
    tracker->removeFromChat(convo, 43, 0, false);
    // The conversation and the remaining peer, as passed to Send_Convo2Chat, and exactly once.
    QCOMPARE(window->convo2Chat, (QList<QPair<int, int>>{{900, 42}}));
    const ChatIndexType privateKey(42, 0);
    QVERIFY(!tracker->getChatWindow(convo));
    QVERIFY(tracker->getChatWindow(privateKey));
    QCOMPARE(tracker->getChatWindow(privateKey)->key, privateKey);
    QCOMPARE(tracker->getChatTreeItem(privateKey), row);
    // The transcript moves along with the chat: it is found under the new key and the old key has
    // none.
    QCOMPARE(tracker->getHistory(privateKey), QString("ann>hi all\n"));
    QVERIFY(tracker->getHistory(convo).isEmpty());
    QCOMPARE(tracker->getCurrentChatWindowIndex(), privateKey);
    QCOMPARE(window->chatTitleLabel.text(), QString("Chat: ann"));
    PlayerItem ann = person(42, "ann");
    QCOMPARE(tracker->openChatExists(&ann), privateKey);
}

void TestChatTracker::conversationOfThreeKeepsItsKey()
{
    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "ann"), convo);
    tracker->reAddToChat(person(43, "bob"), convo, 0);
    tracker->reAddToChat(person(44, "cy"), convo, 0);
    // Three players become two, which is still a conversation: conversion needs a single one left.
    tracker->removeFromChat(convo, 44, 0, false);
    tracker->removeFromChat(convo, 77, 0, false); // not in the chat: nothing
    QCOMPARE(tracker->getChatWindow(convo)->players.size(), 2);
    QVERIFY(window->convo2Chat.isEmpty());
    QVERIFY(window->chatTitleLabel.text().startsWith("Conversation:"));
    QVERIFY(!window->chatTitleLabel.text().contains("cy"));
}

void TestChatTracker::privateChatKeepsItsLastPlayer()
{
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    // The second number of the key is 0, so this is a private chat already. Its only player stays,
    // since the chat would have no peer without him.
    tracker->removeFromChat(key, 42, 0, false);
    QCOMPARE(tracker->getChatWindow(key)->players.size(), 1);
    QVERIFY(window->convo2Chat.isEmpty());
}

void TestChatTracker::ownIdIsNeverTheRemainingPeer()
{
    // Must be in place before the removals: the tracker can tell its own user from a peer only
    // through the comm's id, here 42.
    window->comm = new OwnIdComm(window, 42);
    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "me"), convo);
    tracker->reAddToChat(person(43, "bob"), convo, 0);
    tracker->removeFromChat(convo, 43, 0, false); // only I remain: no conversion
    QVERIFY(window->convo2Chat.isEmpty());
    QVERIFY(tracker->getChatWindow(convo));
    QCOMPARE(tracker->getChatWindow(convo)->players.size(), 1);

    // Now 42 and 44 are in the chat. Taking out 42 leaves a real peer, so this time the conversion
    // to (44, 0) happens.
    tracker->reAddToChat(person(44, "cy"), convo, 0);
    tracker->removeFromChat(convo, 42, 0, false); // I leave; cy is the peer
    QCOMPARE(window->convo2Chat, (QList<QPair<int, int>>{{900, 44}}));
    QVERIFY(tracker->getChatWindow(ChatIndexType(44, 0)));
}

void TestChatTracker::presenceOfParticipants()
{
    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "ann"), convo);
    tracker->reAddToChat(person(43, "bob"), convo, 0);
    tracker->reAddToChat(person(44, "cy"), convo, 0);
    // Status 17 only updates the stored player; 18 and 0 below take the player out of the chat.
    tracker->updatePlayerInChat(43, ConnectionStates(17));
    QCOMPARE(tracker->getChatWindow(convo)->players.value(43)->status, ConnectionStates(17));
    QCOMPARE(tracker->getChatWindow(convo)->players.size(), 3);
    // bob leaves, and ann and cy remain, so nothing is converted yet.
    tracker->updatePlayerInChat(43, ConnectionStates(18));
    QCOMPARE(tracker->getChatWindow(convo)->players.size(), 2);
    tracker->updatePlayerInChat(44, ConnectionStates(0)); // two left: becomes a private chat with ann
    QCOMPARE(window->convo2Chat, (QList<QPair<int, int>>{{900, 42}}));
    QVERIFY(tracker->getChatWindow(ChatIndexType(42, 0)));
    tracker->updatePlayerInChat(42, ConnectionStates(19)); // the last player stays
    QCOMPARE(tracker->getChatWindow(ChatIndexType(42, 0))->players.size(), 1);
}

void TestChatTracker::addToConvoAnnounces()
{
    const ChatIndexType convo(900, 4);
    tracker->openNewChatWindow(person(42, "ann"), convo);
    tracker->addToConvo(person(43, "bob"), convo, 0);
    tracker->addToConvo(person(43, "bob"), convo, 0);              // already in: nothing
    tracker->addToConvo(person(44, "cy"), ChatIndexType(1, 4), 0); // no such chat: nothing
    // The exact match shows that bob was announced once, and that opening the chat with ann wrote
    // no line for her.
    QCOMPARE(tracker->getHistory(convo), QString("Tarquel>bob Entered chat\n"));
    QVERIFY(window->chatBox.toPlainText().contains("Tarquel>bob Entered chat"));
    QVERIFY(window->chatTitleLabel.text().startsWith("Conversation:"));
    QVERIFY(!tracker->getChatWindow(ChatIndexType(1, 4)));
}

void TestChatTracker::messagesAreTrimmed()
{
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    // Each line loses the blanks at both ends, and empty lines at the start and end go. The empty
    // line in the middle stays, which gives "first line", an empty line and "second".
    tracker->addChat(key, 42, "ann", "\n\n  first line  \n\n\t second \n \n", 0, 5, 0);
    QCOMPARE(tracker->getHistory(key), QString("ann>first line\n\nsecond\n"));
    const QString shown = window->chatBox.toPlainText();
    QVERIFY(shown.contains("ann>first line\n\nsecond\n"));
    tracker->addChat(key, 42, "ann", "x", 0, 5, 0); // one character is shown
    QVERIFY(window->chatBox.toPlainText().contains("ann>x\n"));
    // Two messages with two pictures each.
    QCOMPARE(imageCount(window->chatBox.document()), 4); // delimiter and picture per message
}

// The low byte of the key is red, the next green, the third blue, and the top byte has no part in
// the colour. So 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
void TestChatTracker::fontKeyColours_data()
{
    QTest::addColumn<uint>("fontKey");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("blue") << 0x00FF0000u << QColor(0, 0, 255);
    QTest::newRow("red") << 0x000000FFu << QColor(255, 0, 0);
    QTest::newRow("green, face bits ignored") << 0x2F00FF00u << QColor(0, 255, 0);
    QTest::newRow("mixed") << 0x00336699u << QColor(0x99, 0x66, 0x33);
}

void TestChatTracker::fontKeyColours()
{
    QFETCH(uint, fontKey);
    QFETCH(QColor, colour);
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    tracker->addChat(key, 42, "ann", "coloured words", fontKey, 5, 0);
    QCOMPARE(colourOf(window->chatBox.document(), "coloured words"), colour);
    // The sender's name stays black whatever colour the message has.
    QCOMPARE(colourOf(window->chatBox.document(), "ann>"), QColor(Qt::black));
    // The box is left with the message's colour as its current one, not put back to black.
    QCOMPARE(window->chatBox.textColor(), colour);
}

void TestChatTracker::emoticons_data()
{
    QTest::addColumn<bool>("emoticonBit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pictures");  // in the message itself
    QTest::addColumn<QString>("plain"); // the message as plain text, pictures as U+FFFC
    const QString pic(QChar(0xFFFC));
    QTest::newRow("off") << false << "hi :)" << 0 << "hi :)";
    QTest::newRow("on") << true << "hi :)" << 1 << "hi " + pic;
    // The character after the macro must not be lost when just one is left to scan.
    QTest::newRow("macro then one character") << true << ":)x" << 1 << pic + "x";
    QTest::newRow("two macros") << true << ":):)" << 2 << pic + pic;
    // The capital D is part of the macro, while the A in front of it stays as text.
    QTest::newRow("upper case") << true << "A:D" << 1 << "A" + pic;
    QTest::newRow("one character") << true << "y" << 0 << "y";
}

void TestChatTracker::emoticons()
{
    QFETCH(bool, emoticonBit);
    QFETCH(QString, text);
    QFETCH(int, pictures);
    QFETCH(QString, plain);
    // The macros must be loaded before the message is written; bit 0x10 of chatOptions then
    // decides whether they are replaced.
    window->loadIconMacroList();
    window->chatOptions = emoticonBit ? 0x10 : 0;
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    // Emptied so that the count covers this message alone: its delimiter and player picture make
    // 2, and ":):)" adds 2 more for a total of 4.
    window->chatBox.clear();
    tracker->addChat(key, 42, "ann", text, 0, 5, 0);
    QCOMPARE(imageCount(window->chatBox.document()), 2 + pictures);
    const QString shown = window->chatBox.toPlainText();
    // Only the end is compared, because the pictures in front of the name also appear in the plain
    // text.
    QVERIFY2(shown.endsWith("ann>" + plain + "\n"), qPrintable(shown));
    QCOMPARE(tracker->getHistory(key), "ann>" + text + "\n"); // the transcript keeps the macros
}

void TestChatTracker::peerTextStaysPlain()
{
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "<i>ann</i>"), key);
    tracker->addChat(key, 42, "<i>ann</i>", "<b>bold?</b> &amp;", 0, 5, 0);
    // Tags and the entity come out character for character. Had the box read them as HTML, the
    // tags would be gone and "&amp;" would be a single "&".
    QVERIFY(window->chatBox.toPlainText().contains("<i>ann</i>><b>bold?</b> &amp;"));
    tracker->endChat(key);
    tracker->openNewChatWindow(person(42, "<i>ann</i>"), key); // the transcript is shown as text too
    QVERIFY(window->chatBox.toPlainText().contains("<b>bold?</b> &amp;"));
    QVERIFY(window->chatTitleLabel.text().contains("<i>ann</i>"));
    // QLabel's default format guesses whether a text is rich, so a nick with tags needs the plain
    // format set explicitly.
    QCOMPARE(window->chatTitleLabel.textFormat(), Qt::PlainText);
}

void TestChatTracker::addChatOpensChats()
{
    PlayerItem known = person(50, "dana");
    known.groupName = "Pals";
    window->friendsTree.addFriend(known);
    // addChat() returns true when the message had to open the chat and false when it was open
    // already, as the second message shows.
    QVERIFY(tracker->addChat(ChatIndexType(50, 0), 50, "ignored name", "hey", 0, 7, 0));
    // The player comes from the friends tree, group included, and not just from the id and name in
    // the message.
    QCOMPARE(tracker->getChatWindow(ChatIndexType(50, 0))->players.value(50)->groupName, QString("Pals"));
    QVERIFY(!tracker->addChat(ChatIndexType(50, 0), 50, "dana", "again", 0, 7, 0));

    QVERIFY(tracker->addChat(ChatIndexType(60, 0), 60, QString::fromUtf8("Jos\xC3\xA9"), "hola", 0, 9, 0));
    // User 60 is not in the friends tree, so the record is made from the message: its name and its
    // icon, 9.
    const PlayerItem* stranger = tracker->getChatWindow(ChatIndexType(60, 0))->players.value(60);
    QCOMPARE(stranger->name, QString::fromUtf8("Jos\xC3\xA9"));
    QCOMPARE(stranger->icon, qint16(9));
    // A chat opened by a message becomes the current one, even while another chat is on screen.
    QCOMPARE(tracker->getCurrentChatWindowIndex(), ChatIndexType(60, 0));
    QCOMPARE(tracker->getHistory(ChatIndexType(60, 0)), QString::fromUtf8("Jos\xC3\xA9>hola\n"));

    // A message to a chat that is open but not current is recorded, not shown.
    tracker->addChat(ChatIndexType(50, 0), 50, "dana", "later", 0, 7, 0);
    QVERIFY(tracker->getHistory(ChatIndexType(50, 0)).endsWith("dana>later\n"));
    QVERIFY(!window->chatBox.toPlainText().contains("later"));
    // An empty sender is recorded and shown as Tarquel.
    tracker->addChat(kNone, 0, QString(), "notice", 0, 296, 0);
    // The key kNone names no chat, so the notice lands in the box that is on screen, that of (60,
    // 0).
    QVERIFY(window->chatBox.toPlainText().contains("Tarquel>notice"));
}

void TestChatTracker::addChatWithoutAnyChat()
{
    window->chatBox.setPlainText("untouched");
    // With no chat to write to, nothing is opened and no text is added. The font and colour of the
    // box are still set: 0x0000FF00 has only its green byte filled.
    QVERIFY(!tracker->addChat(kNone, 42, "ann", "hello", 0x0000FF00, 5, 0));
    QCOMPARE(window->chatBox.toPlainText(), QString("untouched"));
    QCOMPARE(window->chatBox.textColor(), QColor(0, 255, 0));
    QCOMPARE(window->chatBox.fontFamily(), window->getSampleFont().family());
    QVERIFY(tracker->openChats().isEmpty());
}

void TestChatTracker::namesAndStamps()
{
    const ChatIndexType key(42, 0);
    tracker->openNewChatWindow(person(42, "ann"), key);
    tracker->setCurrentChatName("renamed");
    // The arrow and blanks are put in front on the label only; the stored name stays "renamed".
    QCOMPARE(window->chatTitleLabel.text(), QString("<--    renamed"));
    QCOMPARE(tracker->getChatname(key), QString("renamed"));
    // For kNone the tracker gives the name of the current chat, while an unknown key such as (1,
    // 0) gives an empty one.
    QCOMPARE(tracker->getChatname(kNone), QString("renamed"));
    tracker->updateChatName(key, "other");
    QCOMPARE(tracker->getChatname(key), QString("other"));
    QVERIFY(tracker->getChatname(ChatIndexType(1, 0)).isEmpty());
    QCOMPARE(ChatTracker::generateChatLine("ann", "hi"), QString("ann>hi"));

    // Selects the time without the date, so the expected stamp below is built with the same bits.
    window->chatOptions = 0x200;
    const long time = 1690000000L;
    tracker->addChat(key, 42, "ann", "stamped", 0, 5, time);
    QVERIFY(window->chatBox.toPlainText().contains(ChatTracker::formatDateTime(time, 0x200)));
    QCOMPARE(colourOf(window->chatBox.document(), ChatTracker::formatDateTime(time, 0x200)), QColor(Qt::black));
    QVERIFY(!ChatTracker::generateStartingChatImage().isNull());
    QCOMPARE(ChatTracker::generatePlayerImage(7).format(), QImage::Format_ARGB32);
    // A number without a picture gives a null image and not a substitute.
    QVERIFY(ChatTracker::generatePlayerImage(999999).isNull());
}

void TestChatTracker::clearChatsEndsAll()
{
    tracker->openNewChatWindow(person(42, "ann"), ChatIndexType(42, 0));
    tracker->openNewChatWindow(person(43, "bob"), ChatIndexType(43, 0));
    // A conversation next to two private chats, so both kinds of key have to go.
    tracker->openNewChatWindow(person(44, "cy"), ChatIndexType(900, 4));
    tracker->clearChats();
    QVERIFY(tracker->openChats().isEmpty());
    QCOMPARE(window->chatTree.topLevelItemCount(), 0);
    QCOMPARE(tracker->getCurrentChatWindowIndex(), kNone);
}

// Unlike the time stamp test this one creates widgets, so it needs the QApplication that
// QTEST_MAIN sets up.
QTEST_MAIN(TestChatTracker)
#include "tst_chattracker.moc"
