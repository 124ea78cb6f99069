// qvl_test_server: the loopback test server for integration tests. Listens on 127.0.0.1 only.
//
//   qvl_test_server [--port N] [--scenario FILE] [--log FILE]
//
// Prints "PORT <n>" on the standard output once it listens (--port 0, the default, lets the system pick),
// then one JSON line per received command and connection event, to --log FILE or else to the standard
// output. Runs until it is terminated.
#include "QVL_TestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Loopback test server of the comm library (127.0.0.1 only).");
    parser.addHelpOption();
    parser.addOption({"port", "Port to listen on; 0 picks a free one.", "port", "0"});
    parser.addOption({"scenario", "Scenario file (JSON).", "file"});
    parser.addOption({"log", "File that receives the JSON log lines (default: standard output).", "file"});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value("port").toUInt(&ok);
    if (!ok || port > 0xFFFF) {
        std::fprintf(stderr, "qvl_test_server: bad port %s\n", qPrintable(parser.value("port")));
        return 2;
    }
    QVL_TestScenario scenario;
    if (parser.isSet("scenario")) {
        QString error;
        if (!QVL_TestScenario::Load(parser.value("scenario"), &scenario, &error)) {
            std::fprintf(stderr, "qvl_test_server: %s\n", qPrintable(error));
            return 2;
        }
    }

    QFile logFile;
    if (parser.isSet("log")) {
        logFile.setFileName(parser.value("log"));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "qvl_test_server: cannot write %s\n", qPrintable(parser.value("log")));
            return 2;
        }
    }
    QVL_TestServer server(scenario);
    server.logSink = [&logFile](const QByteArray& line) {
        if (logFile.isOpen()) {
            logFile.write(line + '\n');
            logFile.flush();
        } else {
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    };
    if (!server.Start(uint16_t(port))) {
        std::fprintf(stderr, "qvl_test_server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.Port()));
    std::fflush(stdout);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&server] { server.Poll(); });
    poll.start(20);
    return app.exec();
}
