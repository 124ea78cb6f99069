/*
 * Turns each callback made on a test recorder into a log entry that tests can query or compare as
 * text. An operation packs its arguments into QVariants, with the static helpers copying texts and
 * arrays out of the caller's memory, and appends them under its own name. Operations that have to
 * answer log first and then return what the test has set up. The lobby recorder also looks after
 * memory: texts it gives out are remembered until they come back, and file requests it receives
 * are kept. Readable lines are built only on demand, by toString() and lines().
 */
#include "QVL_RecordingCallbacks.h"

#include "FileTransfer.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Renders one logged argument for toString(). The form follows the type that the argument helpers
// stored, so a null text, an empty text and an empty array stay apart as null, "" and [].
QString formatArg(const QVariant& v)
{
    // Has to come before the switch: toString() of an invalid QVariant is an empty string, so a
    // null text would leave a blank between two commas.
    if (!v.isValid())
        return QStringLiteral("null");
    // The cast lets the cases be QMetaType ids, since QVariant::Type has no enumerator for void*.
    switch (static_cast<int>(v.type())) {
    case QMetaType::QByteArray: {
        // Quoted, with bytes outside printable ASCII escaped so that Latin-1 text stays readable in failures.
        QString out = QStringLiteral("\"");
        for (char c : v.toByteArray()) {
            // Unsigned, so that the byte 0xE9 prints as \xe9. As a signed char it would be
            // negative and the escape would not be two hex digits.
            const auto u = static_cast<unsigned char>(c);
            // Quotes and backslashes are escaped as well, so that neither a closing quote nor an
            // escape can be confused with the text itself: a"b is shown as "a\x22b".
            if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\')
                out += QLatin1Char(c);
            else
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        }
        return out + QLatin1Char('"');
    }
    // Items go through formatArg again, so texts inside an array are quoted and null entries show
    // as null, for example ["a", null].
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : v.toList())
            items << formatArg(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::VoidStar:
        // The address is left out because it differs from run to run, which would make the line
        // useless for comparison.
        return v.value<void*>() ? QStringLiteral("ptr") : QStringLiteral("null");
    default:
        // The integers end up here and print in decimal.
        return v.toString();
    }
}

} // namespace

