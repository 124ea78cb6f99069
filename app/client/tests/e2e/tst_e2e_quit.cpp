// Quitting from a seat: a member seated in a running match closes the main window. The site's own
// log (its standard error stream, in this process) shows the member leave the table and log off
// from the room as a close from the lobby page does, with no failed send to the member; the
// opponent sees the member go.
#include "E2EClients.h"
#include "QVL_StderrCapture.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstdio>

namespace
{

constexpr int kStepMs = 60000;

} // namespace

class TestE2EQuit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closeFromASeatLogsOff();

private:
    bool expect(E2EClient* c, const QString& prefix)
    {
        if (waitForLine(*c, prefix, kStepMs) && !c->failed())
            return true;
        qWarning().noquote() << rig.transcripts();
        return false;
    }

    E2ESiteRig rig;
};

void TestE2EQuit::init()
{
    QVERIFY(rig.makeFolders());
    rig.platform = qEnvironmentVariable("QVL_E2E_PLATFORM", "offscreen");
    QString error;
    // The site polls as a member's own runs it: the tests' quick polls hide the fault.
    QVERIFY2(rig.startSite(&error, LocalSiteConfig().pollMs), qPrintable(error));
}

void TestE2EQuit::cleanup()
{
    rig.stop();
}

void TestE2EQuit::closeFromASeatLogsOff()
{
    QVL_StderrCapture capture;
    QByteArray log;
    // When the test failed, the site's log (the transcripts written meanwhile with it) is shown.
    struct Replay {
        QVL_StderrCapture& capture;
        QByteArray& log;
        ~Replay()
        {
            log += capture.take();
            if (QTest::currentTestFailed())
                std::printf("--- site log\n%s\n", log.constData());
        }
    } replay{capture, log};
    E2EClient* alice = rig.client(
        "Alice", "Social", {"see:Bob", "sit:1:1", "taken:1:2", "start", "panel", "length:3", "ok", "play:4", "quit"});
    E2EClient* bob = rig.client(
        "Bob", "Social", {"see:Alice", "taken:1:1", "sit:1:2", "start", "playon", "gone:Alice", "wait:bye", "quit"});
    QVERIFY(expect(alice, "OK match started length=3"));
    // Alice closes the window while the match runs, Bob playing on.
    QVERIFY(expect(alice, "OK played 4"));
    QVERIFY(expect(alice, "OK quit"));
    QVERIFY2(waitForExit(*alice, kStepMs), qPrintable(alice->transcript()));
    QCOMPARE(alice->process.exitCode(), 0);
    const QRegularExpression roomLeft(QStringLiteral(R"(^\[Backgammon Social\] Alice \(\d+\) left$)"));
    QStringList lines;
    int left = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            log += capture.take();
            lines = QString::fromUtf8(log).split('\n');
            left = lines.indexOf(roomLeft);
            return left >= 0;
        },
        kStepMs));
    QVERIFY(expect(bob, "OK gone Alice"));
    log += capture.take();

    QVERIFY(QStringList(lines.mid(0, left))
                .indexOf(QRegularExpression(R"(^\[Backgammon Social\] Alice \(\d+\) leaves table 1$)")) >= 0);
    // The goodbye ends her room connection: the logoff just before the room lets her go.
    QVERIFY(left > 0 && lines.at(left - 1).startsWith("Logoff from Alice ("));
    QVERIFY(!log.contains("SendPacketHere: error"));

    bob->say("bye");
    QVERIFY2(waitForExit(*bob, kStepMs), qPrintable(bob->transcript()));
    QVERIFY2(bob->process.exitCode() == 0 && !bob->failed(), qPrintable(bob->transcript()));
}

QTEST_GUILESS_MAIN(TestE2EQuit)
#include "tst_e2e_quit.moc"
