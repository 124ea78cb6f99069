#pragma once
// The local site in-process for tests: a temporary data folder, every port taken at random on
// 127.0.0.1, few PBKDF2 rounds, and a loop that ticks the site and polls the test's clients.

#include "FileTransfer.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"
#include "QVL_ConnTestKit.h"
#include "QVL_RecordingCallbacks.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>

// Status and body of a web request once it finished; -1 and nothing when it did not within 15 s.
inline QPair<int, QByteArray> finishedReply(QNetworkReply* reply)
{
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(15000))
        return {-1, QByteArray()};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return {status, body};
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVL_TEST_KIT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QVL_TEST_KIT_ASAN)
#define QVL_TEST_KIT_ASAN 1
#endif
#ifdef QVL_TEST_KIT_ASAN
#include <sanitizer/allocator_interface.h>
#endif

// The memory this process holds in bytes (the site runs in the test's process); 0 when unknown.
// Resident memory, except under AddressSanitizer: its quarantine keeps freed blocks resident, so
// there the bytes still allocated are counted instead.
inline qint64 residentBytes()
{
#ifdef QVL_TEST_KIT_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
#endif
}

class LocalSiteLoop
{
public:
    explicit LocalSiteLoop(LocalSite* site) : m_Site(site), m_Rig({}, {}) {}
    void setSite(LocalSite* site) { m_Site = site; }
    void add(QVL_Comm_Api* client) { m_Rig.comms.push_back(client); }
    void remove(QVL_Comm_Api* client)
    {
        auto& v = m_Rig.comms;
        v.erase(std::remove(v.begin(), v.end(), client), v.end());
    }
    bool until(const std::function<bool()>& pred, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return pred();
            step();
        }
        return true;
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }

private:
    void step()
    {
        if (m_Site)
            m_Site->Tick();
        m_Rig.step();
    }
    LocalSite* m_Site;
    QVL_LoopRig m_Rig;
};

#ifdef QVL_LOCALSITE_EXE
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <dirent.h>

// The site's program on free ports of 127.0.0.1 with a data folder of its own and without gnubg;
// its log goes to the test's stderr. Killed at the end, stopped or not.
class LocalSiteProcess
{
public:
    ~LocalSiteProcess()
    {
        if (m_Process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(pid()), SIGCONT);
        m_Process.kill();
        m_Process.waitForFinished(10000);
    }
    // Starts the site and waits until it has printed its ports.
    bool start()
    {
        m_Process.setProgram(QStringLiteral(QVL_LOCALSITE_EXE));
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Process.setArguments({"--data", m_Dir.path(), "--web-port", "0", "--friends-port", "0", "--bots-port", "0",
                                "--social-port", "0", "--rated-port", "0", "--no-gnubg"});
        m_Process.start();
        if (!m_Process.waitForStarted(10000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("QVL_SITE_URL=") && m_Process.state() == QProcess::Running && t.elapsed() < 30000) {
            m_Process.waitForReadyRead(1000);
            out += m_Process.readAllStandardOutput();
        }
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^web 127\\.0\\.0\\.1:(\\d+)"), QRegularExpression::MultilineOption)
                .match(QString::fromLatin1(out));
        m_WebPort = m.hasMatch() ? uint16_t(m.captured(1).toUInt()) : 0;
        return m_WebPort != 0;
    }
    qint64 pid() const { return m_Process.processId(); }
    uint16_t webPort() const { return m_WebPort; }
    // The descriptors the site has open; -1 when it cannot be read.
    int openDescriptors() const
    {
        DIR* dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid()).toLatin1().constData());
        if (!dir)
            return -1;
        int n = 0;
        while (const dirent* e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
        return n;
    }
    // Stops the site (SIGSTOP) or lets it go on, and waits until the kernel shows it so.
    bool setStopped(bool stopped)
    {
        if (::kill(pid_t(pid()), stopped ? SIGSTOP : SIGCONT) != 0)
            return false;
        return QTest::qWaitFor([&] { return isStopped() == stopped; }, 10000);
    }

private:
    bool isStopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // The state follows the command name in parentheses.
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close > 0 && text.mid(close + 2, 1) == "T";
    }

    QTemporaryDir m_Dir;
    QProcess m_Process;
    uint16_t m_WebPort = 0;
};
#endif

// Calls whose printed form starts with prefix, e.g. "Rcv_SitAtTable(1001, 3".
inline int Seen(const QVL_CallLog& log, const QString& prefix)
{
    int n = 0;
    for (const QString& line : log.lines())
        n += line.startsWith(prefix);
    return n;
}