// Builds the line anew from the stored arguments on each call. A call without arguments gives the
// name with empty brackets, such as Msg_ReInitialize().
QString QVL_RecordedCall::toString() const
{
    QStringList parts;
    for (const QVariant& a : args)
        parts << formatArg(a);
    return QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The single way into the log, so the entries stand in the order in which the operations were
// called.
void QVL_CallLog::add(const char* name, QVariantList args)
{
    // QByteArray(name) copies the characters, so the entry does not depend on the caller's string.
    m_calls.append({QByteArray(name), std::move(args)});
}

// One line per call, oldest first, so a test can compare a whole sequence with an expected
// QStringList at once.
QStringList QVL_CallLog::lines() const
{
    QStringList out;
    for (const QVL_RecordedCall& c : m_calls)
        out << c.toString();
    return out;
}

// Compares names by content and case, not by pointer. A name that was never logged gives 0.
int QVL_CallLog::count(const char* name) const
{
    int n = 0;
    for (const QVL_RecordedCall& c : m_calls)
        n += c.name == name;
    return n;
}

// Searches from the newest entry back. The pointer refers to the entry inside the log, so use it
// before the log is changed or cleared.
const QVL_RecordedCall* QVL_CallLog::last(const char* name) const
{
    // An empty log starts at -1, skips the loop and returns null.
    for (int i = m_calls.size() - 1; i >= 0; --i)
        if (!name || m_calls[i].name == name)
            return &m_calls[i];
    return nullptr;
}

// Keeps null and empty apart: a null pointer becomes an invalid QVariant, "" a valid one holding
// no bytes. Anything else must end in a zero byte, as the length is found by looking for it.
QVariant QVL_CallLog::text(const char* s)
{
    return s ? QVariant(QByteArray(s)) : QVariant();
}

// For runs that may contain zero bytes, which is why the length is passed in. A null pointer gives
// an invalid QVariant whatever the length is.
QVariant QVL_CallLog::bytes(const char* data, int length)
{
    // A negative length must become 0 here, because QByteArray takes it as a request to measure
    // the data up to a zero byte, and raw runs need not have one.
    return data ? QVariant(QByteArray(data, length > 0 ? length : 0)) : QVariant();
}

// Copies count values into a list. A null array gives an empty list, just as a count of 0 or less
// does, so operations log the count beside it to tell the cases apart.
QVariant QVL_CallLog::longs(const uint32_t* values, int count)
{
    QVariantList out;
    // The null test is part of the loop condition, so a null array is not indexed even when count
    // is positive.
    for (int i = 0; values && i < count; ++i)
        out << QVariant(uint(values[i]));
    return out;
}

// Like longs(), but each entry goes through text(), so a null entry within the array keeps its
// place as an invalid QVariant instead of shifting the later ones.
QVariant QVL_CallLog::texts(char** values, int count)
{
    QVariantList out;
    for (int i = 0; values && i < count; ++i)
        out << text(values[i]);
    return out;
}

// Stores the address alone and does not look at what it points to, so it may be compared later but
// says nothing about whether the object still exists.
QVariant QVL_CallLog::pointer(const void* p)
{
    // The const is cast away because formatArg() recognises void*, and a const void* would be
    // stored under a different type. A null pointer stays a valid QVariant here, unlike a null
    // text.
    return QVariant::fromValue(const_cast<void*>(p));
}

// ---- client operations ----

using L = QVL_CallLog;

template <class I> void QVL_RecordingClient<I>::InitializeLobby()
{
    log.add("InitializeLobby", {});
}
template <class I> void QVL_RecordingClient<I>::ReInitializeLobby()
{
    log.add("ReInitializeLobby", {});
}
template <class I> void QVL_RecordingClient<I>::ShowConnectingDialog()
{
    log.add("ShowConnectingDialog", {});
}
template <class I> void QVL_RecordingClient<I>::RemoveConnectingDialog()
{
    log.add("RemoveConnectingDialog", {});
}
// The answer does not depend on the arguments: it is checksumResult for any file until the test
// changes it.
template <class I>
bool QVL_RecordingClient<I>::CheckFileChecksum(const char* fileName, uint32_t value1, uint32_t value2, int index)
{
    log.add("CheckFileChecksum", {L::text(fileName), value1, value2, index});
    return checksumResult;
}
template <class I> void QVL_RecordingClient<I>::Set_WindowText(const char* title)
{
    log.add("Set_WindowText", {L::text(title)});
}
// The record is a raw run of recordLength bytes, not a text. The length is logged separately too,
// so the value passed stays visible when the record is null or the length negative.
template <class I>
void QVL_RecordingClient<I>::UserEnter(uint32_t id, char* nick, char* tablesRecord, int recordLength,
                                       uint32_t permissions, uint16_t sortWeight, uint16_t iconNumber,
                                       uint16_t onlineStatus, short moderationPlace, uint32_t value, int shortForm,
                                       long packetDate)
{
    // QVariant has no constructor for long, so the conversion would be ambiguous without the cast.
    // qlonglong holds the full value where long has 64 bits.
    log.add("UserEnter",
            {id, L::text(nick), L::bytes(tablesRecord, recordLength), recordLength, permissions, sortWeight, iconNumber,
             onlineStatus, moderationPlace, value, shortForm, qlonglong(packetDate)});
}
// Values of 16 bits are promoted and stored as int, while uint32_t is stored as uint. This matters
// to a test that looks at the type of an argument and not only at its value.
template <class I> void QVL_RecordingClient<I>::Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions)
{
    log.add("Rcv_SetChatOptions", {fontKey, chatOptions});
}
template <class I> void QVL_RecordingClient<I>::Rcv_FriendStatus(uint32_t id, uint16_t status, int answered)
{
    log.add("Rcv_FriendStatus", {id, status, answered});
}
template <class I> void QVL_RecordingClient<I>::Rcv_FriendResetServer()
{
    log.add("Rcv_FriendResetServer", {});
}
template <class I> void QVL_RecordingClient<I>::Rcv_SystemOptions(uint32_t options, uint32_t value)
{
    log.add("Rcv_SystemOptions", {options, value});
}
template <class I> void QVL_RecordingClient<I>::Rcv_NewBlockingMessage()
{
    log.add("Rcv_NewBlockingMessage", {});
}
template <class I> void QVL_RecordingClient<I>::Rcv_UserReconnected(uint32_t id, long date)
{
    log.add("Rcv_UserReconnected", {id, qlonglong(date)});
}
template <class I>
void QVL_RecordingClient<I>::Rcv_SetPlayerLevel(char* nick, uint32_t id, uint32_t permissions, uint16_t level1,
                                                uint16_t level2, uint16_t level3)
{
    log.add("Rcv_SetPlayerLevel", {L::text(nick), id, permissions, level1, level2, level3});
}
template <class I>
void QVL_RecordingClient<I>::OnFileXferComplete(uint32_t tag, uint32_t peerId, int result, int sending, char* name1,
                                                char* name2, char* text2, long long fileTime)
{
    log.add("OnFileXferComplete",
            {tag, peerId, result, sending, L::text(name1), L::text(name2), L::text(text2), qlonglong(fileTime)});
}
// Gives back the very pointer it received or null, and never touches the dialog, so a test can
// pass any pointer and play a dialog that has gone by clearing transferDialogAlive.
template <class I>
QVL_TransferFileDlgCallback* QVL_RecordingClient<I>::VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog)
{
    log.add("VerifyTransferFileDlg", {L::pointer(dialog)});
    return transferDialogAlive ? dialog : nullptr;
}
template <class I> void QVL_RecordingClient<I>::Msg_ShowMessageBox(const char* text, const char* caption)
{
    log.add("Msg_ShowMessageBox", {L::text(text), L::text(caption)});
}
template <class I> void QVL_RecordingClient<I>::Msg_ReInitialize()
{
    log.add("Msg_ReInitialize", {});
}
template <class I> void QVL_RecordingClient<I>::Msg_Disconnect(const char* text, const char* caption)
{
    log.add("Msg_Disconnect", {L::text(text), L::text(caption)});
}
template <class I> void QVL_RecordingClient<I>::Msg_NormalCloseWindow()
{
    log.add("Msg_NormalCloseWindow", {});
}
template <class I> void QVL_RecordingClient<I>::Msg_ForceCloseWindow()
{
    log.add("Msg_ForceCloseWindow", {});
}
template <class I> void QVL_RecordingClient<I>::Msg_StartLobby()
{
    log.add("Msg_StartLobby", {});
}
template <class I> void QVL_RecordingClient<I>::Msg_LobbyInitialized()
{
    log.add("Msg_LobbyInitialized", {});
}
template <class I> void QVL_RecordingClient<I>::Msg_ShowFlagMessageBox(const char* text, const char* caption)
{
    log.add("Msg_ShowFlagMessageBox", {L::text(text), L::text(caption)});
}
template <class I> void QVL_RecordingClient<I>::Msg_ShowWhiteMessageBox(const char* text, const char* caption)
{
    log.add("Msg_ShowWhiteMessageBox", {L::text(text), L::text(caption)});
}
template <class I> void QVL_RecordingClient<I>::Msg_FileTransferError(uint32_t tagWord, const char* localName)
{
    log.add("Msg_FileTransferError", {tagWord, L::text(localName)});
}
template <class I> void QVL_RecordingClient<I>::Msg_FileTransferComplete(uint32_t peerId, const char* localName)
{
    log.add("Msg_FileTransferComplete", {peerId, L::text(localName)});
}

