#pragma once

#include "LocalSite.h"
#include "LocalTestConfig.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// One scripted client (qvl_e2e_client) in its own process with its own home, settings and data
// folders; its stdout lines are kept as they come.
class E2EClient
{
public:
    E2EClient(const QString& name, QTemporaryDir& base) : name(name)
    {
        home = QDir(base.path()).filePath(name);
        QDir().mkpath(home);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            out += process.readAllStandardOutput();
            int end;
            while ((end = out.indexOf('\n')) >= 0) {
                lines << QString::fromUtf8(out.left(end));
                out.remove(0, end + 1);
            }
        });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += process.readAllStandardError(); });
    }
    ~E2EClient()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts the program given (the driver, or the run command that starts it); dataHome, when
    // given, is the data folder instead of the client's own (the run command's shared one).
    void start(const QString& program, const QStringList& args, const QProcessEnvironment& siteEnv,
               const QString& dataHome = QString())
    {
        QProcessEnvironment env = siteEnv;
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? QDir(home).filePath("data") : dataHome);
        env.insert("XDG_CACHE_HOME", QDir(home).filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home);
        process.setProcessEnvironment(env);
        process.start(program, args);
    }

    void say(const QByteArray& word) { process.write(word + "\n"); }

    bool has(const QString& prefix) const
    {
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(prefix);
        return n;
    }
    QString line(const QString& prefix) const
    {
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                return l;
        return QString();
    }
    bool failed() const { return has("FAIL") || (process.state() == QProcess::NotRunning && process.exitCode() != 0); }
    QString transcript() const
    {
        return QStringLiteral("--- %1 (exit %2)\n%3\n--- stderr tail:\n%4")
            .arg(name)
            .arg(process.state() == QProcess::NotRunning ? process.exitCode() : -1)
            .arg(lines.join('\n'), QString::fromUtf8(errors.right(3000)));
    }

    QString name;
    QString home;
    QProcess process;
    QStringList lines;
    QByteArray out;
    QByteArray errors;
};

// Waits (events running, no sleep) until the client printed n lines starting with prefix, it
// failed, or the deadline passed.
inline bool waitForLine(E2EClient& c, const QString& prefix, int ms, int n = 1)
{
    (void)QTest::qWaitFor([&] { return c.count(prefix) >= n || c.failed(); }, ms);
    return c.count(prefix) >= n;
}

inline bool waitForExit(E2EClient& c, int ms)
{
    (void)QTest::qWaitFor([&] { return c.process.state() == QProcess::NotRunning; }, ms);
    return c.process.state() == QProcess::NotRunning;
}

// The local site in this process on a data folder of its own, and the scripted clients
// (QVL_E2E_CLIENT) started against it, each with a home below one shared folder.
class E2ESiteRig
{
public:
    // The clients' Qt platform: pictures need a real display (xcb under Xvfb).
    QString platform = QStringLiteral("offscreen");
    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<QTemporaryDir> homes;
    std::unique_ptr<LocalSite> site;
    std::vector<std::unique_ptr<E2EClient>> clients;

    // Fresh data and home folders; false when either could not be made.
    bool makeFolders()
    {
        data = std::make_unique<QTemporaryDir>();
        homes = std::make_unique<QTemporaryDir>();
        return data->isValid() && homes->isValid();
    }
    // The site (anew, when one runs) on the data folder; pollMs, when given, is its poll interval
    // instead of the tests' quick one.
    bool startSite(QString* error, int pollMs = 0)
    {
        site.reset();
        LocalSiteConfig config = LocalTestConfig(data->path());
        if (pollMs > 0)
            config.pollMs = pollMs;
        site = std::make_unique<LocalSite>(config);
        return site->Start(error);
    }
    // Clients first: they may still talk to the site.
    void stop()
    {
        clients.clear();
        site.reset();
        homes.reset();
        data.reset();
    }

    QProcessEnvironment siteEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QVL_SITE_URL", site->SiteUrl());
        env.insert("QVL_FRIENDS_PORT", QString::number(site->FriendsPort()));
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }
    // A driver logged in as nick in room, running steps; options go before the steps.
    E2EClient* client(const QString& nick, const QString& room, const QStringList& steps,
                      const QStringList& options = QStringList())
    {
        auto* c = new E2EClient(nick + QString::number(clients.size()), *homes);
        clients.push_back(std::unique_ptr<E2EClient>(c));
        QStringList args{"--nick", nick, "--password", nick + "-Pw-9", "--room", room, "--step-seconds", "40"};
        c->start(QStringLiteral(QVL_E2E_CLIENT), args + options + steps, siteEnv());
        return c;
    }
    QString transcripts() const
    {
        QString out;
        for (const auto& c : clients)
            out += c->transcript() + "\n";
        return out;
    }
};
