/*
 * Answers HTTP requests on the loopback address with replies prepared for a bot engine client. A
 * connection's head is read up to the blank line, its target goes through reply(), and the body is
 * sent back before the socket is closed. An engine request takes a scripted answer while there is
 * one, then whatever the engine function returns. The default function parses the position out of
 * the request text and plays it with the move generator, so start() has to succeed before
 * baseUrl() names a usable port.
 */
#include "BGTestRelay.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QVector>

#include <algorithm>

namespace
{
// Greedy: every step starts some legal complete play of the remaining dice.
void firstPlay(BGPosition pos, QVector<int> dice, QList<QPair<int, int>>& steps)
{
    // Position and dice are own copies, so each recursion continues from the position after the
    // step. The recursion ends when no remaining die starts a legal play.
    for (int i = 0; i < dice.size(); ++i) {
        const int die = dice[i];
        for (int from = 25; from >= 1; --from) {
            if (!BGMoveGenerator::startsLegalPlay(pos, dice.constData(), dice.size(), from, die))
                continue;
            BGMoveGenerator::step(pos, from, die);
            // Bearing off with a die larger than the point is cut to place 0: from 3 with a 6
            // gives 0, not -3.
            steps.append({from, std::max(from - die, 0)});
            dice.remove(i);
            firstPlay(pos, dice, steps);
            return;
        }
    }
}

int number(const QByteArray& text, const char* pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(QLatin1String(pattern)).match(QString::fromLatin1(text));
    // No field holds a negative number, so parse() can take -99 as "missing".
    return m.hasMatch() ? m.captured(1).toInt() : -99;
}
} // namespace

BGTestRelay::BGTestRelay()
{
    alive.insert("games/testBGBlitza.php", "BGBlitz Server is alive!");
    alive.insert("games/testBGBlitz2a.php", "BGBlitz Server is alive!");
    engine = rulesCoreAnswer;
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // peek leaves the bytes in the socket, so a head that arrives in pieces is seen whole
            // on a later signal.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The whole head is small: answer once it has arrived.
                const QByteArray head = socket->peek(64 * 1024);
                if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                // Marks the socket because readyRead can fire again after the answer and must not
                // produce a second one.
                socket->setProperty("answered", true);
                const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                const QByteArray body = reply(line.value(1));
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes only after the pending reply has been written.
                socket->disconnectFromHost();
            });
        }
    });
}

bool BGTestRelay::start()
{
    // Without a port argument the system picks a free one, so parallel runs do not collide.
    return m_server.listen(QHostAddress::LocalHost);
}

QString BGTestRelay::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

QByteArray BGTestRelay::param(const QByteArray& target, const QByteArray& name)
{
    const int q = target.indexOf('?');
    for (const QByteArray& pair : target.mid(q + 1).split('&')) {
        if (pair.startsWith(name + '='))
            return QByteArray::fromPercentEncoding(pair.mid(name.size() + 1));
    }
    return QByteArray();
}

QByteArray BGTestRelay::reply(const QByteArray& target)
{
    targets << target;
    // Drops the leading slash and the query, as the keys of alive have neither.
    const QByteArray path = target.mid(1, target.indexOf('?') - 1);
    if (alive.contains(path))
        return alive.value(path);
    if (path != "games/getBGBlitz.php" && path != "games/getBGBlitz2.php")
        return QByteArray();
    const QByteArray request = param(target, "query");
    requests << request;
    // Scripted answers are used up from the front, and the request is already recorded by then.
    if (!answers.isEmpty())
        return answers.takeFirst();
    return engine ? engine(request) : QByteArray();
}

bool BGTestRelay::parse(const QByteArray& request, Position* out)
{
    Position p;
    p.dice[0] = number(request, "<dice red='(\\d+)'");
    p.dice[1] = number(request, "<dice red='\\d+' green='(\\d+)'");
    p.greenOnRoll = request.contains("<attr name='whosOn' value='green'/>");
    int red[26] = {}, green[26] = {};
    red[25] = number(request, "<bar red='(\\d+)'");
    green[25] = number(request, "<bar red='\\d+' green='(\\d+)'");
    red[0] = number(request, "<off red='(\\d+)'");
    green[0] = number(request, "<off red='\\d+' green='(\\d+)'");
    const int a = request.indexOf("<points>"), b = request.indexOf("</points>");
    if (a < 0 || b < a || p.dice[0] < 0 || p.dice[1] < 0 || red[25] < 0 || green[25] < 0)
        return false;
    const QList<QByteArray> values = request.mid(a + 8, b - a - 8).split(',');
    if (values.size() != 24)
        return false;
    for (int i = 0; i < 24; ++i) {
        // The first value is red's point 24 and the last its point 1. A -2 in the first value
        // becomes green[1] = 2, since green counts from the other end.
        const int point = 24 - i; // red's numbering
        const int v = values[i].toInt();
        if (v > 0)
            red[point] = v;
        else if (v < 0)
            green[25 - point] = -v;
    }
    // Own is the side on roll, whichever colour that is.
    std::copy(p.greenOnRoll ? green : red, (p.greenOnRoll ? green : red) + 26, p.pos.own);
    std::copy(p.greenOnRoll ? red : green, (p.greenOnRoll ? red : green) + 26, p.pos.opp);
    *out = p;
    return true;
}

QByteArray BGTestRelay::rulesCoreAnswer(const QByteArray& request)
{
    Position p;
    if (!parse(request, &p))
        return QByteArray();
    // A die of 0 marks a cube question.
    if (p.dice[0] == 0 || p.dice[1] == 0)
        return "<TutorResult><cubeDecision owner=\"nodbl\" other=\"accept\"/><MWP green=\"0.5000\" red=\"0.5000\"/>"
               "<probabilities greenWin=\"0.5000\" greenWinG=\"0.1000\"/></TutorResult>";
    // A double is played as four equal dice.
    const QVector<int> dice = p.dice[0] == p.dice[1] ? QVector<int>(4, p.dice[0]) : QVector<int>{p.dice[0], p.dice[1]};
    QList<QPair<int, int>> steps;
    firstPlay(p.pos, dice, steps);
    if (steps.isEmpty())
        return "<TutorResult />";
    QByteArray out = "<TutorResult><move rank=\"1\">";
    for (const auto& s : steps) {
        out += "<movePart from=\"" + (s.first == 25 ? QByteArray("bar") : QByteArray::number(s.first)) + "\" to=\"" +
               (s.second == 0 ? QByteArray("off") : QByteArray::number(s.second)) + "\"/>";
    }
    out += "<probabilities greenWin=\"0.5000\" greenWinG=\"0.1000\"/></move></TutorResult>";
    return out;
}
