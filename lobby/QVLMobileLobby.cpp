/*
 * Sets up and tears down the lobby window, translates between the options page's values and the
 * packed chat option word and font key, and passes alerts to the main page. The readers unpack
 * single fields from the two words. The writers replace just their own bits and then go through
 * sendChatOptions, which sends both words whole, so a change to one group carries the others along
 * unchanged.
 */
#include "QVLMobileLobby.h"

#include "ChatFontTables.h"
#include "ChatOptionBits.h"
#include "QVLPageBridge.h"
#include "QVL_LobbyComm.h"

using namespace ChatOptionBits;

QVLMobileLobby::QVLMobileLobby() : QT_ClientWindow(nullptr)
{
    QFont f = font();
    f.setFamily(QStringLiteral("Helvetica"));
    setFont(f);
    setObjectName(QStringLiteral("QVLLobby"));
    loadIconMacroList();
    registerHostLink();
}

QVLMobileLobby::~QVLMobileLobby()
{
    // Runs first, while the window's members still exist; they are destroyed only after this body
    // ends.
    closeDownLobby();
    // The form puts the base's own widgets into boxes that go first; take them back out so
    // that each is destroyed once.
    if (formBuilt) {
        for (QWidget* w : std::initializer_list<QWidget*>{&friendsTree, &chatTree, &chatInput, &chatBox,
                                                          &chatTitleLabel, &returnLabel, &sampleLabel})
            w->QWidget::setParent(nullptr);
    }
}

uint QVLMobileLobby::getMyUserId() const
{
    return lobbyComm ? lobbyComm->GetMyId() : 0;
}

// With 0 permits, hasValidRights still lets through the commands whose rule asks for no bits, such
// as "/friend".
uint QVLMobileLobby::getMyPermits() const
{
    return lobbyComm ? lobbyComm->Get_Permissions() : 0;
}

uint QVLMobileLobby::lobbyType() const
{
    return lobbyComm ? lobbyComm->Get_LobbyType() : 0;
}

int QVLMobileLobby::getFontSizeByIndex(int index) const
{
    return chatFontPointSize(index);
}

// One index runs over both font lists, so the first invalid value is their combined length.
QString QVLMobileLobby::getFontNamebyIndex(int index) const
{
    // The chat lines fall back to Arial; the options page's sample to Helvetica.
    if (index < 0 || index >= global_FontNames.size() + global_FontNames2.size())
        return QStringLiteral("Helvetica");
    return chatFontName(index);
}

QString QVLMobileLobby::getFontStylebyIndex(int index) const
{
    return chatFontStyle(index);
}

int QVLMobileLobby::getCurrentFontSize() const
{
    // The mask drops the option bits that share the word: 0x0114 gives size index 4.
    return chatFontPointSize(chatOptions & kSizeMask);
}

int QVLMobileLobby::getCurrentFontNameIndex() const
{
    return faceIndex(fontKey);
}

// Packs the style as setCurrentFont takes it: 1 is italic, 2 is bold, 3 is both.
int QVLMobileLobby::getCurrentFontStyleIndex() const
{
    return (getCurrentFontBold() ? 2 : 0) + (getCurrentFontItalic() ? 1 : 0);
}

bool QVLMobileLobby::getCurrentFontBold() const
{
    return (fontKey & kBold) != 0;
}

bool QVLMobileLobby::getCurrentFontItalic() const
{
    return (fontKey & kItalic) != 0;
}

QString QVLMobileLobby::getCurrentFontColor() const
{
    return colourText(fontKey);
}

// The date-and-time bit wins if both bits are set; the results 2, 1 and 0 are the values
// setTimeStamp accepts.
int QVLMobileLobby::getTimeStampOption() const
{
    if (chatOptions & kDateTime)
        return 2;
    return (chatOptions & kTimeOnly) ? 1 : 0;
}

bool QVLMobileLobby::getShowEmoticons() const
{
    return chatOptions & kEmoticons;
}

bool QVLMobileLobby::getShockClickableURLS() const
{
    return chatOptions & kClickableUrls;
}

bool QVLMobileLobby::getExitEntries() const
{
    return chatOptions & kLobbyEntries;
}

bool QVLMobileLobby::getTableExitEntries() const
{
    return chatOptions & kTableEntries;
}

bool QVLMobileLobby::getShowPlayerFonts() const
{
    return chatOptions & kPlayerFonts;
}

