// The host services of VelmorGame that reach the lobby window, its connection and the outside:
// game messages, table chat, sounds, boxes, web requests, random numbers, match services and
// player information. Each looks the host link and the connection up afresh: a modal wait may
// have stopped the session in between.
#include "QVLImageProvider.h"
#include "QVLPrompter.h"
#include "VelmorGame.h"
#include "VelmorHost.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator64>
#include <QStandardPaths>
#include <QTimer>
#include <QVL_LobbyComm.h>

#include <cstring>
#include <vector>

namespace
{
// Gives null when there is no host as well as when the host has no connection, so one test in the
// caller covers both. Don't keep the pointer across a wait.
QVL_LobbyComm* lobbyComm()
{
    VelmorHost* host = velmorHost();
    return host ? host->lobbyConnection() : nullptr;
}

// The server's id and score lists are unsigned; a negative count sends nothing.
unsigned short countOf(int n)
{
    // A count above 65535 becomes 0 instead of wrapping: 70000 would otherwise be sent as 4464.
    return n > 0 && n <= 0xFFFF ? (unsigned short)n : 0;
}

// Null ids or a count outside 1 to 65535 give an empty list. The match calls send the list's own
// size, so the count always agrees with the data behind it.
std::vector<unsigned int> idList(int n, const int* ids)
{
    std::vector<unsigned int> list;
    if (ids && n > 0 && n <= 0xFFFF)
        for (int i = 0; i < n; ++i)
            list.push_back(unsigned(ids[i]));
    return list;
}

// Follows the same limits as idList. A negative score keeps its bits: -1 becomes 65535.
std::vector<unsigned short> scoreList(int n, const short* scores)
{
    std::vector<unsigned short> list;
    if (scores && n > 0 && n <= 0xFFFF)
        for (int i = 0; i < n; ++i)
            list.push_back((unsigned short)scores[i]);
    return list;
}

// Icon number 1 marks a line without a player picture.
constexpr unsigned short kNoIcon = 1;
} // namespace

namespace
{
// The longest wait of GetURL; the bot client asks again on an empty answer.
int urlTimeLimitMs = 30000;
} // namespace

// The limit is shared by all tables. GetURL reads it when it starts its timer, so a request
// already waiting keeps the old one.
void setGetUrlTimeLimit(int ms)
{
    urlTimeLimitMs = ms;
}

int getUrlTimeLimit()
{
    return urlTimeLimitMs;
}

// ---- Game messages and table chat ----

void VelmorGame::SendGameMsg(int code, int value, char* data, int len)
{
    // The table number is cut to 16 bits for the connection. Without a connection the message is
    // dropped, and the caller isn't told.
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_GameMessage((unsigned short)tableNumber, unsigned(code), unsigned(value), data, len);
}

void VelmorGame::SendGameMsg2(int toUser, int code, int value, char* data, int len)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_GameMessage2(unsigned(toUser), (unsigned short)tableNumber, unsigned(code), unsigned(value), data,
                               len);
}

// Sends the line to the table; showing a line locally is AddChat's job. The converted text lives
// only until the call returns, and characters outside the local 8-bit encoding are lost.
void VelmorGame::SendChat(QString text)
{
    VelmorHost* host = velmorHost();
    QVL_LobbyComm* comm = host ? host->lobbyConnection() : nullptr;
    // A connection can only come from a host, so testing comm also covers the use of host.
    if (comm)
        comm->Snd_TableChat(text.toLocal8Bit().constData(), host->chatFontKey(), (unsigned short)tableNumber);
}

// Adds a line to the local table chat and sends nothing. A connection is still needed, because the
// line is entered under the user's own id. The third text, the number and the switches are
// ignored.
void VelmorGame::AddChat(QString name, QString text, QString, int, bool, bool, bool)
{
    VelmorHost* host = velmorHost();
    QVL_LobbyComm* comm = host ? host->lobbyConnection() : nullptr;
    if (!comm)
        return;
    // Game lines carry peer text (nicks, file names): escaped here, before the rich-text chat.
    host->addToTableChat(tableNumber, comm->GetMyId(), name, text.toHtmlEscaped(), host->chatFontKey(), kNoIcon,
                         long(QDateTime::currentSecsSinceEpoch()), false);
}

// ---- Sounds ----

