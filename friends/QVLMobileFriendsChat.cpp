// The friends window's chats: incoming lines, conversations, joins and leaves, broadcasts, and the
// chat pages' operations. Pages live in the main page; the window only calls its functions.
#include "ChatLineFormat.h"
#include "QVLMobileFriends.h"
#include "QVL_FriendsComm.h"

#include <QDebug>
#include <QMediaPlayer>
#include <QStackedWidget>
#include <QUrl>

#include <vector>

// Carries chat traffic between the friends server and the main page: Snd_ calls leave through
// friendsComm, while Rcv_ handlers decode what the server brings and pass it to named page
// functions. A chat is keyed by a pair of numbers, the second being the line kind, such as
// BT_DIRECT or BT_CONVO. Where a message brings no player status, 0 is passed on and
// requestStatus() asks for the real one. Page functions need qmlRoot, and friendsComm is tested
// for null before each use. systemOptions, chatOptions and fontKey are the shared state that
// steers filtering, sound and formatting.
const char* const QVLMobileFriends::notifySound = "qrc:/sounds/notify.mp3";
const char* const QVLMobileFriends::newChatSound = "qrc:/sounds/echobel2.mp3";

namespace
{

// A bit of systemOptions. When set, a direct line is silent and the other kinds play the
// notification; when clear, a line of either sort plays the new-chat sound.
constexpr uint32_t kNoSoundForNewChat = 0x20000;
constexpr uint32_t kBlockAllBroadcasts = 0x40000;
const char* const kServerPersona = "Tarquel";

// Peer text may show signs but never make tags; "&" is left alone.
QString escapeAngles(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

// Icon 0 counts as a find in chatTextToHtml(), so it yields a picture here too, the empty one, and
// the sign still disappears from the text.
QString emoticonPicture(int icon)
{
    return icon > 0 ? QStringLiteral("<img src=\"qrc:/%1.png\" width=\"24\" />").arg(icon)
                    : QStringLiteral("<img src=\"qrc:/empty.png\" width=\"24\" />");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Page calls

bool QVLMobileFriends::callPageFunction(const char* function, const QVariantList& args, QVariant* result)
{
    // Ten is the most arguments QMetaObject::invokeMethod takes. This early return leaves *result
    // untouched, so a caller's starting value survives without a page; a call that fails further
    // down sets it to a null QVariant.
    if (!qmlRoot || args.size() > 10)
        return false;
    // Entries left default-constructed count as absent, so three args call a function of three
    // parameters. Q_ARG keeps a pointer to the list element, not a copy; that holds because args
    // outlives the direct call.
    QGenericArgument a[10];
    for (int i = 0; i < args.size(); ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    QVariant value;
    // The direct connection runs the page function before invokeMethod returns, which is what
    // makes a return value possible.
    const bool ok =
        result ? QMetaObject::invokeMethod(qmlRoot, function, Qt::DirectConnection, Q_RETURN_ARG(QVariant, value), a[0],
                                           a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9])
               : QMetaObject::invokeMethod(qmlRoot, function, Qt::DirectConnection, a[0], a[1], a[2], a[3], a[4], a[5],
                                           a[6], a[7], a[8], a[9]);
    if (result)
        *result = ok ? value : QVariant();
    return ok;
}

QVariantList QVLMobileFriends::playerValues(ulong playerID, int status, int sortOrder, int icon)
{
    return {int(playerID), status, sortOrder, icon};
}

// Same order as playerValues(), with a fifth value, 0, at the end. Without a connection, id and
// status are both 0.
QVariantList QVLMobileFriends::ownValues() const
{
    const uint32_t myId = friendsComm ? friendsComm->GetMyId() : 0;
    const int myStatus = friendsComm ? int(friendsComm->Get_MyOnlineStatus()) : 0;
    // value() on the const hash: looking the own record up adds none.
    const int myIcon = friendsModel.friendRecords().value(myId).icon;
    return {int(myId), myStatus, 0, myIcon, 0};
}

void QVLMobileFriends::requestStatus(uint32_t userId)
{
    if (friendsComm)
        friendsComm->Snd_RequestStatus(userId);
}

// ---------------------------------------------------------------------------------------------
// Chat page operations

void QVLMobileFriends::addNewChatWindow(int chatIndex1, int chatIndex2, ulong playerID, QString playerName,
                                        int playerStatus, int playerSortOrder, int playerIcon)
{
    callPageFunction("createChatObject",
                     {playerName, chatIndex1, chatIndex2,
                      playerValues(playerID, playerStatus, playerSortOrder, playerIcon), ownValues()});
    requestStatus(uint32_t(playerID));
}

QString QVLMobileFriends::chatLineHtml(QString Player, short Icon, quint32 FontKey, long Stamp, QString Chat,
                                       bool enterExit) const
{
    ChatLineFormat::Reader reader;
    reader.chatOptions = chatOptions;
    reader.fontKey = fontKey;
    return ChatLineFormat::build(ChatLineFormat::RoomName, reader, Player, Chat, FontKey, Icon, Stamp, enterExit);
}

// Returns the page's answer as a bool. A missing page gives false because made starts out false
// and is not touched; a failed call gives false because a null QVariant converts to it.
bool QVLMobileFriends::addNewChat(int chatIndex1, int chatIndex2, ulong playerID, QString Player, int playerStatus,
                                  int playerSortOrder, short Icon, quint32 FontKey, long Stamp, QString Chat,
                                  bool enterExit)
{
    const QString line = chatLineHtml(Player, Icon, FontKey, Stamp, Chat, enterExit);
    QVariant made(false);
    callPageFunction("addChat",
                     {Player, chatIndex1, chatIndex2, playerValues(playerID, playerStatus, playerSortOrder, Icon),
                      ownValues(), line},
                     &made);
    requestStatus(uint32_t(playerID));
    return made.toBool();
}

void QVLMobileFriends::addUserToChat(int chatIndex1, int chatIndex2, ulong playerID, QString playerName,
                                     int playerStatus, int playerSortOrder, int playerIcon, long)
{
    callPageFunction("addUserToChat", {playerName, chatIndex1, chatIndex2,
                                       playerValues(playerID, playerStatus, playerSortOrder, playerIcon)});
}

void QVLMobileFriends::sendChat(QString chat, int chatID1, int chatID2)
{
    // The line shows when the server relays it back.
    if (friendsComm)
        friendsComm->Snd_FriendsChat(uint(chatID1), char(uint8_t(chatID2)), nullptr, chat.toLocal8Bit().constData(),
                                     fontKey);
}

// Key (0, 0) means the tracker's current chat window. If that is (0, 0) as well, the server gets
// no leave message, yet chatTracker.endChat() still runs with that key.
void QVLMobileFriends::endChat(ChatIndexType key)
{
    if (key == ChatIndexType(0, 0))
        key = chatTracker.getCurrentChatWindowIndex();
    if (key != ChatIndexType(0, 0) && friendsComm)
        friendsComm->Snd_LeaveChat(key.first, char(key.second));
    chatTracker.endChat(key);
}

void QVLMobileFriends::sendEnteredChat()
{
    const QString text = chatInput.text();
    chatInput.clear();
    const ChatIndexType key = chatTracker.getCurrentChatWindowIndex();
    sendChat(text, int(key.first), int(key.second));
}

// Page 0 is the friends page, which setMainLayout() adds first. mainStack is assigned there too,
// hence the test, and setPartVisible() does nothing before the layout is built.
void QVLMobileFriends::returnToMain()
{
    setPartVisible(friendsTree, true);
    setPartVisible(chatTree, false);
    if (mainStack)
        mainStack->setCurrentIndex(0);
}

void QVLMobileFriends::Send_Convo2Chat(int a, int b)
{
    if (friendsComm)
        friendsComm->Snd_Convo2Chat(uint(a), uint(b));
}

// ---------------------------------------------------------------------------------------------
// Incoming chat traffic

QString QVLMobileFriends::chatTextToHtml(const QString& text)
{
    if (!(chatOptions & ChatTracker::kShowEmoticons))
        return escapeAngles(text);
    QString html;
    html.reserve(text.size() + 64);
    int scan = 0;
    int pos = 0;
    int len = 0;
    int icon;
    // Each round appends the text before the sign, then its picture, and goes on behind it: in "hi
    // :) you", a find at pos 3 with len 2 gives "hi ", the picture and scan 5, leaving " you" for
    // the tail. The len test stops a find that would not advance. The pos test keeps the length
    // for mid() from going negative, which mid() would take as the whole rest.
    while (scan < text.size() && (icon = chatTracker.FindNextEmot(text, scan, &pos, &len, this)) >= 0 && len > 0 &&
           pos >= scan) {
        // The pieces are escaped one by one, since escaping the finished html would destroy the
        // image tags just inserted.
        html += escapeAngles(text.mid(scan, pos - scan));
        html += emoticonPicture(icon);
        scan = pos + len;
    }
    html += escapeAngles(text.mid(scan));
    return html;
}

void QVLMobileFriends::Rcv_Friend_Chat(uint32_t to, char kind, uint32_t fromId, char* nick, char* text,
                                       uint32_t lineFontKey, uint16_t sortOrder, uint16_t icon, long date)
{
    // char may be signed; through uint8_t a kind of 128 or more stays positive in the comparisons
    // below.
    const int lineKind = uint8_t(kind);
    const ConnectionStates myStatus = friendsComm ? friendsComm->Get_MyOnlineStatus() : ConnectionStates(0);
    const bool available = myStatus == CS_ONLINE || myStatus == CS_BUSY;
    // While the own status is neither online nor busy, a line passes only if it is of kind
    // BT_CONVO and kBlockAllBroadcasts is clear.
    if (!available && !(lineKind == BT_CONVO && !(systemOptions & kBlockAllBroadcasts)))
        return;

    // Nicks arrive as UTF-8 but chat text in the local 8-bit encoding, the one sendChat() writes.
    // A null pointer becomes an empty string.
    const QString name = nick ? QString::fromUtf8(nick) : QString();
    const QString message = text ? QString::fromLocal8Bit(text) : QString();
    // Any member can send under the persona's name: its text is escaped like every other.
    if (name.compare(QLatin1String(kServerPersona), Qt::CaseInsensitive) == 0) {
        callPage("showAlertWindow", escapeAngles(message),
                 QStringLiteral("From %1").arg(QLatin1String(kServerPersona)));
        return;
    }
    if (message.trimmed().isEmpty())
        return;

    const QString html = chatTextToHtml(message);
    if (lineKind == BT_DIRECT || lineKind == BT_CONVO)
        addNewChat(int(to), lineKind, fromId, name, 0, sortOrder, short(icon), lineFontKey, date, html, false);
    else
        callPage("showAlertWindow", html, QStringLiteral("Broadcast from %1").arg(name.toHtmlEscaped()));
    playChatSounds(lineKind, fromId);
}

QMediaPlayer* QVLMobileFriends::newChatSoundPlayer()
{
    auto* player = new QMediaPlayer(this);
    player->setAudioRole(QAudio::GameRole);
    player->setVolume(50);
    return player;
}

void QVLMobileFriends::playChatSound(const char* sound)
{
    // The choice compares pointers, not text, so callers must pass notifySound or newChatSound
    // itself; an equal string from elsewhere would pick newChatPlayer. Each player is made at its
    // first use and gets its sound just that once.
    QPointer<QMediaPlayer>& player = sound == notifySound ? notifyPlayer : newChatPlayer;
    if (!player) {
        player = newChatSoundPlayer();
        player->setMedia(QUrl(QLatin1String(sound)));
    }
    // A sound still running is left to finish, so a burst of lines does not restart it.
    if (player->state() != QMediaPlayer::PlayingState)
        player->play();
}

void QVLMobileFriends::playChatSounds(int kind, uint32_t fromId)
{
    // The new-chat sound would end the notification at once: a line plays only its last sound.
    if (systemOptions & kNoSoundForNewChat) {
        if (kind != BT_DIRECT)
            playChatSound(notifySound);
        return;
    }
    requestStatus(fromId);
    playChatSound(newChatSound);
}

void QVLMobileFriends::Rcv_Chat2Convo(uint32_t peerId, uint32_t convoId, char* nick, uint32_t, uint16_t sortOrder,
                                      uint16_t icon)
{
    // Without the main page no page has the key either: the status request goes out all the same.
    QVariant noPage(true);
    // The page gets the old key (peerId, BT_DIRECT) and the new one (convoId, BT_CONVO). A false
    // answer ends the work here, as does a failed call on an existing page; a true answer leads to
    // a new chat page under the new key.
    if (qmlRoot &&
        !callPageFunction("changeChatType", {int(peerId), int(BT_DIRECT), int(convoId), int(BT_CONVO), false}, &noPage))
        return;
    if (!noPage.toBool())
        return;
    const QString name = nick ? QString::fromUtf8(nick) : QString();
    callPageFunction("createChatObject",
                     {name, int(convoId), int(BT_CONVO), playerValues(peerId, 0, sortOrder, icon), ownValues()});
    requestStatus(peerId);
}

void QVLMobileFriends::Rcv_FriendGrantTalk2(uint32_t userId, char* nick, uint16_t status, uint16_t sortOrder,
                                            uint16_t icon)
{
    addNewChatWindow(int(userId), BT_DIRECT, userId, nick ? QString::fromUtf8(nick) : QString(), status, sortOrder,
                     icon);
}

void QVLMobileFriends::Rcv_Add2Convo(uint32_t convoId, uint16_t kind, uint32_t userId, char* nick, uint32_t,
                                     uint16_t sortOrder, uint16_t icon, long date)
{
    const QString name = nick ? QString::fromUtf8(nick) : QString();
    addUserToChat(int(convoId), kind, userId, name, 0, sortOrder, icon, date);
    requestStatus(userId);
    addNewChat(int(convoId), kind, userId, name, 0, sortOrder, short(icon), fontKey, date,
               QStringLiteral("has joined the conversation"), true);
}

void QVLMobileFriends::Rcv_LeaveChat(uint32_t userId, uint32_t chatId, uint16_t kind, long date)
{
    if (!Get_PlayerNickFromId(userId))
        return;
    // A direct chat is keyed by the other player, so chatId is not used for it: user 7 leaving
    // gives (7, BT_DIRECT), while leaving conversation 30 gives (30, kind).
    const ChatIndexType key =
        kind == BT_DIRECT ? ChatIndexType(userId, BT_DIRECT) : ChatIndexType(chatId, quint8(kind));
    chatTracker.removeFromChat(key, userId, date, true);
}

// ---------------------------------------------------------------------------------------------
// Broadcasts

void QVLMobileFriends::requestBroadcastToEveryone()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(BT_ROOM, nullptr);
}

void QVLMobileFriends::requestBroadcastToAllFriends()
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(BT_FRIENDS, nullptr);
}

void QVLMobileFriends::requestBroadcastToAGroup(QString gName)
{
    if (friendsComm)
        friendsComm->Snd_Ask2Broadcast(BT_GROUP, gName.toLocal8Bit().constData());
}

void QVLMobileFriends::Rcv_FriendGrantBroadcast(uint16_t kind, char* group)
{
    if (kind != BT_ROOM && kind != BT_FRIENDS && kind != BT_GROUP)
        return;
    // The grant brings no text. The page's property is read now, not when leave was asked for, so
    // its present content is what goes out; if it is empty, nothing is sent.
    const QString text = qmlRoot ? qmlRoot->property("broadcastMessageToSend").toString() : QString();
    if (text.isEmpty() || !friendsComm)
        return;
    const QByteArray line = text.toLocal8Bit();
    if (kind != BT_GROUP) {
        friendsComm->Snd_FriendsChat(friendsComm->GetMyId(), char(kind), nullptr, line.constData(), fontKey);
        return;
    }
    const QList<uint> members = friendsModel.getGroupList(group ? QString::fromUtf8(group) : QString());
    // The list starts with its own count: members 7 and 9 give {2, 7, 9}. A group without members
    // gives {0}, and the message is still sent.
    std::vector<unsigned int> groupList;
    groupList.reserve(size_t(members.size()) + 1);
    groupList.push_back(uint(members.size()));
    groupList.insert(groupList.end(), members.begin(), members.end());
    friendsComm->Snd_FriendsChat(friendsComm->GetMyId(), char(BT_GROUP), groupList.data(), line.constData(), fontKey);
}
