// The run command as a newcomer uses it: two clients started by scripts/run.sh share one local
// site (the first starts it, the last one out stops it) and play a short match to its end; a third
// one plays the bot meanwhile. The clients are the scripted driver (QVL_RUN_CLIENT); pictures of
// the listing, the lobby with the players seated, the game and the friends list go to
// <build>/e2e-shots.
//
// Under Xvfb: xvfb-run -a env QVL_E2E_PLATFORM=xcb build/app/client/tests/e2e/tst_e2e_runcommand
#include "E2EClients.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{

constexpr int kStepMs = 90000;
constexpr int kMatchMs = 180000;

} // namespace

class TestE2ERunCommand : public QObject
{
    Q_OBJECT

private slots:
    void twoClientsPlayThroughTheRunCommand();
    void cleanup();

private:
    QTemporaryDir homes;
    QTemporaryDir data;
    std::vector<std::unique_ptr<E2EClient>> clients;

    QString base() const { return QDir(data.path()).filePath("quorvel-local"); }
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("QVL_SITE_URL");
        e.remove("QVL_FRIENDS_PORT");
        e.insert("QVL_RUN_CLIENT", QStringLiteral(QVL_E2E_CLIENT));
        e.insert("QVL_LOCALSITE_BIN", QStringLiteral(QVL_LOCALSITE_BIN));
        e.insert("QVL_LOCALSITE_ARGS",
                 "--web-port 0 --friends-port 0 --bots-port 0 --social-port 0 --rated-port 0 --no-gnubg");
        // The clients' traces stay in their transcripts.
        e.insert("QVL_TRACE", "1");
        const QString platform = qEnvironmentVariable("QVL_E2E_PLATFORM");
        if (!platform.isEmpty())
            e.insert("QT_QPA_PLATFORM", platform);
        return e;
    }
    E2EClient* run(const QString& nick, const QStringList& steps, const QString& room = QStringLiteral("Social"))
    {
        auto* c = new E2EClient(nick, homes);
        clients.push_back(std::unique_ptr<E2EClient>(c));
        const QString shots = QDir(qEnvironmentVariable("QVL_BINARY_DIR", ".")).filePath("e2e-shots");
        QDir().mkpath(shots);
        const QString script = QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath("scripts/run.sh");
        QStringList args{script, "--nick", nick, "--password", nick + "-Pw-9", "--room", room, "--shots", shots};
        // One data home for both: run.sh finds the site and the client slots there.
        c->start("bash", args + steps, env(), data.path());
        return c;
    }
    bool expect(E2EClient* c, const QString& prefix, int ms = kStepMs)
    {
        if (waitForLine(*c, prefix, ms))
            return true;
        for (const auto& x : clients)
            qWarning().noquote() << x->transcript();
        QFile log(QDir(base()).filePath("site.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "--- site.log\n" << log.readAll().right(3000);
        return false;
    }
};

void TestE2ERunCommand::cleanup()
{
    clients.clear();
    // A failed run may leave the site the run command started.
    QFile pid(QDir(base()).filePath("site.pid"));
    if (pid.open(QIODevice::ReadOnly)) {
        const qint64 id = pid.readAll().trimmed().toLongLong();
        if (id > 1)
            ::kill(pid_t(id), SIGTERM);
    }
}

void TestE2ERunCommand::twoClientsPlayThroughTheRunCommand()
{
    QVERIFY(homes.isValid() && data.isValid());
    E2EClient* alice = run("Alice", {"see:Bob", "friend:Bob", "online:Bob", "friends", "shot:friends-list", "lobby",
                                     "sit:1:1", "taken:1:2", "shot:lobby-seated", "start", "panel", "length:1", "ok",
                                     "play:10", "game:1", "shot:game-in-progress", "play", "wait:bye", "quit"});
    QVERIFY(expect(alice, "Local site started"));
    E2EClient* bob =
        run("Bob", {"see:Alice", "friend:Alice", "taken:1:1", "sit:1:2", "start", "play", "wait:bye", "quit"});
    QVERIFY(expect(alice, "Client 1 against the local site"));
    QVERIFY(expect(bob, "Client 2 against the local site"));
    QVERIFY(!bob->has("Local site started"));
    QVERIFY(expect(alice, "OK entered Social"));
    QVERIFY(expect(bob, "OK entered Social"));
    // A third member plays the bot meanwhile, in the Bots room of the same site.
    E2EClient* cara = run("Cara", {"sit:1:1", "start", "panel", "bot", "length:1", "ok", "play", "wait:bye", "quit"},
                          QStringLiteral("Bots"));
    QVERIFY(expect(cara, "Client 3 against the local site"));
    QVERIFY(expect(alice, "OK match started length=1"));
    QVERIFY(expect(alice, "OK match over", kMatchMs));
    QVERIFY(expect(bob, "OK match over", kMatchMs));

    QVERIFY(expect(cara, "OK bot match"));
    QVERIFY(expect(cara, "OK match over", kMatchMs));
    cara->say("bye");
    QVERIFY(waitForExit(*cara, kStepMs));
    QCOMPARE(cara->process.exitCode(), 0);
    alice->say("bye");
    QVERIFY(waitForExit(*alice, kStepMs));
    QCOMPARE(alice->process.exitCode(), 0);
    // Bob is still in: the site stays.
    QVERIFY(!alice->has("Local site stopped"));
    QVERIFY(QFile::exists(QDir(base()).filePath("site.pid")));
    bob->say("bye");
    QVERIFY(waitForExit(*bob, kStepMs));
    QCOMPARE(bob->process.exitCode(), 0);
    QVERIFY2(bob->has("Local site stopped"), qPrintable(bob->transcript()));
    QVERIFY(!QFile::exists(QDir(base()).filePath("site.pid")));
}

QTEST_GUILESS_MAIN(TestE2ERunCommand)
#include "tst_e2e_runcommand.moc"