namespace
{
// Each slot holds one player, so a new sound cuts off the one before. SoundStart and
// SystemSoundStart use the same slot and therefore interrupt each other.
void playSound(QPointer<QMediaPlayer>& slot, const QString& url, bool gameRole)
{
    // The slot empties itself if the player was deleted elsewhere, so the player is not deleted
    // twice.
    if (slot) {
        slot->stop();
        delete slot.data();
    }
    // The player has no parent, and the slot doesn't own it: the delete above, at the next sound,
    // is what frees it here.
    auto* player = new QMediaPlayer;
    slot = player;
    // The role must be set before the media to take effect.
    if (gameRole)
        player->setAudioRole(QAudio::GameRole);
    player->setMedia(QUrl(url));
    player->setVolume(50);
    player->play();
}
} // namespace

void VelmorGame::SoundStart(int n)
{
    playSound(mediaPlayer, QStringLiteral("qrc:/sounds/%1.mp3").arg(n), true);
}

void VelmorGame::SystemSoundStart(int n)
{
    playSound(mediaPlayer, QStringLiteral("qrc:/tableSounds/%1.wav").arg(n), false);
}

void VelmorGame::SoundStop() {}
void VelmorGame::FreeSound(void*) {}
int VelmorGame::LoadURLSound(QString)
{
    return 0;
}

// ---- Message boxes and web ----

bool VelmorGame::MsgBox(QString a, QString b, int type)
{
    // Lasts until the box has been answered, since the scope ends only after the return value is
    // known.
    VelmorWaitScope wait(this);
    return externMsgBox(a, b, type);
}

// Fetches the address while a local event loop runs, then copies the text to the buffer. The
// result is the length of the whole text in characters, not the bytes copied, so it can exceed
// what fitted. A timeout or a lost reply gives 0.
int VelmorGame::GetURL(QString url, char* buffer, int len)
{
    // Done first, so that the early returns leave a valid empty string.
    if (buffer && len > 0)
        buffer[0] = '\0';
    QByteArray body;
    {
        VelmorWaitScope wait(this);
        QNetworkAccessManager manager;
        // Events handled during the wait may delete the reply; the guarded pointer then reads null
        // instead of dangling.
        QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(urlTimeLimitMs);
        // A reply that has already finished would not signal again, and the loop would run to the
        // time limit.
        if (!reply->isFinished())
            loop.exec();
        if (!reply)
            return 0;
        // Still unfinished means the loop ended without the reply, normally at the time limit. The
        // partial body is discarded.
        if (!reply->isFinished()) {
            reply->abort();
            delete reply.data();
            return 0;
        }
        body = reply->readAll();
        delete reply.data();
    }
    // The text ends at the first zero byte, as a C string would: a body of "ab", a zero and "cd"
    // gives "ab" and a result of 2.
    const int zero = body.indexOf('\0');
    // Each byte becomes one character. A byte of 0x80 or above takes two bytes in the UTF-8 copy
    // below, so the buffer can receive more bytes than the result says.
    const QString text = QString::fromLatin1(zero < 0 ? body : body.left(zero));
    if (buffer && len > 0) {
        // At most len bytes including the terminator, never cutting a UTF-8 sequence in half.
        const QByteArray utf8 = text.toUtf8();
        // With six bytes of UTF-8 made of three two-byte characters and len 6, n starts at 5,
        // which falls inside the third character. It steps back to 4, and two whole characters are
        // copied.
        int n = std::min(utf8.size(), len - 1);
        while (n > 0 && n < utf8.size() && (uchar(utf8.at(n)) & 0xC0) == 0x80)
            --n;
        std::memcpy(buffer, utf8.constData(), size_t(n));
        buffer[n] = '\0';
    }
    return text.size();
}

// ---- Random numbers ----

void VelmorGame::SRand(unsigned int)
{
    // The seed is ignored: the system generator can't be seeded, so a sequence cannot be repeated.
    // Qt owns the generator, and it must not be deleted.
    randomGenerator = QRandomGenerator64::system();
}

unsigned int VelmorGame::Rand(unsigned int n)
{
    // Lets Rand work without a call to SRand before it.
    if (!randomGenerator)
        randomGenerator = QRandomGenerator64::system();
    const quint32 x = randomGenerator->generate();
    // Zero asks for the full 32-bit value; the scaling below would turn it into a constant 0.
    if (n == 0)
        return x;
    // Scales x to the range 0 to n - 1. With n 6, an x of 0x80000000 gives 3 and the largest x
    // gives 5. The product needs 64 bits, hence the cast.
    return unsigned((quint64(x) * n) >> 32);
}

