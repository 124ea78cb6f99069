// Planning of the friends-list import file: keys, values, the friend cap and the packet batches.
#include "QVL_FriendsImport.h"

#include <QBuffer>
#include <QtTest>

using Kind = FriendsImportRequest::Kind;

// Tests the planner without a network. The packets checked here hold requests alone; the begin and
// end commands seen by the server are not part of the plan.
class TestFriendsImport : public QObject {
    Q_OBJECT
private slots:
    void keysAndValues();
    void deleteKeysOnce();
    void friendCap();
    void batchesByWeight();
    void longLinesInPieces();
    void emptyFile();
};

// `text` is taken by value because QBuffer needs a modifiable array that outlives it. The defaults
// of 0 friends and room for 100 keep the cap out of tests that are not about it.
static FriendsImportPlan plan(QByteArray text, uint32_t count = 0, uint32_t max = 100)
{
    QBuffer buffer(&text);
    // Text mode turns \r\n into \n while reading.
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return PlanFriendsImport(buffer, count, max);
}

void TestFriendsImport::keysAndValues()
{
    const FriendsImportPlan p = plan("friend:  Bob ,  Pals  \r\n"
                                     "Friend:Carl\n"
                                     "no colon here\n"
                                     "Unknown: x\n"
                                     "UNFRIEND: Dan\n"
                                     "blocked:\tEve\n"
                                     "UnBlock: Fay\n"
                                     "Ignored: Gus\n"
                                     "unignore: Hal:with colon\n"
                                     " Friend: not a key\n");
    QCOMPARE(p.packets.size(), 2); // 550 of weight: flushed after the last request
    QVERIFY(p.packets[1].isEmpty());
    const QVector<FriendsImportRequest>& r = p.packets[0];
    // Ten lines give seven requests: the line without a colon, the unknown key and the key with a
    // blank before it are passed over.
    QCOMPARE(r.size(), 7);
    QCOMPARE(r[0].kind, Kind::AddFriend);
    QCOMPARE(r[0].nick, QByteArray("Bob"));
    QCOMPARE(r[0].group, QByteArray("Pals"));
    QCOMPARE(r[1].nick, QByteArray("Carl"));
    QCOMPARE(r[1].group, QByteArray("Friend"));
    QCOMPARE(r[2].kind, Kind::RemoveFriend);
    QCOMPARE(r[2].nick, QByteArray("Dan"));
    QCOMPARE(r[3].kind, Kind::Block);
    QCOMPARE(r[3].nick, QByteArray("Eve"));
    QCOMPARE(r[4].kind, Kind::UnBlock);
    QCOMPARE(r[5].kind, Kind::Ignore);
    QCOMPARE(r[6].kind, Kind::UnIgnore);
    // Only the first colon separates key from value; later ones belong to the nick.
    QCOMPARE(r[6].nick, QByteArray("Hal:with colon"));
    QVERIFY(!p.refused);
}

void TestFriendsImport::deleteKeysOnce()
{
    const FriendsImportPlan p = plan("DeleteFriends:\nDeleteFriends: again\nDeleteBlocked:\ndeleteignored: x\n"
                                     "DeleteIgnored:\n");
    QCOMPARE(p.packets.size(), 2); // 600 of weight: one flush after the third line
    QCOMPARE(p.packets[0].size(), 3);
    // `list` is 1 for friends, 2 for blocked and 4 for ignored, the same numbers that
    // CM_ASK_DELETE_ALL carries. Repeated keys add no request, and text after the colon does not
    // matter.
    QCOMPARE(p.packets[0][0].list, 1u);
    QCOMPARE(p.packets[0][1].list, 2u);
    QCOMPARE(p.packets[0][2].list, 4u);
    QVERIFY(p.packets[1].isEmpty());
}

void TestFriendsImport::friendCap()
{
    // The list is already full, so both lines are refused, yet the plan still has its one packet,
    // now empty.
    FriendsImportPlan p = plan("Friend: A\nFriend: B\n", 3, 3);
    QVERIFY(p.packets[0].isEmpty());
    QVERIFY(p.refused);

    // Clearing the friends list first makes room again.
    p = plan("Friend: A\nDeleteFriends:\nFriend: B\nFriend: C\nFriend: D\n", 3, 2);
    // With 3 friends and a cap of 2, A is refused. DeleteFriends sets the count back to 0, B and C
    // bring it to 2, and D is refused again.
    QVERIFY(p.refused);
    QCOMPARE(p.packets[0].size(), 3);
    QCOMPARE(p.packets[0][1].nick, QByteArray("B"));
    QCOMPARE(p.packets[0][2].nick, QByteArray("C"));
}

void TestFriendsImport::batchesByWeight()
{
    QByteArray text;
    for (int i = 0; i < 11; ++i)
        text += "Blocked: n" + QByteArray::number(i) + "\n";
    const FriendsImportPlan p = plan(text);
    // Eleven blocks split as 5 + 5 + 1, since five of them reach the weight that closes a packet.
    QCOMPARE(p.packets.size(), 3);
    QCOMPARE(p.packets[0].size(), 5);
    QCOMPARE(p.packets[1].size(), 5);
    QCOMPARE(p.packets[2].size(), 1);
    QCOMPARE(p.packets[2][0].nick, QByteArray("n10"));
}

void TestFriendsImport::longLinesInPieces()
{
    // A 600-character line is read as 511 characters and the rest; the rest is a line of its own.
    QByteArray text = "Blocked: " + QByteArray(502, 'x') + "Ignored: tail\n";
    const FriendsImportPlan p = plan(text);
    QCOMPARE(p.packets[0].size(), 2);
    QCOMPARE(p.packets[0][0].nick, QByteArray(502, 'x'));
    QCOMPARE(p.packets[0][1].kind, Kind::Ignore);
    QCOMPARE(p.packets[0][1].nick, QByteArray("tail"));
}

void TestFriendsImport::emptyFile()
{
    const FriendsImportPlan p = plan("");
    // A plan has at least one packet, which is why the tests may index packets[0] without
    // checking.
    QCOMPARE(p.packets.size(), 1);
    QVERIFY(p.packets[0].isEmpty());
    QVERIFY(!p.refused);
}

QTEST_GUILESS_MAIN(TestFriendsImport)
#include "tst_friends_import.moc"
