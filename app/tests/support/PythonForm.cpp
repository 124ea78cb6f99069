/*
 * Decodes a form body with Python's own parser in a child process: the body goes in through stdin,
 * and the pairs come back as JSON on stdout, which keeps their order and duplicates.
 */
#include "PythonForm.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QList<QPair<QString, QString>> pythonParseQsl(const QByteArray& body, bool* ok)
{
    *ok = false;
    QList<QPair<QString, QString>> pairs;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return pairs;

    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import sys, json, urllib.parse\n"
                                          "body = sys.stdin.buffer.read().decode('ascii')\n"
                                          "pairs = urllib.parse.parse_qsl(body, keep_blank_values=True,\n"
                                          "                               strict_parsing=True, errors='strict')\n"
                                          "sys.stdout.write(json.dumps(pairs))\n")});
    if (!process.waitForStarted(10000))
        return pairs;
    process.write(body);
    // The script reads to the end of its input, so without this it would never finish.
    process.closeWriteChannel();
    // A hang of ten seconds, a crash or a Python exception, such as strict parsing refusing the
    // body, leaves `ok` false.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return pairs;

    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput());
    const QJsonArray array = doc.array();
    for (const auto& item : array) {
        const QJsonArray pair = item.toArray();
        pairs.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    *ok = doc.isArray();
    return pairs;
}
