// GetURL against a local HTTP server: the body up to its first NUL as text, the copy bounded by
// the buffer's length, and a stalled server that returns empty within the time limit while the
// game's own timer keeps ticking.
#include "FakeSite.h"
#include "ProbeGame.h"

#include <QFile>
#include <QPixmap>
#include <QTest>

#include <cstring>

class TestGetUrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void body_data();
    void body();
    void errorReplyGivesItsBody();
    void stalledServerReturnsWithinTheLimit();
    void refusedConnection();
    void pictureFromTheWeb();

private:
    // Started once and shared by the tests, so a reply set in one stays set for the later ones.
    FakeSite site;
};

void TestGetUrl::initTestCase()
{
    QVERIFY(site.start());
}

void TestGetUrl::cleanup()
{
    // Puts the limit back after the stall test has lowered it, even if that test failed halfway.
    setGetUrlTimeLimit(30000);
    qvlGame.clear();
}

// The result counts the characters of the text, not the bytes copied: "0123456789" with len 4
// copies "012" and still returns 10.
void TestGetUrl::body_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("len");
    QTest::addColumn<QByteArray>("copied");
    QTest::addColumn<int>("result");
    QTest::newRow("fits") << QByteArray("<TutorResult/>") << 64 << QByteArray("<TutorResult/>") << 14;
    QTest::newRow("truncated: len-1 bytes and the NUL") << QByteArray("0123456789") << 4 << QByteArray("012") << 10;
    QTest::newRow("exactly len-1") << QByteArray("abc") << 4 << QByteArray("abc") << 3;
    // The explicit 7 is needed, as QByteArray would otherwise stop at the NUL itself and the row
    // would test nothing.
    QTest::newRow("stops at a NUL in the body") << QByteArray("abc\0def", 7) << 64 << QByteArray("abc") << 3;
    QTest::newRow("empty body") << QByteArray() << 8 << QByteArray() << 0;
    QTest::newRow("Latin-1 to UTF-8") << QByteArray("caf\xe9") << 64 << QByteArray("caf\xc3\xa9") << 4;
    // Len 5 leaves four bytes before the NUL. "caf" takes three and é needs two, so é is dropped
    // whole.
    QTest::newRow("no half UTF-8 character") << QByteArray("caf\xe9") << 5 << QByteArray("caf") << 4;
    QTest::newRow("len 1 holds only the NUL") << QByteArray("abc") << 1 << QByteArray() << 3;
}

void TestGetUrl::body()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, len);
    QFETCH(QByteArray, copied);
    QFETCH(int, result);
    // The reply is stored under the bare path, while the request adds a query.
    site.setReply("/games/getBGBlitz.php", FakeSiteReply::text(reply));
    ProbeGame game;
    // The '#' fill makes every byte GetURL writes visible; 80 is larger than any len in the table.
    QByteArray buffer(80, '#');
    QCOMPARE(game.GetURL(site.baseUrl() + "games/getBGBlitz.php?x=1", buffer.data(), len), result);
    // Reads up to the first NUL, so a missing terminator would show up as trailing '#' characters.
    QCOMPARE(QByteArray(buffer.constData()), copied);
    // Nothing written past the length given.
    QCOMPARE(buffer.mid(len), QByteArray(80 - len, '#'));
    QVERIFY(!game.isWaiting());
}

void TestGetUrl::errorReplyGivesItsBody()
{
    ProbeGame game;
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // No reply is set for this path. The result is 0 and the buffer's first '#' must have been
    // replaced by a NUL.
    QCOMPARE(game.GetURL(site.baseUrl() + "nowhere", buffer, 32), 0);
    QCOMPARE(buffer[0], '\0');
}

void TestGetUrl::stalledServerReturnsWithinTheLimit()
{
    site.setReply("/stall", FakeSiteReply::silent());
    setGetUrlTimeLimit(400);
    ProbeGame game;
    game.tableNumber = 2;
    // The game is entered in the table map before its timer is started.
    qvlGame.insert(2, &game);
    game.StartTimer(110, 10);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    QCOMPARE(game.GetURL(site.baseUrl() + "stall", buffer, 16), 0);
    QCOMPARE(buffer[0], '\0');
    // The game's timer ran while the request waited.
    QVERIFY(!game.callsStartingWith("OnTimerFired(110)").isEmpty());
    game.StartTimer(110, 0);
}

void TestGetUrl::refusedConnection()
{
    // A port nobody listens on: an error at once, no wait for the limit.
    auto* closed = new FakeSite;
    QVERIFY(closed->start());
    const QString url = closed->baseUrl();
    delete closed;
    ProbeGame game;
    // Filled with text so that the NUL checked below can only come from GetURL.
    char buffer[8] = "xxxxxxx";
    QCOMPARE(game.GetURL(url + "x", buffer, 8), 0);
    QCOMPARE(buffer[0], '\0');
}

void TestGetUrl::pictureFromTheWeb()
{
    QFile xpm(QStringLiteral(":/res/5000"));
    QVERIFY(xpm.open(QIODevice::ReadOnly));
    site.setReply("/pic.xpm", FakeSiteReply::text(xpm.readAll()));
    ProbeGame game;
    const QPixmap pic = game.LoadURLPic(site.baseUrl() + "pic.xpm", 0xFF00FF);
    QCOMPARE(pic.size(), QSize(6, 4));
    // ARGB32 is used so that alpha can be read: the corner pixel has the colour passed to
    // LoadURLPic and must be fully transparent.
    QCOMPARE(qAlpha(pic.toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0)), 0);
    // A picture that can't be loaded comes back as a null pixmap.
    QVERIFY(game.LoadURLPic(site.baseUrl() + "nowhere", -1).isNull());
}

QTEST_MAIN(TestGetUrl)
#include "tst_geturl.moc"
