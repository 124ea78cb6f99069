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

// Calls whose printed form starts with prefix, e.g. "Rcv_SitAtTable(1001, 3".
inline int Seen(const QVL_CallLog& log, const QString& prefix)
{
    int n = 0;
    for (const QString& line : log.lines())
        n += line.startsWith(prefix);
    return n;
}