// The member bodies are defined only in this source file, so each interface in use must be
// instantiated here, after the last of them. These lines pair with the extern template
// declarations in the header.
template class QVL_RecordingClient<QVL_ClientCallback>;
template class QVL_RecordingClient<QVL_LobbyCallback>;
template class QVL_RecordingClient<QVL_FriendsCallback>;

// ---- operations of both the lobby and the friends interface ----

template <class I>
void QVL_RecordingShared<I>::Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus,
                                           uint32_t permissions, uint16_t sortWeight, uint16_t iconNumber)
{
    // log needs this-> here because it belongs to a base class that depends on the template
    // parameter, where plain name lookup does not search.
    this->log.add("Rcv_FriendAdd",
                  {friendId, L::text(nick), L::text(group), onlineStatus, permissions, sortWeight, iconNumber});
}
template <class I> void QVL_RecordingShared<I>::Rcv_FriendRemove(uint32_t friendId)
{
    this->log.add("Rcv_FriendRemove", {friendId});
}
template <class I>
void QVL_RecordingShared<I>::Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                             uint16_t sortWeight, uint16_t iconNumber)
{
    this->log.add("Rcv_FriendBlock", {id, L::text(nick), onlineStatus, permissions, sortWeight, iconNumber});
}
template <class I> void QVL_RecordingShared<I>::Rcv_FriendUnBlock(uint32_t id)
{
    this->log.add("Rcv_FriendUnBlock", {id});
}
// kind is stored as a number, so 'A' is logged as 65 and not as a letter.
template <class I>
void QVL_RecordingShared<I>::Rcv_ChatLen(uint32_t chatId, char kind, uint32_t id, uint32_t length, long date)
{
    this->log.add("Rcv_ChatLen", {chatId, int(kind), id, length, qlonglong(date)});
}
// The date is unsigned here, hence qulonglong, where the other operations cast their dates to the
// signed type.
template <class I> void QVL_RecordingShared<I>::EverySecondTimerTick(unsigned long long date)
{
    this->log.add("EverySecondTimerTick", {qulonglong(date)});
}