bool QVLMobileLobby::getShowPlayerColors() const
{
    return chatOptions & kPlayerColours;
}

// Name index 5, style 3 and "#ff8000" give the top byte 0xC5 and the key 0xC50080FF, from which
// getCurrentFontColor reads "#ff8000" again.
void QVLMobileLobby::setCurrentFont(int sizeIndex, int nameIndex, int styleIndex, QString fontColor)
{
    // The size index owns bits 0-3 only; a larger one would overwrite the option bits.
    chatOptions = quint16((chatOptions & ~kSizeMask) | (quint16(sizeIndex) & kSizeMask));
    // Six bits hold the name index; a larger one would spill into the italic and bold bits, so 64
    // wraps to 0.
    quint32 top = quint32(nameIndex) & 63;
    if (styleIndex & 1)
        top |= 0x40;
    if (styleIndex & 2)
        top |= 0x80;
    bool ok = false;
    const quint32 rgb = fontColor.remove(QLatin1Char('#')).toUInt(&ok, 16);
    // Text that is not a hex number, empty text included, gives black. Of a longer number only the
    // low 24 bits count, so "#80ff0000" becomes red.
    const quint32 colour = ok ? rgb & 0xFFFFFF : 0;
    const quint32 bgr = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    fontKey = (top << 24) | bgr;
    sendChatOptions();
}

void QVLMobileLobby::setTimeStamp(int timeStampOption)
{
    // Clearing both bits first means that at most one is set afterwards; a value other than 1 or 2
    // turns the stamp off.
    chatOptions &= quint16(~(kDateTime | kTimeOnly));
    if (timeStampOption == 2)
        chatOptions |= kDateTime;
    else if (timeStampOption == 1)
        chatOptions |= kTimeOnly;
    sendChatOptions();
}

void QVLMobileLobby::setChatOptions(bool showEmotes, bool showClickURLs, bool showExitEntries,
                                    bool showTableExitEntries)
{
    // The cast is needed because ~ works on an int; the size, time stamp and player bits stay as
    // they were.
    chatOptions &= quint16(~(kEmoticons | kLobbyEntries | kClickableUrls | kTableEntries));
    if (showEmotes)
        chatOptions |= kEmoticons;
    if (showClickURLs)
        chatOptions |= kClickableUrls;
    if (showExitEntries)
        chatOptions |= kLobbyEntries;
    if (showTableExitEntries)
        chatOptions |= kTableEntries;
    sendChatOptions();
}

void QVLMobileLobby::setCustomPlayers(bool showCustomColors, bool showCustomFonts)
{
    chatOptions &= quint16(~(kPlayerColours | kPlayerFonts));
    if (showCustomColors)
        chatOptions |= kPlayerColours;
    if (showCustomFonts)
        chatOptions |= kPlayerFonts;
    sendChatOptions();
}

void QVLMobileLobby::saveChatOptions()
{
    sendChatOptions();
}

// Sends nothing back, unlike the writers, so options arriving from the server are not echoed to
// it.
void QVLMobileLobby::Rcv_SetChatOptions(uint32_t key, uint16_t options)
{
    QT_ClientWindow::Rcv_SetChatOptions(key, options);
}

void QVLMobileLobby::sendChatOptions()
{
    // The server keeps the lasting copy; it is sent twice, as the servers have always received it.
    if (!lobbyComm)
        return;
    lobbyComm->Snd_SetChatOptions(fontKey, chatOptions);
    lobbyComm->Snd_SetChatOptions(fontKey, chatOptions);
}

void QVLMobileLobby::showMessageToUser(QTMessageType kind, QString title, QString message)
{
    if (kind != StandardMessage) {
        QT_ClientWindow::showMessageToUser(kind, title, message);
        return;
    }
    // The page function takes the message before the title, the reverse of this method's order.
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    callPage("showAlertWindow", {message, title});
}

// Line breaks reach the page as they are here, unlike in showMessageToUser.
void QVLMobileLobby::showAlertMessage(QString title, QString message)
{
    callPage("showAlertWindow", {message, title});
}

// qmlRoot is a QPointer and turns null when the page root is destroyed, so later calls take the
// second path instead of using a dead object.
bool QVLMobileLobby::callPage(const char* name, const QVariantList& args)
{
    // The page root that start-up gave the window, else the one the image provider keeps.
    return qmlRoot ? callPageFunction(qmlRoot, name, args) : callPageFunction(name, args);
}