void VelmorGame::GetNewRandomNumbers(unsigned short count, unsigned long tag)
{
    // Only sends the request; the numbers are not available when this returns.
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_GetNewRandomNumbers((unsigned short)tableNumber, count, unsigned(tag));
}

// ---- Table options, seats, leaving ----

void VelmorGame::SetOptions(unsigned short a, unsigned short b)
{
    if (VelmorHost* host = velmorHost())
        host->setOptions(tableNumber, a, b);
}

int VelmorGame::GetOptions(int userId)
{
    VelmorHost* host = velmorHost();
    return host ? host->GetOptions(tableNumber, unsigned(userId)) : 0;
}

void VelmorGame::SetChair(int a, int b)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_SetChair((unsigned short)tableNumber, a, b);
}

void VelmorGame::MovePlayerAtTable(int a, int b)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MovePlayerAtTable(unsigned(tableNumber), a, b);
}

void VelmorGame::ExitGame()
{
    if (VelmorHost* host = velmorHost())
        host->exitGame(tableNumber);
}

// ---- Server-stored matches, reports, database requests ----

void VelmorGame::MatchStart(int n, int* ids, short v)
{
    auto list = idList(n, ids);
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchStart((unsigned short)tableNumber, countOf(int(list.size())), list.data(), (unsigned short)v);
}

void VelmorGame::MatchCancel(int n, int* ids)
{
    auto list = idList(n, ids);
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchCancelled((unsigned short)tableNumber, countOf(int(list.size())), list.data());
}

void VelmorGame::MatchFinished(int n, int* ids, short* scores, short v)
{
    auto list = idList(n, ids);
    auto points = scoreList(n, scores);
    // One count is sent for both arrays, so missing scores are filled with 0: four ids with null
    // scores send four zeros. Without this the connection could read past the end of the scores.
    if (points.size() < list.size())
        points.resize(list.size(), 0);
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchFinished((unsigned short)tableNumber, countOf(int(list.size())), list.data(), points.data(),
                                (unsigned short)v);
}

void VelmorGame::MatchSave(int n, int* ids, short a, int len, char* data)
{
    auto list = idList(n, ids);
    // Bit 0x40 of the lobby type is passed on as a plain 0 or 1.
    const int flag = (GetLobbyType() & 0x40) ? 1 : 0;
    // Null data is sent with length 0, whatever len says.
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchSave((unsigned short)tableNumber, countOf(int(list.size())), list.data(), a, flag,
                            data ? len : 0, data);
}

void VelmorGame::MatchRestore(int n, int* ids)
{
    auto list = idList(n, ids);
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchRestore((unsigned short)tableNumber, countOf(int(list.size())), list.data());
}

void VelmorGame::MatchQuery(int v)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchQuery((unsigned short)tableNumber, unsigned(v));
}

void VelmorGame::MatchComplete(int n, int* ids, short* scores)
{
    auto list = idList(n, ids);
    auto points = scoreList(n, scores);
    // Pads the scores to the number of ids, for the same reason as in MatchFinished.
    if (points.size() < list.size())
        points.resize(list.size(), 0);
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_MatchComplete((unsigned short)tableNumber, countOf(int(list.size())), list.data(), points.data());
}

void VelmorGame::ReportScore(char* text)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_ReportScore((unsigned short)tableNumber, text);
}

void VelmorGame::ReportResult(char* text)
{
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_ReportResult((unsigned short)tableNumber, text);
}

void VelmorGame::CallDatabase(QString query, short v)
{
    // Kept in a local array because the call takes a writable pointer. The query goes out as
    // UTF-8, unlike table chat, which uses the local encoding.
    QByteArray text = query.toUtf8();
    if (QVL_LobbyComm* comm = lobbyComm())
        comm->Snd_CallDatabase(unsigned(tableNumber), text.data(), v);
}

// ---- Player and lobby information ----

QString VelmorGame::GetPlayerNick(int userId)
{
    VelmorHost* host = velmorHost();
    return host ? host->getLobbyPlayerNamebyUserid(unsigned(userId)) : QString();
}