// Only the two interfaces that declare these operations are listed. The plain client recorder does
// not derive from this layer.
template class QVL_RecordingShared<QVL_LobbyCallback>;
template class QVL_RecordingShared<QVL_FriendsCallback>;

// ---- lobby operations ----

QVL_RecordingLobbyCallback::~QVL_RecordingLobbyCallback()
{
    // Releases the texts that were never passed to OnFreeMemory. Those that were have left the set
    // already, so nothing is freed twice.
    for (void* p : qAsConst(m_handedOut))
        std::free(p);
}

// Makes the copy that a text answer gives away. It comes from malloc because both places that
// release it, OnFreeMemory and the destructor, use free.
char* QVL_RecordingLobbyCallback::handOut(const QByteArray& text)
{
    // An unset answer is null and not an empty text, and it is not counted by outstandingTexts().
    if (text.isEmpty())
        return nullptr;
    // One byte more for the terminating zero, which QByteArray keeps behind its data: "abc" takes
    // 4 bytes, and the copy below brings the zero along.
    char* copy = static_cast<char*>(std::malloc(size_t(text.size()) + 1));
    std::memcpy(copy, text.constData(), size_t(text.size()) + 1);
    // From here on OnFreeMemory recognises the address as one of its own.
    m_handedOut.insert(copy);
    return copy;
}

