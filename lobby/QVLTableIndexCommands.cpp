// Lines typed into the room chat and the game pages' table chat: commands, room chat and table chat.
#include "QVLTableIndex.h"

#include "QVLMobileLobby.h"
#include "QVLPrompter.h"
#include "QVL_LobbyComm.h"
#include "VelmorGame.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace
{

const char* const kLineCommandsResource = ":/text/lineCommands.txt";

struct Keyword {
    const char* word;
    int request;
};

// Tested in this order; a longer keyword stands before the shorter ones it contains.
const Keyword kWinnerKeywords[] = {{"crewvplayer", 43}, {"bluetoc", 45},      {"qvltoc", 48}, {"toc", 44},
                                   {"1stplace", 46},    {"velmorlights", 47}, {"trivia", 49}};
const Keyword kPromoteKeywords[] = {
    {"player", 51},          {"premium", 52}, {"trivia", 53},     {"greeter1", 54},   {"greeter2", 55},
    {"trainee", 56},         {"host", 57},    {"director", 58},   {"tourdir", 59},    {"ladderadmin", 60},
    {"ladderheadadmin", 61}, {"liasion", 62}, {"jrgamelead", 63}, {"srgamelead", 65}, {"gamelead", 64},
    {"helper2", 67},         {"helper", 66},  {"engineer2", 69},  {"engineer", 68}};

template <size_t N> int keywordRequest(const Keyword (&list)[N], const QString& text)
{
    for (const Keyword& k : list)
        if (text.contains(QLatin1String(k.word)))
            return k.request;
    return -1;
}

// A field of the command table: 0 when it is not a number, -1 when it is empty (such a line fires
// nothing: "/gag" and "/qvrgag" only stand for their families).
int tableField(const QString& field, bool emptyIsNone)
{
    if (emptyIsNone && field.trimmed().isEmpty())
        return -1;
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

void QVLTableIndex::loadLineCommands()
{
    QFile file(QString::fromLatin1(kLineCommandsResource));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("chat commands: cannot read %s", kLineCommandsResource);
        return;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() < 3)
            continue;
        lineCommandInfo info;
        info.requestType = tableField(parts.at(2), true);
        info.argKind = tableField(parts.at(1), false);
        lineCommands.insert(parts.at(0), info);
    }
}

void QVLTableIndex::sendEnteredChat(QString chatString)
{
    if (chatString.isEmpty())
        return;
    if (!preProcessChat(chatString)) {
        if (QVL_LobbyComm* comm = lobbyConnection())
            comm->Snd_Chat(chatString.toUtf8().constData(), mobileLobby ? mobileLobby->fontKey : 0);
        return;
    }
    if (chatString.left(10) != QLatin1String("/setmyicon"))
        return;
    // The request has gone out already; the box only tells the member the icon was not understood.
    const QString icon = QString(chatString).remove(QStringLiteral("/setmyicon "));
    const int number = mobileLobby ? ChatTracker::returnEmotIndex(icon, mobileLobby->iconMacros) : 0;
    if (number < 1)
        externMsgBox(QStringLiteral("            Invalid Icon          "),
                     QStringLiteral("                 Set My Icon Error                       "), 0);
}

namespace
{

// A key counts only as a word of its own: at the start of the line or after a blank, and followed by
// a blank or the end of the line, so that web addresses and fractions stay chat.
int commandKeyAt(const QString& line, const QString& key)
{
    for (int at = line.indexOf(key); at >= 0; at = line.indexOf(key, at + 1)) {
        const int end = at + key.size();
        if ((at == 0 || line.at(at - 1) == QLatin1Char(' ')) &&
            (end == line.size() || line.at(end) == QLatin1Char(' ')))
            return at;
    }
    return -1;
}

} // namespace

bool QVLTableIndex::preProcessChat(QString pName)
{
    if (!pName.contains(QLatin1Char('/')))
        return false;

    QString work = pName.toLower();
    QString name;
    QString text;

    // Longest key first, so that "/boot5" is never read as "/boot"; alphabetical among equals.
    QStringList keys = lineCommands.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });

    bool matched = false;
    for (const QString& key : qAsConst(keys)) {
        const int at = commandKeyAt(work, key);
        if (at < 0)
            continue;
        matched = true;
        const lineCommandInfo info = lineCommands.value(key);
        if (info.argKind <= 0) {
            if (info.requestType >= 0)
                requestFriendAction(name.trimmed(), text.trimmed(), info.requestType, 0);
            continue;
        }
        const int blank = work.indexOf(QLatin1Char(' '), at);
        if (blank < 0 || blank + 1 >= work.size())
            continue;
        work = work.mid(blank + 1);

        int request = info.requestType;
        const int nameEnd = work.indexOf(QLatin1Char(' '));
        if (nameEnd < 0 || info.argKind == 1) {
            name = work;
        } else {
            name = work.left(nameEnd + 1);
            text = work.mid(nameEnd + 1);
            if (request == 3) {
                if (text.contains(QLatin1String("group:")))
                    text = text.remove(QLatin1String("group:")).trimmed();
            } else if (request == 43) {
                request = keywordRequest(kWinnerKeywords, text);
            } else if (request == 50) {
                request = keywordRequest(kPromoteKeywords, text);
                if (request == 52)
                    text = text.remove(QLatin1String("premium ")).trimmed();
            }
        }
        if (request >= 0)
            requestFriendAction(name.trimmed(), text.trimmed(), request, 0);
    }

    if (matched)
        return true;
    // No command in it: ordinary chat, unless the member plainly meant a command.
    if (!pName.trimmed().startsWith(QLatin1Char('/')))
        return false;
    const unsigned int key = mobileLobby ? mobileLobby->fontKey : 0;
    const long now = long(QDateTime::currentSecsSinceEpoch());
    if (mobileLobby)
        mobileLobby->addtoLobbyChatList(0, "", QStringLiteral("Unknown command"), key, 1, now, true);
    else
        addtoLobbyChatList(0, "", QStringLiteral("Unknown command"), key, 1, now, true);
    return true;
}

bool QVLTableIndex::sendTableChat(QString chatString, int TableNum)
{
    const Table* t = table(TableNum);
    if (!t)
        return true;
    const bool staff = lobbyPermits() & 0x400;
    if (!staff && (t->tableOptions & 0x0002)) {
        showAlertMessage(QStringLiteral("Chat at Table"), QStringLiteral("Sorry, this table has been silenced."));
        return false;
    }
    if (chatString.isEmpty())
        return true;
    if (!staff && t->gagged)
        return true;
    VelmorGame* game = qvlGame.value(TableNum, nullptr);
    if (game)
        game->SendChat(chatString);
    return true;
}
