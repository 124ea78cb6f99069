// qvl_localsite: a stand-in for the real site on 127.0.0.1 (web server, bot relay, one lobby
// server per room, friends server) so that the client can be run and tested on one machine.
#include "LocalSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace
{
// Only clears ok, so one flag gathers the result of all ports. Empty or negative text fails in
// toUInt; 70000 parses but is refused by the range check, as the cast would turn it into 4464.
uint16_t portOption(const QCommandLineParser& p, const QString& name, bool* ok)
{
    bool good = false;
    const uint v = p.value(name).toUInt(&good);
    if (!good || v > 65535)
        *ok = false;
    return uint16_t(v);
}

// The type that a signal handler may write while the rest of the program reads it.
volatile std::sig_atomic_t stopRequested = 0;

// Qt calls are not allowed inside a signal handler, so it cannot quit the application itself.
void requestStop(int)
{
    stopRequested = 1; // only a flag here; the event loop notices it
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the default data folder is asked for, since that path contains the
    // application name.
    QCoreApplication::setApplicationName(QStringLiteral("qvl_localsite"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Quorvel site on 127.0.0.1. It serves only what the client speaks. Port 0 takes a "
        "free port; the ports taken are printed."));
    p.addHelpOption();
    const QString defaultData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    p.addOptions({
        {QStringLiteral("data"), QStringLiteral("Data folder (accounts, stored matches, friend lists)."),
         QStringLiteral("dir"), defaultData},
        {QStringLiteral("web-port"), QStringLiteral("Web server port."), QStringLiteral("port"),
         QStringLiteral("8080")},
        {QStringLiteral("friends-port"), QStringLiteral("Friends server port."), QStringLiteral("port"),
         QStringLiteral("1999")},
        {QStringLiteral("bots-port"), QStringLiteral("Lobby port of the bot room."), QStringLiteral("port"),
         QStringLiteral("2001")},
        {QStringLiteral("social-port"), QStringLiteral("Lobby port of the plain room."), QStringLiteral("port"),
         QStringLiteral("2002")},
        {QStringLiteral("rated-port"), QStringLiteral("Lobby port of the rated room."), QStringLiteral("port"),
         QStringLiteral("2003")},
        {QStringLiteral("staff"), QStringLiteral("Give this nick staff rights (moderation menus)."),
         QStringLiteral("nick")},
        {QStringLiteral("no-gnubg"),
         QStringLiteral("Answer the bot from the rules core even when gnubg is installed.")},
        {QStringLiteral("bot-idle"),
         QStringLiteral("End a gnubg process idle for this many seconds, while another one runs."),
         QStringLiteral("seconds"), QStringLiteral("120")},
        {QStringLiteral("bot-requests"),
         QStringLiteral("End a gnubg process after this many requests and start another."), QStringLiteral("count"),
         QStringLiteral("500")},
    });
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that were declared.
    p.process(app);
    bool ok = true;
    LocalSiteConfig config;
    config.dataDir = p.value(QStringLiteral("data"));
    config.webPort = portOption(p, QStringLiteral("web-port"), &ok);
    config.friendsPort = portOption(p, QStringLiteral("friends-port"), &ok);
    // The indices follow LocalSite::DefaultRooms: bots, plain, rated.
    config.roomPorts[0] = portOption(p, QStringLiteral("bots-port"), &ok);
    config.roomPorts[1] = portOption(p, QStringLiteral("social-port"), &ok);
    config.roomPorts[2] = portOption(p, QStringLiteral("rated-port"), &ok);
    config.staffNick = p.value(QStringLiteral("staff"));
    config.useGnubg = !p.isSet(QStringLiteral("no-gnubg"));
    // One check covers all five ports. Exit code 2 stands for a bad option value, 1 for a site
    // that could not start.
    if (!ok) {
        std::fprintf(stderr, "qvl_localsite: a port must be a number from 0 to 65535\n");
        return 2;
    }
    bool idleOk = false, requestsOk = false;
    const int idleSeconds = p.value(QStringLiteral("bot-idle")).toInt(&idleOk);
    config.botRequestsPerProcess = p.value(QStringLiteral("bot-requests")).toInt(&requestsOk);
    // The upper bound also keeps the milliseconds within an int: 86400 seconds make 86400000. The
    // count has no upper bound of its own beyond what toInt accepts.
    if (!idleOk || idleSeconds < 1 || idleSeconds > 86400 || !requestsOk || config.botRequestsPerProcess < 1) {
        std::fprintf(stderr, "qvl_localsite: --bot-idle takes 1 to 86400 seconds, --bot-requests a count from 1\n");
        return 2;
    }
    config.botIdleMs = idleSeconds * 1000;
    // Declared after app, so it is destroyed before it; its timer needs the application object.
    LocalSite site(config);
    QString error;
    if (!site.Start(&error)) {
        std::fprintf(stderr, "qvl_localsite: %s\n", qPrintable(error));
        return 1;
    }
    // The lines come from the running servers, so they show the right port also where a taken one
    // was replaced or 0 was given.
    for (const QString& line : site.PortLines())
        std::printf("%s\n", qPrintable(line));
    std::printf("site URL for the client: QVL_SITE_URL=%s\n", qPrintable(site.SiteUrl()));
    // Output to a pipe or file is buffered, and a script waiting for the ports would otherwise see
    // nothing while the site runs.
    std::fflush(stdout);
    // Until here an interrupt ends the process in the default way. From here on it leaves through
    // the event loop, so that main returns and the site's destructor stops the servers.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    // The flag is looked at ten times a second, so a stop request waits about 100 ms at most while
    // the loop is free.
    stopCheck.start(100);
    return app.exec();
}