void QVL_RecordingLobbyCallback::UserExit(uint32_t id, char* nick, long packetDate)
{
    log.add("UserExit", {id, L::text(nick), qlonglong(packetDate)});
}
void QVL_RecordingLobbyCallback::NewMenuItem(char* text)
{
    log.add("NewMenuItem", {L::text(text)});
}
void QVL_RecordingLobbyCallback::NewMenu2Item(char* text)
{
    log.add("NewMenu2Item", {L::text(text)});
}
void QVL_RecordingLobbyCallback::Rcv_AddNewChat(uint32_t id, char* nick, char* text, uint32_t fontKey,
                                                uint16_t iconNumber, long date)
{
    log.add("Rcv_AddNewChat", {id, L::text(nick), L::text(text), fontKey, iconNumber, qlonglong(date)});
}
void QVL_RecordingLobbyCallback::Rcv_SetPlayerRating(uint32_t id, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4,
                                                     uint32_t r5, uint32_t r6, long r7)
{
    log.add("Rcv_SetPlayerRating", {id, r1, r2, r3, r4, r5, r6, qlonglong(r7)});
}
void QVL_RecordingLobbyCallback::Rcv_SetPlayerRanking(uint32_t id, uint32_t ranking)
{
    log.add("Rcv_SetPlayerRanking", {id, ranking});
}
void QVL_RecordingLobbyCallback::Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seat)
{
    log.add("Rcv_SitAtTable", {id, table, seat});
}
void QVL_RecordingLobbyCallback::Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat)
{
    log.add("Rcv_ThumbsUpAtTable", {id, table, seat});
}
// seat is a char in this operation, unlike the 16-bit seat of Rcv_SitAtTable. Cast to int it is
// logged as a number, and as a negative one for bytes from 0x80 up where char is signed.
void QVL_RecordingLobbyCallback::Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat)
{
    log.add("Rcv_StartGameAtTable", {id, table, int(seat)});
}
void QVL_RecordingLobbyCallback::Rcv_UnsitAtTable(uint32_t id, uint16_t table)
{
    log.add("Rcv_UnsitAtTable", {id, table});
}
// data is copied by length, so zero bytes inside the message are kept and show as \x00 in the
// line.
void QVL_RecordingLobbyCallback::Rcv_GameMsg(uint16_t table, int senderId, int value1, int value2, char* data,
                                             int length)
{
    log.add("Rcv_GameMsg", {table, senderId, value1, value2, L::bytes(data, length), length});
}
void QVL_RecordingLobbyCallback::Rcv_OptionsChanged(uint32_t senderId, int options, uint16_t table, int word1,
                                                    int word2)
{
    log.add("Rcv_OptionsChanged", {senderId, options, table, word1, word2});
}
void QVL_RecordingLobbyCallback::Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2)
{
    log.add("Rcv_PlayerTableBoot", {senderId, table, int(seat), flag1, flag2});
}
// Two runs with their own sizes: ids has count entries and data has length bytes. With ids 7 and
// 9, count is 2 and the list prints as [7, 9].
void QVL_RecordingLobbyCallback::Rcv_RestoreMatch(uint16_t table, int count, uint32_t* ids, int word2, int length,
                                                  char* data, int word3)
{
    log.add("Rcv_RestoreMatch", {table, count, L::longs(ids, count), word2, length, L::bytes(data, length), word3});
}
void QVL_RecordingLobbyCallback::Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids)
{
    log.add("Rcv_MatchQuery", {table, value, count, L::longs(ids, count)});
}
void QVL_RecordingLobbyCallback::Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text,
                                                        uint32_t fontKey, uint16_t iconNumber, long date)
{
    log.add("Rcv_Add_New_Table_Chat", {table, id, L::text(nick), L::text(text), fontKey, iconNumber, qlonglong(date)});
}
void QVL_RecordingLobbyCallback::Rcv_Add_New_Table_Sound(uint16_t table, uint32_t id, char* nick, char* label,
                                                         uint32_t key, uint16_t iconNumber, long date)
{
    log.add("Rcv_Add_New_Table_Sound", {table, id, L::text(nick), L::text(label), key, iconNumber, qlonglong(date)});
}
void QVL_RecordingLobbyCallback::Rcv_MoveTreeNode(uint32_t id, short place, int value)
{
    log.add("Rcv_MoveTreeNode", {id, place, value});
}
void QVL_RecordingLobbyCallback::Rcv_FriendIgnoreOrUnignore(uint32_t id, int ignored)
{
    log.add("Rcv_FriendIgnoreOrUnignore", {id, ignored});
}
void QVL_RecordingLobbyCallback::Rcv_SetLobbyType(uint32_t type)
{
    log.add("Rcv_SetLobbyType", {type});
}
void QVL_RecordingLobbyCallback::Rcv_ReportScore(uint16_t table, char* text)
{
    log.add("Rcv_ReportScore", {table, L::text(text)});
}
void QVL_RecordingLobbyCallback::Rcv_SetChair(uint32_t senderId, uint16_t table, int value1, int value2)
{
    log.add("Rcv_SetChair", {senderId, table, value1, value2});
}
void QVL_RecordingLobbyCallback::Rcv_PlayerMovedAtTable(uint16_t table, uint32_t value1, int value2, uint32_t value3,
                                                        int value4)
{
    log.add("Rcv_PlayerMovedAtTable", {table, value1, value2, value3, value4});
}
// count must not exceed the entries behind numbers, since that many are read.
void QVL_RecordingLobbyCallback::Rcv_HereAreRandomNumbers(uint32_t value1, uint32_t value2, uint16_t count,
                                                          uint32_t* numbers, uint32_t value3)
{
    log.add("Rcv_HereAreRandomNumbers", {value1, value2, count, L::longs(numbers, count), value3});
}
// Arguments are logged in the order of the parameters, not of their numbers: value2 is args[0] and
// value1 is args[2].
void QVL_RecordingLobbyCallback::Rcv_OnDatabaseCalled(uint32_t value2, char* text, int value1, int count, char** rows)
{
    log.add("Rcv_OnDatabaseCalled", {value2, L::text(text), value1, count, L::texts(rows, count)});
}
bool QVL_RecordingLobbyCallback::IsMyModeratedChatAllowed()
{
    log.add("IsMyModeratedChatAllowed", {});
    return moderatedChatAllowed;
}
void QVL_RecordingLobbyCallback::CheckForTableTimeouts()
{
    log.add("CheckForTableTimeouts", {});
}
// One answer for all ids and places, so a test that needs different answers has to change the
// field between calls or override this in a subclass.
bool QVL_RecordingLobbyCallback::CanIMoveModeratedNode(uint32_t id, int place, uint32_t myId)
{
    log.add("CanIMoveModeratedNode", {id, place, myId});
    return mayMoveModeratedNode;
}
void QVL_RecordingLobbyCallback::Rcv_TableGag(uint32_t table, uint16_t value)
{
    log.add("Rcv_TableGag", {table, value});
}
// Takes ownership: the request is deleted together with its entry in fileRequests. It must
// therefore come from new, be passed only once, and not be deleted by the caller.
void QVL_RecordingLobbyCallback::Msg_RequestFileTransfer(RequestFileTransferStruct* request)
{
    log.add("Msg_RequestFileTransfer", {L::pointer(request)});
    // A null request is logged but not stored, so fileRequests holds real requests only.
    if (request)
        fileRequests.emplace_back(request);
}
// The connection is recorded by address and not used or kept alive.
void QVL_RecordingLobbyCallback::Rcv_SendFileToOthers(uint32_t tag, uint32_t requesterId, char* fileName,
                                                      char* localName, char* text, uint32_t value, QVL_Conn* connection)
{
    log.add("Rcv_SendFileToOthers",
            {tag, requesterId, L::text(fileName), L::text(localName), L::text(text), value, L::pointer(connection)});
}
void QVL_RecordingLobbyCallback::Rcv_GetDirectory(uint32_t tag, uint32_t to, const char* directory)
{
    log.add("Rcv_GetDirectory", {tag, to, L::text(directory)});
}
void QVL_RecordingLobbyCallback::Rcv_SendFileTo(uint32_t tag, uint32_t to, const char* name, int flag)
{
    log.add("Rcv_SendFileTo", {tag, to, L::text(name), flag});
}
void QVL_RecordingLobbyCallback::Rcv_DeleteFileFrom(uint32_t tag, uint32_t to, const char* name)
{
    log.add("Rcv_DeleteFileFrom", {tag, to, L::text(name)});
}
// Returns the test's own pointer without a copy, so it is not tracked like the texts of the two
// operations below and must not be expected in outstandingTexts().
const char* QVL_RecordingLobbyCallback::OnSetFileTransferPath(int tag)
{
    log.add("OnSetFileTransferPath", {tag});
    return transferPath;
}
// Each call gives out a fresh copy, so two calls with a description set leave two texts
// outstanding until both are returned.
char* QVL_RecordingLobbyCallback::OnGetDescription(int tag, const char* path)
{
    log.add("OnGetDescription", {tag, L::text(path)});
    return handOut(description);
}
// The description logged here is the parameter, which hides the answer field of the same name. The
// answer comes from localFilename.
char* QVL_RecordingLobbyCallback::OnGetLocalFilename(int tag, const char* name, const char* description, long long size,
                                                     int from)
{
    log.add("OnGetLocalFilename", {tag, L::text(name), L::text(description), qlonglong(size), from});
    return handOut(localFilename);
}
void QVL_RecordingLobbyCallback::OnGetDirectory(int tag, const char* path, int number, const char* name,
                                                const char* description, long long fileTime)
{
    log.add("OnGetDirectory", {tag, L::text(path), number, L::text(name), L::text(description), qlonglong(fileTime)});
}
void QVL_RecordingLobbyCallback::OnFileTransferComplete(int tag, int peerId, int result, int sending, const char* name1,
                                                        const char* name2, const char* text, long long fileTime)
{
    log.add("OnFileTransferComplete",
            {tag, peerId, result, sending, L::text(name1), L::text(name2), L::text(text), qlonglong(fileTime)});
}
// remove() reports true only while the address is in the set, so handing the same text back a
// second time is logged again but not freed again. A null pointer is never in the set and is just
// logged.
void QVL_RecordingLobbyCallback::OnFreeMemory(int tag, void* memory)
{
    log.add("OnFreeMemory", {tag, L::pointer(memory)});
    // Only what this recorder handed out is released; anything else stays visible as a logged call.
    if (m_handedOut.remove(memory))
        std::free(memory);
}

