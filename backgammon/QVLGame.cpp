/*
 * Carries one table's game object from construction to teardown and joins the rules core to the
 * host. Outgoing messages pass a seat check, the event log and the bot's detours before sendRaw
 * hands them on. Incoming ones enter at GetGameMsg, which checks code, payload and sender, then go
 * by the sign of ownSeat to the player's or the watcher's receiver. A player's message is offered
 * to Do_Receive_Match first and to Do_Receive_Service only when that declines it. Host calls test
 * tableLink each time they run, so a test table can take them over once the object exists.
 * Settings, state dumps and the match log work on the same members, which the constructor fills
 * with defaults before it parses the table options.
 */
#include "QVLGame.h"

#include "BGGameMsgCodec.h"
#include "BGPictureBundle.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGTableLink.h"
#include "BGTableOptions.h"
#include "QVLSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <cstring>

const QString BGServer = QStringLiteral("Server*BG");
const QStringList BotNames = {QStringLiteral("Bot*Wizard"), QStringLiteral("Bot*Magician"),
                              QStringLiteral("Bot*Jouster"), QStringLiteral("Bot*Champion")};

namespace
{

// The first number of an event-log entry. The numbers after it depend on the kind: a send logs
// code, addressee, value and length, while a receive also logs the own phase.
enum {
    EvtBackgammonGame = 0,
    EvtSend = 16,
    EvtReceive = 21,
    EvtUserEnter = 22,
    EvtUserExit = 23,
    EvtInitialize = 24,
    EvtUserReconnect = 25,
    EvtNote = 30
};

const int kMaskColour = 0x000005;
const int kDieColours[3] = {0x1F3E74, 0xC2B9B1, 0x69947F};
// First picture id of each die set. A set spans 42 ids, so 3600 is followed by 3642 and 1584 by
// 1626.
const int kDieSetBase[4] = {3600, 3642, 1584, 1626};

// The settings keys in the order they are read.
const char* const kKeys[15] = {"OPTIONSHOWHINTS",  "OPTIONSSOUND",    "OPTIONML",     "OPTIONROLL",
                               "OPTIONDONE",       "OPTIONBEAROFF",   "OPTIONSTONE1", "OPTIONSTONE2",
                               "OPTIONBOARD",      "OPTIONFLATBOARD", "OPTIONFLAT",   "OPTIONFLATSTONE1",
                               "OPTIONFLATSTONE2", "OPTIONSAVFILES",  "OPTIONPIPSOFF"};

const char* const kOptionLabels[7] = {"Sound",    "Count Off", "AutoBear",     "AutoDone",
                                      "AutoRoll", "HighLight", "Save MatchLog"};

// A peer's text into a fixed field: stops at its terminator, at the data's end and at the field.
void copyBounded(char* field, int size, const char* data, int len)
{
    // Clearing the whole field first supplies the terminator, since at most size - 1 bytes are
    // copied. With size 25 and 30 bytes without a terminator, 24 are copied and the last stays
    // zero. Null or empty data leaves the field empty.
    std::memset(field, 0, size_t(size));
    if (!data || len <= 0)
        return;
    const int n = int(qstrnlen(data, size_t(qMin(len, size - 1))));
    std::memcpy(field, data, size_t(n));
}

} // namespace

