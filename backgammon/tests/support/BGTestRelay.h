#pragma once

#include "BGMoveGenerator.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

#include <functional>

// A bot engine relay for tests: a small HTTP server on 127.0.0.1 that answers the two alive
// tests and the engine requests of both relays. Engine requests get the scripted answers in
// order, then what `engine` makes of the request (by default the rules core's first legal
// play, and no double and a take for a cube question). Every request is recorded.
class BGTestRelay
{
public:
    BGTestRelay();
    bool start();
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    // The bodies of the alive tests by path ("games/testBGBlitza.php", ...); both alive at first.
    QMap<QByteArray, QByteArray> alive;
    QByteArrayList answers;
    std::function<QByteArray(const QByteArray& request)> engine;

    QByteArrayList targets;  // every request target as it arrived ("/games/...?...")
    QByteArrayList requests; // the engine requests' query values, percent-decoded

    // The values of a request text the rules-core answer needs.
    struct Position {
        int dice[2] = {};
        bool greenOnRoll = false;
        BGPosition pos = {}; // the side on roll's view
    };
    static bool parse(const QByteArray& request, Position* out);
    // The first legal play of the side on roll as "movePart" elements, or a cube answer.
    static QByteArray rulesCoreAnswer(const QByteArray& request);
    // A query parameter of a target, percent-decoded.
    static QByteArray param(const QByteArray& target, const QByteArray& name);

private:
    QByteArray reply(const QByteArray& target);
    QTcpServer m_server;
};