// ---- friends operations ----

char* QVL_RecordingFriendsCallback::Get_PlayerNickFromId(uint32_t id)
{
    log.add("Get_PlayerNickFromId", {id});
    // The iterator is not const on purpose: the interface wants a writable char*, which only the
    // non-const data() gives.
    auto it = nicks.find(id);
    // Points into the entry of nicks, so the caller must not free it, and it holds only while
    // nicks is left alone. A listed but empty nick answers "", not null.
    return it == nicks.end() ? nullptr : it->data();
}
void QVL_RecordingFriendsCallback::Rcv_Chat2Convo(uint32_t value1, uint32_t value2, char* nick, uint32_t value3,
                                                  uint16_t word1, uint16_t word2)
{
    log.add("Rcv_Chat2Convo", {value1, value2, L::text(nick), value3, word1, word2});
}
void QVL_RecordingFriendsCallback::Rcv_FriendGrantTalk2(uint32_t id, char* nick, uint16_t level1, uint16_t level2,
                                                        uint16_t level3)
{
    log.add("Rcv_FriendGrantTalk2", {id, L::text(nick), level1, level2, level3});
}
void QVL_RecordingFriendsCallback::Rcv_FriendIgnore(uint32_t id, char* nick, uint16_t onlineStatus,
                                                    uint32_t permissions, uint16_t sortWeight, uint16_t iconNumber)
{
    log.add("Rcv_FriendIgnore", {id, L::text(nick), onlineStatus, permissions, sortWeight, iconNumber});
}
void QVL_RecordingFriendsCallback::Rcv_FriendUnIgnore(uint32_t id)
{
    log.add("Rcv_FriendUnIgnore", {id});
}
// As in Rcv_OnDatabaseCalled, the order is that of the parameters: value2 comes first and value1
// is args[2].
void QVL_RecordingFriendsCallback::Rcv_Add2Convo(uint32_t value2, uint16_t word1, uint32_t value1, char* nick,
                                                 uint32_t value3, uint16_t word2, uint16_t word3, long packetDate)
{
    log.add("Rcv_Add2Convo", {value2, word1, value1, L::text(nick), value3, word2, word3, qlonglong(packetDate)});
}
void QVL_RecordingFriendsCallback::Rcv_Friend_Chat(uint32_t to, char kind, uint32_t senderId, char* nick, char* text,
                                                   uint32_t fontKey, uint16_t sortWeight, uint16_t iconNumber,
                                                   long date)
{
    log.add("Rcv_Friend_Chat",
            {to, int(kind), senderId, L::text(nick), L::text(text), fontKey, sortWeight, iconNumber, qlonglong(date)});
}
void QVL_RecordingFriendsCallback::Rcv_LeaveChat(uint32_t id, uint32_t chatId, uint16_t kind, long packetDate)
{
    log.add("Rcv_LeaveChat", {id, chatId, kind, qlonglong(packetDate)});
}
void QVL_RecordingFriendsCallback::Rcv_FriendGrantBroadcast(uint16_t kind, char* text)
{
    log.add("Rcv_FriendGrantBroadcast", {kind, L::text(text)});
}
void QVL_RecordingFriendsCallback::Rcv_UserInfoForAdd(uint32_t value1, uint32_t value2, char* nick, uint32_t value3,
                                                      uint16_t word1, uint16_t word2)
{
    log.add("Rcv_UserInfoForAdd", {value1, value2, L::text(nick), value3, word1, word2});
}
// Only logged, like the two below: nicks keeps its entries, and Get_PlayerNickFromId goes on
// answering from them.
void QVL_RecordingFriendsCallback::Rcv_DeleteAllFriends()
{
    log.add("Rcv_DeleteAllFriends", {});
}
void QVL_RecordingFriendsCallback::Rcv_DeleteAllBlocked()
{
    log.add("Rcv_DeleteAllBlocked", {});
}
void QVL_RecordingFriendsCallback::Rcv_DeleteAllIgnored()
{
    log.add("Rcv_DeleteAllIgnored", {});
}