QPixmap VelmorGame::GetPlayerIcon(int userId)
{
    VelmorHost* host = velmorHost();
    const int icon = host ? host->getPlayerIcon(unsigned(userId)) : 0;
    // Covers both 0, which stands for a missing host, and kNoIcon. From 2 up the number names the
    // resource, so 7 loads ":/7.png".
    if (icon < 2)
        return QPixmap();
    return QPixmap(QStringLiteral(":/%1.png").arg(icon));
}

int VelmorGame::GetPlayerRating(int userId, int* a, int* b, int* c, int* d, int* e, int* f)
{
    if (VelmorHost* host = velmorHost())
        return host->getPlayerRatings(unsigned(userId), a, b, c, d, e, f);
    // Without a host the six results are set to 0, so the caller doesn't read uninitialised
    // values. Null pointers are skipped.
    for (int* p : {a, b, c, d, e, f})
        if (p)
            *p = 0;
    return 0;
}

int VelmorGame::GetPlayerSortOrder(int userId)
{
    VelmorHost* host = velmorHost();
    return host ? host->getPlayerSortOrder(unsigned(userId)) : 0;
}

int VelmorGame::GetPlayerPermits(int userId)
{
    VelmorHost* host = velmorHost();
    return host ? int(host->getPlayerPermits(unsigned(userId))) : 0;
}

// Returns the host's icon number for the user, the same value from which GetPlayerIcon picks its
// picture.
int VelmorGame::getPlayerId(unsigned long userId)
{
    VelmorHost* host = velmorHost();
    return host ? host->getPlayerIcon(userId) : 0;
}

QString VelmorGame::getLobbyName()
{
    QVL_LobbyComm* comm = lobbyComm();
    // The name may be null even with a connection; both cases end as an empty text.
    const char* name = comm ? comm->Get_LobbyName() : nullptr;
    return name ? QString::fromLatin1(name) : QString();
}

char* VelmorGame::GetMyIP()
{
    // The connection keeps no address text of its own; nothing reads this.
    static char none[1] = {'\0'};
    return none;
}

// The last argument is ignored and the number is written in decimal. The buffer needs up to 12
// bytes: "-2147483648" has 11 characters and a terminator follows.
char* VelmorGame::itoa(int value, char* buffer, int)
{
    if (!buffer)
        return buffer;
    const QByteArray text = QByteArray::number(value);
    // The extra byte copies the zero that QByteArray keeps after its data.
    std::memcpy(buffer, text.constData(), size_t(text.size()) + 1);
    return buffer;
}

const char* VelmorGame::GetQVLDocumentsFolder()
{
    // Static so that the pointer outlives the call. The next call assigns a new path, so a caller
    // who needs the old text must copy it first.
    static QByteArray folder;
    folder =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toLocal8Bit();
    return folder.constData();
}

// ---- Services that exist in the interface and do nothing ----

void VelmorGame::StartGame() {}
int VelmorGame::GetRegistry(char*, char*)
{
    return 0;
}
int VelmorGame::Shell(char*, char*)
{
    return 0;
}
// No box is created, so callers get a null handle, and the other scroll box calls ignore whatever
// handle they are given.
void* VelmorGame::CreateScrollbox(int, int, char*, char*, char*, int, int, int, int)
{
    return nullptr;
}
int VelmorGame::IsScrollbox(void*)
{
    return 0;
}
int VelmorGame::AppendScrollbox(void*, char*)
{
    return 0;
}
int VelmorGame::ReplaceScrollbox(void*, char*)
{
    return 0;
}
void VelmorGame::CloseScrollbox(void*) {}
// Returns 0 without writing to the caller's buffers; AskNumVal likewise leaves its number
// untouched.
int VelmorGame::AskTextVal(char*, char*, char*, int)
{
    return 0;
}
int VelmorGame::AskNumVal(char*, char*, int*, int, int, int)
{
    return 0;
}
void* VelmorGame::GetWindowHandle()
{
    return nullptr;
}
VelmorGame* VelmorGame::GamePtrFromWindowHandle(void*)
{
    return nullptr;
}
void* VelmorGame::GetHModuleHandle()
{
    return nullptr;
}
// The caller's buffer isn't written, so it must already hold something valid if it is read
// afterwards.
void VelmorGame::GetDirectory(int, char*) {}
void VelmorGame::SendFileTo(int, char*, int) {}
void VelmorGame::GetFileFrom(int, char*, int) {}
void VelmorGame::DeleteFileFrom(int, char*) {}