void installBackgammonGame()
{
    setGameFactory([](char* gameParm) -> VelmorGame* { return new QVLGame(gameParm); });
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

QVLGame::QVLGame(char* tableOptions)
    : BGMatchState(static_cast<BGHostServices*>(this), static_cast<BGGameMessages*>(this),
                   static_cast<BGGameFlow*>(this))
{
    gameSettings = new QVLSettings;
    drawScale = 1.0;

    // The index is set before each batch of loads, 1 for the pictures and 3 for the sounds, and is
    // back at 1 when the loading is done.
    VelmorGame::SetResourceIndex(1);
    loadPictures();
    VelmorGame::SetResourceIndex(3);
    // The position in this table is the index that PlaySound works out, so neither can change
    // alone. Entry 0 serves sound number 4006 but loads 4017, the same as entry 9, and 4016 comes
    // last.
    const int sounds[11] = {4017, 4008, 4009, 4010, 4011, 4012, 4013, 4014, 4015, 4017, 4016};
    for (int i = 0; i < 11; ++i)
        soundIds[i] = VelmorGame::LoadSound(sounds[i]);
    VelmorGame::SetResourceIndex(2);
    VelmorGame::SetResourceIndex(1);

    resignHaltsClock = false;
    ResetDiceStatistics();
    ClearDiceCorrection();
    debugLog.dump.lineCount = 0;
    mouseOverHints = true;
    chatCommandsOn = false;

    InitMaskKey();
    SetDefaults();

    noHitRule = botOffered = botMatch = moveTimerOn = false;
    moveTimerBase = moveTimerRandom = 60000;
    diceRollSound = promptNoHit = false;
    chosenMatchLength = 0;
    lobbyName.clear();
    protectedRoom = diceCorrection = false;
    hintsAllowed = true;
    serverDice = false;
    doublesLimit = 100.0;
    serverChoice = 1;
    botPly = 2;
    botNoise = 0.0;
    showCrawfordLabel = true;
    // Each row is a delay and a reserve per point of the match. The first row is also the starting
    // clock: delay 9 and, for a match length of 5, a reserve of 75 * 5 = 375.
    const qint32 presets[4][2] = {{9, 75}, {7, 24}, {15, 180}, {12, 120}};
    std::memcpy(clockPresets, presets, sizeof clockPresets);
    clockDelay = 9;
    clockReserve = 75 * savedMatchLength;
    notesText = QStringLiteral("Please Enter Notes here");
    // The options are parsed after the defaults above so that they can replace them. Members
    // assigned further down get their values whatever the options say.
    BGTableOptions::parse(tableOptions, *this);

    ownPhaseDepth = oppPhaseDepth = savedOwnPhaseDepth = savedOppPhaseDepth = 0;
    ownUserId = 0;
    storedMatchTableId = 0;
    // Any non-zero value from the options becomes exactly 1.
    multiTableOn = multiTableOn ? 1 : 0;
    ownSeat = 0;
    matchLog.init();
    seatedCount = seatedCount2 = 0;
    ownButtons = 0;

    // One byte more than is copied and zero-filled, because strncpy adds no terminator to a string
    // of 50 characters or more. Longer options are cut in the log only.
    char head[51] = {};
    if (tableOptions)
        std::strncpy(head, tableOptions, 50);
    debugLog.FMessage({EvtBackgammonGame}, QByteArray(head), true);
}

QVLGame::~QVLGame()
{
    // The object owns ownNick and each entry of playerNames as new[] arrays, so code that sets
    // them must allocate that way and free the old value. Null entries need no test here.
    delete[] ownNick;
    for (char*& name : playerNames) {
        delete[] name;
        name = nullptr;
    }
    matchLog.destroy();
    delete gameSettings;
    // VelmorGame's destructor then stops and releases every timer of the game.
}

// The position of an id in a table is the index the picture is stored under, so the unsorted order
// matters: matchStartPics[2] is picture 165. Sorting a table would exchange pictures on the board.
void QVLGame::loadPictures()
{
    bgInitPictures();
    const int startIds[10] = {160, 161, 165, 164, 168, 169, 166, 167, 162, 163};
    for (int i = 0; i < 10; ++i)
        matchStartPics[i] = LoadPic(startIds[i], kMaskColour);
    const int buttonIds[8] = {3578, 3579, 3583, 3584, 3585, 3580, 3581, 3582};
    for (int i = 0; i < 8; ++i)
        boardButtonPics[i] = LoadPic(buttonIds[i], kMaskColour);
    msgBoxIcon = LoadPic(1583, kMaskColour);
    const int panelIds[3] = {5001, 5000, 5002};
    for (int i = 0; i < 3; ++i)
        panelIconPics[i] = LoadPic(panelIds[i], kMaskColour);
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < 14; ++k) {
                // Within a set come seven pictures for each of the three colours, then a second
                // seven for each. For s = 1, c = 2, k = 3 the id is 3642 + 14 + 3 = 3659; for k =
                // 9 it is 3642 + 21 + 14 + 2 = 3679.
                const int id = k < 7 ? kDieSetBase[s] + 7 * c + k : kDieSetBase[s] + 21 + 7 * c + (k - 7);
                diePics[s][c][k] = LoadPic(id, kDieColours[c]);
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        cubePics[i] = LoadPic(3500 + i, kMaskColour);
    for (int v = 0; v < 6; ++v) {
        for (int k = 0; k < 3; ++k) {
            // Three pictures for each of six values: the large ones take 3510 to 3527 and the
            // small ones follow at once, 3528 to 3545.
            cubeValuePics[v][k] = LoadPic(3510 + 3 * v + k, kMaskColour);
            cubeValueSmallPics[v][k] = LoadPic(3528 + 3 * v + k, kMaskColour);
        }
    }
    for (int i = 0; i < 6; ++i) {
        checkerPicsA[i] = LoadPic(3700 + i, kMaskColour);
        checkerPicsB[i] = LoadPic(3720 + i, kMaskColour);
        checkerPicsC[i] = LoadPic(3740 + i, kMaskColour);
    }
    for (int i = 0; i < 3; ++i)
        boardPics[i] = LoadPic(3730 + i, kMaskColour);
    for (int k = 0; k < 7; ++k) {
        flatDiePics[0][k] = LoadPic(3950 + k, -1);
        flatDiePics[1][k] = LoadPic(3957 + k, -1);
    }
    flatCubePic = LoadPic(3900, kMaskColour);
    for (int v = 0; v < 6; ++v) {
        // The flat cube has one picture per value, so only column 0 of the three is filled here.
        flatCubeValuePics[v][0] = LoadPic(3901 + v, kMaskColour);
        flatCubeValueSmallPics[v][0] = LoadPic(3907 + v, kMaskColour);
    }
    for (int i = 0; i < 8; ++i) {
        flatCheckerPics[i] = LoadPic(3914 + i, 0xFF00FF);
        flatCheckerSidePics[i] = LoadPic(4026 + i, 0xFF00FF);
    }
    for (int i = 0; i < 3; ++i)
        flatBoardPics[i] = LoadPic(3938 + i, kMaskColour);
    const int actionIds[6] = {3571, 3573, 3574, 3575, 3576, 3577};
    for (int i = 0; i < 6; ++i)
        actionButtonPics[i] = LoadPic(actionIds[i], kMaskColour);
    const int panelPicIds[4] = {3800, 3801, 3804, 3805};
    for (int i = 0; i < 4; ++i)
        startPanelPics[i] = LoadPic(panelPicIds[i], kMaskColour);
}

// Changes the members only; the settings store keeps its values until Options_Write. matchLogOn is
// not among the members reset.
void QVLGame::SetDefaults()
{
    soundOn = false;
    autoRoll = autoDone = autoBearOff = false;
    stone1 = 0;
    stone2 = 1;
    boardColour = flatBoardColour = 0;
    flatBoard = false;
    flatStone1 = flatStone2 = 0;
    saveMatchFiles = pipsOff = showHints = false;
}

void QVLGame::PlaySound(int number)
{
    if (!soundOn || number < 4006 || number > 4017)
        return;
    // Stays -1 for numbers without a sound here, such as 4007 and 4012, and for 4006 unless
    // diceRollSound is on. The number may come from the other side through MSG_PLAYSOUND, so only
    // an index set below reaches soundIds. 4009 gives 2 and 4014 gives 7, while 4016 and 4017 are
    // stored in swapped order.
    int index = -1;
    if (number == 4006)
        index = diceRollSound ? 0 : -1;
    else if (number >= 4008 && number <= 4011)
        index = number - 4007;
    else if (number >= 4013 && number <= 4015)
        index = number - 4007;
    else if (number == 4016)
        index = 10;
    else if (number == 4017)
        index = 9;
    if (index >= 0)
        SoundStart(soundIds[index]);
}

// Does not pass through Do_SendGameMsg, so it makes its own log entry, without the text. On the
// receiving side Do_Receive_Service acts only on value 1, which sets getBoardCommandOn, and does
// not read the text.
void QVLGame::SendSystemMessage(int value, const char* text)
{
    debugLog.FMessage({EvtSend, MSG_SENDMESSAGE, 0, value, 0}, QByteArray(), true);
    if (tableLink)
        tableLink->SendGameMsg(MSG_SENDMESSAGE, value, text, 0);
    else
        VelmorGame::SendGameMsg(MSG_SENDMESSAGE, value, const_cast<char*>(text), 0);
}

// ---------------------------------------------------------------------------------------------
// Game options

void QVLGame::Options_Read()
{
    // The key arguments below are positions in kKeys, so a key inserted in the middle of that
    // table shifts each call after it. A missing key reads as false.
    auto flag = [this](int key) { return gameSettings->anyValue(QLatin1String(kKeys[key]), 0).toBool(); };
    auto number = [this](int key, BGRangeCheck::Kind kind, int fresh = 0) {
        // A hand-edited store may hold any number; only those naming a picture are taken.
        return BGRangeCheck::orZero(kind, gameSettings->anyValue(QLatin1String(kKeys[key]), fresh).toInt(),
                                    kKeys[key]);
    };
    showHints = flag(0);
    soundOn = flag(1);
    matchLogOn = flag(2);
    autoRoll = flag(3);
    autoDone = flag(4);
    autoBearOff = flag(5);
    stone1 = number(6, BGRangeCheck::StoneColour);
    // A store that never chose colours gives the two sides different ones, or a newcomer's
    // board shows every checker alike.
    stone2 = number(7, BGRangeCheck::StoneColour, 1);
    boardColour = number(8, BGRangeCheck::BoardColour);
    flatBoardColour = number(9, BGRangeCheck::BoardColour);
    flatBoard = flag(10);
    flatStone1 = number(11, BGRangeCheck::FlatStoneColour);
    flatStone2 = number(12, BGRangeCheck::FlatStoneColour, 1);
    saveMatchFiles = flag(13);
    pipsOff = flag(14);

    matchFolder = QDir::homePath() + QStringLiteral("/MatchFiles");
    matchFolderSlash = QDir::homePath() + QStringLiteral("/MatchFiles/");
    // Creates the folder with any missing parents and does nothing when it exists. Afterwards both
    // members hold the path with its closing slash, so a file name can be appended directly.
    QDir().mkpath(matchFolder);
    matchFolder = matchFolderSlash;
}

void QVLGame::Options_Write()
{
    // The keys are spelled out again and stand in another order than in kKeys. Each must match its
    // entry there, or the option is saved under a name that Options_Read never looks up.
    const struct {
        const char* key;
        QVariant value;
    } writes[15] = {
        {"OPTIONSHOWHINTS", showHints},     {"OPTIONML", matchLogOn},         {"OPTIONROLL", autoRoll},
        {"OPTIONDONE", autoDone},           {"OPTIONBEAROFF", autoBearOff},   {"OPTIONSTONE1", stone1},
        {"OPTIONSTONE2", stone2},           {"OPTIONBOARD", boardColour},     {"OPTIONFLATBOARD", flatBoardColour},
        {"OPTIONFLAT", flatBoard},          {"OPTIONFLATSTONE1", flatStone1}, {"OPTIONFLATSTONE2", flatStone2},
        {"OPTIONSAVFILES", saveMatchFiles}, {"OPTIONPIPSOFF", pipsOff},       {"OPTIONSSOUND", soundOn},
    };
    for (const auto& w : writes)
        gameSettings->setAnyValue(QLatin1String(w.key), w.value);
}

void QVLGame::invokeGameOptions()
{
    // The order is shared by kOptionLabels and by the indexes in updateGameOptions. A new option
    // must go to the same position in all three.
    int values[7] = {soundOn, pipsOff, autoBearOff, autoDone, autoRoll, showHints, matchLogOn};
    QString labels[7];
    for (int i = 0; i < 7; ++i)
        labels[i] = QLatin1String(kOptionLabels[i]);
    showGameOptions(QStringLiteral("Game Options"), values, labels);
}

void QVLGame::updateGameOptions(int* values)
{
    if (!values)
        return;
    soundOn = values[0] > 0;
    pipsOff = values[1] > 0;
    autoBearOff = values[2] > 0;
    autoDone = values[3] > 0;
    autoRoll = values[4] > 0;
    showHints = values[5] > 0;
    matchLogOn = values[6] > 0;
    // Saves the full set of options, colours and board style included, not just the seven from the
    // dialog.
    Options_Write();
    Redraw();
}

void QVLGame::updateResignOptions(int* values)
{
    // The first ticked entry wins, so several ticks give the lowest level. A null array or no tick
    // leaves 0, which counts as Cancel and only marks the dialog closed.
    int level = 0;
    if (values) {
        if (values[0] > 0)
            level = 1;
        else if (values[1] > 0)
            level = 2;
        else if (values[2] > 0)
            level = 3;
    }
    if (level == 0) {
        resignDialogOpen = false;
        return;
    }
    // The level times the cube, as a shift: level 2 with the cube at 4 (exponent 2) offers 2 << 2
    // = 8 points. The bound keeps the shift valid for a bad exponent and limits the offer to 3 <<
    // 6 = 192.
    const int points = level << qBound(0, cubeExponent, 6);
    if (ownSeat >= 0) {
        debugLog.FMessage({EvtSend, MSG_RESIGNREQUEST, 0, points, 0});
        if (botMatch) {
            // The bot gets the offer by timer step 4, and pauseSeconds then holds the offered
            // points, not a time. With all 15 own checkers off the game is already over, so no
            // step is started.
            if (ownBoard[0] != 15) {
                botStep = 4;
                pauseSeconds = points;
                StartTimer(TimerBot, 750);
            }
        } else {
            const QByteArray nick = nickData();
            sendRaw(MSG_RESIGNREQUEST, points, nick.isNull() ? nullptr : nick.constData(), 0);
        }
    }
    // The phase is pushed before PhaseLocked overwrites it, otherwise there would be nothing to
    // return to once the offer is answered.
    pushGamePhase(GmPhs(ownPhase));
    ownPhase = PhaseLocked;
    // An interval of 0 stops a timer, so neither side's time runs while the offer is open.
    if (moveTimerOn || matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
    }
    resignDialogOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Game messages

QByteArray QVLGame::nickData() const
{
    // Without a nick the array is null, not merely empty. Callers test isNull and then send a null
    // pointer instead of an empty string.
    return ownNick ? QByteArray(ownNick) : QByteArray();
}

void QVLGame::sendRaw(int code, int value, const char* data, int len)
{
    if (tableLink)
        tableLink->SendGameMsg(code, value, data, len);
    else
        VelmorGame::SendGameMsg(code, value, const_cast<char*>(data), len);
}

void QVLGame::sendRaw2(int toUser, int code, int value, const char* data, int len)
{
    if (tableLink)
        tableLink->SendGameMsg2(toUser, code, value, data, len);
    else
        VelmorGame::SendGameMsg2(toUser, code, value, const_cast<char*>(data), len);
}

void QVLGame::logSend(int code, int addressee, int value, const char* data, int len)
{
    // Text is logged only for a stated length of 1 to 50. Messages sent with length 0, such as
    // those carrying the nick, therefore show no text. The row of 60 zeroed bytes keeps the copy
    // terminated.
    QByteArray text;
    if (data && len >= 1 && len <= 50)
        text = QByteArray(data, len);
    // The code is logged as a signed low byte, so the 0x100 flag is lost and a code above 127
    // would show as negative.
    const int ints[5] = {EvtSend, int(qint8(quint8(code & 0xff))), addressee, value, len};
    char texts[1][60] = {};
    std::memcpy(texts[0], text.constData(), size_t(qMin(text.size(), 59)));
    debugLog.FMessage(5, 1, ints, texts);
}

void QVLGame::Do_SendGameMsg(int code, int value, const char* data, int len)
{
    const int low = code & 0xff;
    // A watcher only asks for debug dumps, sends system messages and clock snapshots.
    if (ownSeat < 0 && low != MSG_DEBUGREQUEST && code != MSG_SENDMESSAGE && code != MSG_TIMERINFO)
        return;
    if (code != MSG_MYBUTTONS)
        logSend(code, 0, value, data, len);
    if (botMatch) {
        // Once the own side has borne everything off, the bot gets no further step, yet the
        // message still goes to the table.
        const bool allOff = ownBoard[0] == 15;
        if (code == MSG_RESIGNREQUEST)
            return; // the bot hears a resign offer through its timer, never the table
        if (!allOff) {
            // botStep is set before the timer starts, because it tells the tick what the bot has
            // to do: 2 after the own move, 3 after a double.
            if (code == MSG_ENDMOVE) {
                botStep = 2;
                StartTimer(TimerBot, 100);
            } else if (code == MSG_CUBING) {
                botStep = 3;
                StartTimer(TimerBot, 750);
            } else if (code == MSG_ACCEPTCUBE) {
                GetStoredRandomNumbers(TagBot);
            }
        }
    }
    // Only the low byte goes out, so nothing sent from here can carry the 0x100 flag of a bot
    // message.
    sendRaw(low, value, data, len);
}

void QVLGame::Do_SendGameMsg2(int toUser, int code, int value, const char* data, int len)
{
    // The entry is written before the seat check, so the log also shows a watcher's message that
    // is then held back. Unlike the table form, this one passes the code on unmasked.
    logSend(code, toUser, value, data, len);
    if (ownSeat >= 0 || code == MSG_TIMERINFO || code == MSG_DEBUGREQUEST)
        sendRaw2(toUser, code, value, data, len);
}

void QVLGame::Do_BOTSendGameMsg(int code, int value, const char* data, int len)
{
    // The bot has no connection of its own, so its messages leave through this side with bit 0x100
    // set: code 5 goes out as 0x105. Receivers mask the bit off to find the code and use it to
    // tell whose buttons are meant.
    sendRaw((code & 0xff) | 0x100, value, data, len);
}

void QVLGame::Do_SendGameMsg(int code, int value)
{
    // Rules' messages carry the own nick and its terminator.
    const QByteArray nick = nickData();
    Do_SendGameMsg(code, value, nick.isNull() ? nullptr : nick.constData(), 0);
}

void QVLGame::GetGameMsg(int fromUser, int code, int value, char* data, int len)
{
    // The range test uses the code without its bot flag, so 0x105 is judged as 5. The full code is
    // passed on, since the player's receiver still needs the flag.
    const int low = code & 0xff;
    if (low < 1 || low > 44) {
        qWarning() << "Backgammon: game message with code" << code << "ignored";
        return;
    }
    // Null data or a negative length becomes length 0 before payloadFits judges it, so a message
    // that needs a payload is dropped there before a handler reads it.
    if (!data || len < 0)
        len = 0;
    if (!BGRangeCheck::payloadFits(low, len))
        return;
    if (fromUser == ownUserId)
        return; // the own table message coming back through the server
    // Sender 0 and -1 stand for the bot on direct calls only; an id of 2^31 or more arrives negative.
    if (fromUser <= 0) {
        qWarning() << "Backgammon: game message" << low << "from user" << fromUser << "ignored";
        return;
    }
    // A negative seat means that the user watches.
    if (ownSeat >= 0)
        Do_Receive_Player(fromUser, code, value, data, len);
    else
        Do_Receive_Kibbitzer(fromUser, code, value, data, len);
}

void QVLGame::Do_Receive(int fromUser, int code, int value, char* data, int len)
{
    // Takes the same checks as a message from the host, unlike a direct call of Do_Receive_Player.
    GetGameMsg(fromUser, code, value, data, len);
}

void QVLGame::Do_Receive_Player(int fromUser, int code, int value)
{
    // Skips the checks of GetGameMsg. A direct call is the way for the bot to act as sender 0 or
    // -1, which GetGameMsg refuses.
    Do_Receive_Player(fromUser, code, value, nullptr, 0);
}

void QVLGame::Do_Receive_Player(int fromUser, int code, int value, char* data, int len)
{
    const int low = code & 0xff;
    if (low == MSG_MYBUTTONS) {
        // The buttons count when exactly one condition holds: the bot flag is set, or the sender
        // is not the user in seatUserIds[0]. That accepts another user's own buttons and the bot's
        // buttons sent through the first user, and ignores that user's own buttons coming back.
        if (((code & 0x100) != 0) != (fromUser != seatUserIds[0]))
            oppButtons = qint8(value & 0xff);
        return;
    }
    QByteArray text;
    // A delivered move packs four signed bytes into value, so the log spells them out instead of
    // showing one large number.
    if (low == MSG_DELIVEREDMOVE)
        text = QString::asprintf("Move:%d-%d-%d-%d", BGGameMsgCodec::signedByteOf(quint32(value), 0),
                                 BGGameMsgCodec::signedByteOf(quint32(value), 1),
                                 BGGameMsgCodec::signedByteOf(quint32(value), 2),
                                 BGGameMsgCodec::signedByteOf(quint32(value), 3))
                   .toLatin1();
    else if (data && len >= 1 && len <= 50)
        text = QByteArray(data, int(qstrnlen(data, size_t(len))));
    // Logged before a handler runs, so ownPhase in the entry is the phase in which the message
    // arrived.
    debugLog.FMessage({EvtReceive, int(qint8(quint8(low))), ownPhase, fromUser, value, len}, text, true);
    if (!Do_Receive_Match(fromUser, low, value, data, len))
        Do_Receive_Service(fromUser, low, value, data, len);
}

bool QVLGame::isFromOpponent(int fromUser) const
{
    // Outside a bot match such a sender is nobody's opponent, so an empty seat with user id 0
    // cannot pass for one.
    if (fromUser <= 0)
        return botMatch;
    return seatUserIds[1] != 0 && fromUser == seatUserIds[1];
}

void QVLGame::Do_Receive_Service(int fromUser, int low, int value, char* data, int len)
{
    switch (low) {
    case MSG_PLAYSOUND:
        PlaySound(value);
        break;
    case MSG_SENDMESSAGE:
        if (value == 1)
            getBoardCommandOn = true;
        break;
    case MSG_MATCHDATETIME:
        copyBounded(matchDateText, int(sizeof matchDateText), data, len);
        break;
    case MSG_DEBUGREQUEST: {
        // The block is filled when the request arrives, so the reply carries the position of that
        // moment and not that of an earlier dump.
        writeStateBlock(debugLog.dump.stateA);
        const QByteArray dump = debugLog.dump.toBytes();
        if (ownSeat >= 0)
            Do_SendGameMsg2(fromUser, MSG_SENDINGDEBUG, 0, dump.constData(), dump.size());
        break;
    }
    // These codes are known and need no action here. Listing them keeps them out of the note that
    // default makes of unexpected ones.
    case 13:
    case MSG_SWAPDICE:
    case MSG_ACCEPT_NOHIT_RESIGN:
    case MSG_REHASH:
    case MSG_SENDINGDEBUG:
    case MSG_TIMINGSTUFF:
        break;
    default:
        note("Do_Receive_Player", low, value);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Debug log and state dump

void QVLGame::FMessage(int nInts, int nTexts, const int* ints, const char (*texts)[60])
{
    debugLog.FMessage(nInts, nTexts, ints, texts);
}

void QVLGame::SaveMessages(const char* text)
{
    debugLog.SaveMessages(text);
}

void QVLGame::saveForDump()
{
    // Copies the clock and the preset index into the fields used for the stored state.
    // SetPlayerState reverses both steps.
    matchClock.SaveValues(&clockSlot);
    savedClockIndex = defaultClockIndex;
}

void QVLGame::SendPlayerState(int, int, bool copyState)
{
    saveForDump();
    if (ownSeat >= 0) {
        // Scores, match length and dice are read through the getreal functions into plain fields.
        // This has to come before writeStateBlock, and SetPlayerState returns them through the
        // matching setreal functions.
        savedOwnScore = getrealscore(0);
        savedOppScore = getrealscore(1);
        savedMatchLength = qint16(getrealmatchlength());
        for (int i = 0; i < 4; ++i)
            usedDice[i] = getrealdice(i);
        if (copyState)
            writeStateBlock(debugLog.dump.stateA);
        debugLog.FMessage({EvtSend, MSG_DEBUGREQUEST, 0, 0, 0});
        sendRaw(MSG_DEBUGREQUEST, 0, nullptr, 0);
    } else {
        // A watcher has no position of its own to offer, so it asks each of the two seats for
        // theirs and leaves its own block unchanged.
        for (int i = 0; i < 2; ++i) {
            debugLog.FMessage({EvtSend, MSG_DEBUGREQUEST, seatUserIds[i], 0, 0});
            sendRaw2(seatUserIds[i], MSG_DEBUGREQUEST, 0, nullptr, 0);
        }
    }
}

void QVLGame::DisplayDebugFile(const _SendMsg& dump)
{
    for (const QString& line : BGDebugLog::displayLines(dump))
        AddChatLine(QStringLiteral("BGDEBUG"), line);
}

QByteArray QVLGame::debugFileHeader()
{
    // The closing 0x1A is the old DOS end-of-text mark, at which a viewer that honours it stops
    // before the binary part. LoadDebugFile compares the header byte for byte, so a change of
    // wording makes files with the former text unreadable.
    return QByteArrayLiteral("Backgammon state dump\r\n"
                             "Please send this file along with your problem report to the site's support.\r\n\x1a");
}

void QVLGame::LoadDebugFile(const QString& path, bool second)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Unable to open debug file"), QStringLiteral("Error opening file"), 4);
        return;
    }
    const QByteArray header = debugFileHeader();
    if (file.read(header.size()) != header) {
        MsgBox(QStringLiteral("Unable to Read Debug File"), QStringLiteral("Error Reading File"), 4);
        return;
    }
    const QByteArray body = file.read(_SendMsg::Size);
    if (!loadedDump.fromBytes(body.constData(), body.size())) {
        MsgBox(QStringLiteral("Unable to Read Debug File"), QStringLiteral("Error Reading File"), 4);
        return;
    }
    // Reached only with a complete dump, so a damaged file leaves the board as it was. The flag
    // second picks which of the two stored blocks is shown.
    SetPlayerState(second ? loadedDump.stateB : loadedDump.stateA, _SendMsg::BlockSize);
    Redraw();
    DisplayDebugFile(loadedDump);
    debugLog.dump = loadedDump;
}

void QVLGame::SetPlayerState(const char* block, int length)
{
    // The size stands in for a version number: a block of any other length comes from a different
    // layout. It is refused before a member changes.
    if (!block || length != BlockSize) {
        MsgBox(QStringLiteral("Version Error ... All Players should leave the lobby and come back in order to play"),
               QStringLiteral("Incompatible Versions"), 4);
        return;
    }
    readStateBlock(block, length);
    // readStateBlock has just filled the plain saved fields; from here they are spread to the
    // places where the game reads them.
    setrealscore(0, savedOwnScore);
    setrealscore(1, savedOppScore);
    setrealmatchlength(savedMatchLength);
    for (int i = 0; i < 4; ++i)
        setrealdice(i, usedDice[i]);
    matchClock.RestoreValues(&clockSlot);
    // The index came with the block and selects a row of the presets, so a number out of range
    // becomes 0.
    defaultClockIndex = BGRangeCheck::orZero(BGRangeCheck::ClockPreset, savedClockIndex, "stored clock preset");

    sizeForBoard();
    Redraw();

    // The match clock takes precedence over the move timer. In both cases the side to move gets a
    // running timer and the other side's is stopped, or both would count at once.
    if (matchClockOn) {
        StartTimer(ownTurn ? TimerOwnMove : TimerOppMove, 1000);
        StartTimer(ownTurn ? TimerOppMove : TimerOwnMove, 0);
    } else if (moveTimerOn) {
        // The period is the base plus a random part from 0 up to and including moveTimerRandom:
        // with 60000 for both, 60 to 120 seconds. The test for a positive value also avoids a
        // division by zero at -1.
        const int ms = moveTimerBase + (moveTimerRandom > 0 ? int(Rand(0) % unsigned(moveTimerRandom + 1)) : 0);
        StartTimer(ownTurn ? TimerOwnMove : TimerOppMove, ms);
        StartTimer(ownTurn ? TimerOppMove : TimerOwnMove, 0);
    }
}

void QVLGame::sizeForBoard()
{
    // Depends on matchClockOn, so a restored state must be read before sizing. A flat board with
    // the clock at scale 1.5 gives int(793 * 1.5) = 1189 by int(503 * 1.5) = 754, and the view is
    // 8 pixels wider.
    const int clockRow = matchClockOn ? 35 : 0;
    const int w = flatBoard ? 793 : 788;
    const int h = (flatBoard ? 468 : 479) + clockRow;
    const int sw = int(w * drawScale);
    const int sh = int(h * drawScale);
    SetGameSize(sw, sh);
    SetGameViewSize(sw + 8, sh, false);
}

// ---------------------------------------------------------------------------------------------
// Match log

void QVLGame::ML_NewMatch(int length)
{
    // Only seat 1 reports, here and at the end of a game, so the two players do not both send the
    // same score.
    if (ownSeat == 1)
        ReportCurrentScore();
    matchLog.newMatch(length);
}

void QVLGame::ML_NewGame(int ownScore, int oppScore)
{
    if (soundOn)
        SoundStart(soundIds[9]);
    matchLog.newGame(ownScore, oppScore);
}

void QVLGame::ML_addMove(int side, BGMovPhs kind, int value, const int moves[4][3])
{
    matchLog.addMove(side, kind, value, moves);
}

void QVLGame::ML_addMove(int side, int kind, int value)
{
    matchLog.addMove(side, kind, value, nullptr);
}

void QVLGame::ML_EndGame(int side, int points)
{
    if (ownSeat == 1)
        ReportCurrentScore();
    // Written before endEntry runs, so this write does not yet include the entry for the win.
    ML_WriteFile();
    matchLog.endEntry(side, points, _bgstore::EntryWinsGame);
}

void QVLGame::ML_EndMatch(int side, int points)
{
    matchLog.endEntry(side, points, _bgstore::EntryWinsMatch);
}

QString QVLGame::ML_InterpretMove(int record, int block) const
{
    return matchLog.interpretMove(record, block, QString::fromLatin1(matchLog.logOwnName),
                                  QString::fromLatin1(matchLog.logOppName));
}

void QVLGame::ML_SendAllMat(int toUser)
{
    // Names and counters go ahead of the blocks, so the receiver knows how far the log reaches
    // before the records arrive. User 0 stands for the whole table.
    BGLogHeaderData header;
    std::memcpy(header.ownName, matchLog.logOwnName, 25);
    std::memcpy(header.oppName, matchLog.logOppName, 25);
    header.gameNumber = matchLog.logGameNumber;
    header.recordIndex = matchLog.logRecordIndex;
    header.turnCounter = matchLog.logTurnCounter;
    header.blockIndex = matchLog.logBlockIndex;
    const QByteArray head = BGGameMsgCodec::logHeader(header);
    const bool toTable = toUser == 0;
    if (toTable)
        Do_SendGameMsg(KIB_MLVALS, 0, head.constData(), head.size());
    else
        Do_SendGameMsg2(toUser, KIB_MLVALS, toUser, head.constData(), head.size());
    for (int b = 0; b <= matchLog.logBlockIndex && b < BGMatchRecords::MaxBlocks; ++b) {
        // Blocks before the current one are full; the current one is sent only up to its last used
        // record. With block index 2, blocks 0 and 1 go out whole and block 2 in part. The value
        // sent with each marks the first block and the addressee.
        const int records = b < matchLog.logBlockIndex
                                ? int(BGMatchRecords::BlockRecords)
                                : BGGameMsgCodec::currentLogBlockBytes(matchLog.logRecordIndex) / _bgstore::Size;
        const QByteArray bytes = matchLog.blockBytes(b, records);
        const int value = BGGameMsgCodec::logBlockValue(b == 0, toTable, toUser);
        if (toTable)
            Do_SendGameMsg(KIB_BGSTORE, value, bytes.constData(), bytes.size());
        else
            Do_SendGameMsg2(toUser, KIB_BGSTORE, value, bytes.constData(), bytes.size());
    }
}

// ---------------------------------------------------------------------------------------------
// The lobby's calls that the match flow fills in

void QVLGame::OnNewRandomNumbers(int userId, unsigned short count, const uint32_t* numbers, uint32_t tag)
{
    // The qualified name runs the rules' version; without it the call would come back to this
    // override and never end.
    BGGameRules::OnNewRandomNumbers(userId, count, numbers, tag);
}

void QVLGame::SetStateOwnerToSelf()
{
    // Without a nick the length is 0, and copyBounded then clears the field, so no earlier owner's
    // name remains.
    copyBounded(stateOwnerNick, int(sizeof stateOwnerNick), ownNick, ownNick ? int(std::strlen(ownNick)) + 1 : 0);
}

unsigned int QVLGame::lobbyType() const
{
    return tableLink ? tableLink->LobbyType() : GetLobbyType();
}

void QVLGame::note(const char* what, int a, int b)
{
    // Notes reach a test table only; with the real host they are dropped.
    if (tableLink)
        tableLink->note(what, a, b);
}

// ---------------------------------------------------------------------------------------------
// Drawing entry points

void QVLGame::Redraw()
{
    MainDraw();
}

bool QVLGame::MsgBox3(const QString& informative, const QString& main)
{
    return MsgBox(informative, main, 3);
}

void QVLGame::AddChatLine(const QString& name, const QString& text)
{
    if (tableLink)
        tableLink->AddChat(name, text);
    else
        AddChat(name, text, QString(), 0, false, false, false);
}

// ---------------------------------------------------------------------------------------------
// The rules' host services: the test table's link when set, else the game host

unsigned int QVLGame::Rand(unsigned int n)
{
    return tableLink ? tableLink->Rand(n) : VelmorGame::Rand(n);
}

void QVLGame::SRand(unsigned int seed)
{
    if (tableLink)
        tableLink->SRand(seed);
    else
        VelmorGame::SRand(seed);
}

qint64 QVLGame::currentTime()
{
    // Whole seconds since the epoch, not milliseconds like the timer intervals.
    return tableLink ? tableLink->currentTime() : QDateTime::currentSecsSinceEpoch();
}

void QVLGame::StartTimer(int id, int ms)
{
    // For the host a negative interval becomes 0, which stops the timer. Converted to unsigned
    // directly, -1 would turn into a wait of about 49 days.
    if (tableLink)
        tableLink->StartTimer(id, ms);
    else
        VelmorGame::StartTimer(unsigned(id), unsigned(qMax(0, ms)));
}

void QVLGame::SoundStart(int number)
{
    if (tableLink)
        tableLink->SoundStart(number);
    else
        VelmorGame::SoundStart(number);
}

void QVLGame::CallDatabase(const QString& query, short v)
{
    if (tableLink)
        tableLink->CallDatabase(query, v);
    else
        VelmorGame::CallDatabase(query, v);
}

void QVLGame::GetNewRandomNumbers(unsigned short count, unsigned long tag)
{
    // Only places the request. The numbers come in later through OnNewRandomNumbers, whose tag
    // tells what they are for.
    if (tableLink)
        tableLink->GetNewRandomNumbers(count, tag);
    else
        VelmorGame::GetNewRandomNumbers(count, tag);
}

bool QVLGame::MsgBox(const QString& informative, const QString& text, int type)
{
    return tableLink ? tableLink->MsgBox(informative, text, type) : VelmorGame::MsgBox(informative, text, type);
}
