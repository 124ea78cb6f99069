#pragma once

#include "BGClock.h"
#include "BGDebugLog.h"
#include "BGGameFlow.h"
#include "BGGameMessages.h"
#include "BGHostServices.h"
#include "BGMatchRecords.h"
#include "BGMatchSave.h"
#include "BGMatchState.h"
#include "VelmorGame.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

class BGBotAnswer;
class BGTableLink;
class QVLSettings;

// The sender name of the game's own table-chat lines.
extern const QString BGServer;
extern const QStringList BotNames;

// The bot client's state, one copy for the program: the last answer of the engine test, the last
// move answer and the cursors into it (offsets, -1 for none), and the rank-1 move as text.
extern bool testServerRunning;
extern QByteArray BGBLITZ_RESULTS;
extern char BGBLITZ_allmoves[256];
extern int BGBLITZ_parse1;
extern int BGBLITZ_turn;

// The backgammon game: one object per table at which the user plays or watches. It is the rules
// core (BGGameRules, through BGMatchState) with the real host in place of the rules' small
// interfaces, and holds the pictures, sounds, options, identities, match clock, match log and
// event log of its table.
class QVLGame : public VelmorGame, public BGHostServices, public BGGameMessages, public BGGameFlow, public BGMatchState
{
    Q_OBJECT

public:
    explicit QVLGame(char* tableOptions);
    ~QVLGame() override;

    // ---- Operations of the game interface ----
    void updateGameOptions(int* values) override;
    void updateResignOptions(int* values) override;
    void invokeGameOptions() override;
    void InitializeGame(int userId, char* nick, int seat, int players, int table) override;
    void UserEnter(int userId, char* nick, int seat) override;
    void UserReconnect(int userId, char* nick, int seat) override;
    void UserExit(int userId, char* nick, int seat) override;
    void MouseDown(int x, int y, int button) override;
    void HotSpot(int id) override;
    bool NewChat(char* text) override;
    void GetGameMsg(int fromUser, int code, int value, char* data, int len) override;
    void GameStarted() override {}
    void OnTimerFired(unsigned int id) override;
    void OnResize(int, int) override {}
    void EndGame() override;
    void OnMatchRestore(int count, int* ids, int a, int b, int len, char* data) override;
    void OnMatchQuery(int a, int count, int* values) override;
    void OnInvokeDebugger() override {}
    void OnNewRandomNumbers(int userId, unsigned short count, const uint32_t* numbers, uint32_t tag) override;
    void OnDatabaseCalled(char* query, int a, int count, char** results) override;
    int OnSetFileTransferPath() override;
    virtual void KeyPress(int) {}

    // ---- Players at the table ----
    void Do_Initialize(int userId, const char* nick, int seat);
    void Do_UserEnter(int userId, const char* nick, int seat);
    void Do_UserExit(int userId, const char* nick, int seat);
    void Do_UserReconnect(int userId, const char* nick, int seat)
    {
        UserReconnect(userId, const_cast<char*>(nick), seat);
    }
    void Error_ThemMajorDownlevel(const char* name);
    void Error_ThemMinorDownlevel(const char* name);
    void Error_UsMajorDownlevel();
    void Error_UsMinorDownlevel();
    void Do_RatedMatchQuery();
    void Do_RatedMatchRestore(bool force);
    void Do_RatedMatchCancel();
    // The end of a decided match for the lobby server: the players' places and the statistics line.
    void Do_RatedMatchFinish();
    void Save_Blitz_Values();
    void SendCurrentGameStats(int toUser);
    void ReportFinalResults(int how);
    bool versionTooOld = false;

    // ---- The object ----
    void SetDefaults();
    void PlaySound(int number);
    void SendSystemMessage(int value, const char* text);

    // ---- Game options ----
    void Options_Read();
    void Options_Write();

    // ---- Bot client (QVLGameBot.cpp) ----
    // The request and the answer buffers hold this many bytes.
    enum : int { BotBufferSize = 4900 };
    bool TestForBGBlitz();
    void BOT_DoMove(int step);
    int BOT_CalcBOTMove();
    void BOT_CalcBlitzRequest(char* out, bool tutor);
    bool BOT_RetrieveMove(char* buffer);
    void BOT_CycleBOTMove();
    void BOT_CalcTutorMove(bool tutor);

    // ---- Game messages ----
    void Do_SendGameMsg(int code, int value, const char* data, int len);
    void Do_SendGameMsg2(int toUser, int code, int value, const char* data, int len);
    void Do_BOTSendGameMsg(int code, int value, const char* data, int len);
    void Do_Receive(int fromUser, int code, int value, char* data, int len);
    void Do_Receive_Player(int fromUser, int code, int value, char* data, int len);
    void Do_Receive_Kibbitzer(int fromUser, int code, int value, char* data, int len);
    // The match messages of the other player that this side applies; false for codes handled elsewhere.
    bool Do_Receive_Match(int fromUser, int low, int value, char* data, int len);
    void Do_Receive_Service(int fromUser, int low, int value, char* data, int len);
    // The other seat's user, or the bot of a bot match acting by direct call (sender 0 or -1).
    bool isFromOpponent(int fromUser) const;
    // The other player's game state is taken once per seating.
    bool gameStateTaken = false;

    // ---- Debug log and state dump ----
    void FMessage(int nInts, int nTexts, const int* ints, const char (*texts)[60]);
    void SaveMessages(const char* text);
    void SendPlayerState(int a, int b, bool copyState);
    void DisplayDebugFile(const _SendMsg& dump);
    // Reads a debug file (its header, then the dump); nothing calls it.
    void LoadDebugFile(const QString& path, bool second);
    void SetPlayerState(const char* block, int length);
    void SaveDebugFile(char*, int, int) {}
    void GetDebugFileName(char*, char*) {}
    void GetScreenShotFileName(char*, char*) {}
    // The header a debug file starts with.
    static QByteArray debugFileHeader();

    // ---- Match log ----
    void ML_init() { matchLog.init(); }
    void ML_NewMatch(int matchLength);
    void ML_NewGame(int ownScore, int oppScore);
    void ML_addMove(int side, BGMovPhs kind, int value, const int moves[4][3]);
    void ML_EndGame(int side, int points);
    void ML_EndMatch(int side, int points);
    void ML_AddPlayers(const char* own, const char* opp) { matchLog.addPlayers(own, opp); }
    void ML_incPointers() { matchLog.incPointers(); }
    void ML_destroy() { matchLog.destroy(); }
    QString ML_InterpretMove(int record, int block) const;
    // KIB_MLVALS and one KIB_BGSTORE per block, to one user or (toUser 0) the table.
    void ML_SendAllMat(int toUser);

    // ---- Match files and exports (QVLGameFiles.cpp) ----
    // The match's base name in the match folder (which 0 or 1: the same folder).
    QString GetFilePath(int which);
    // Loads the autosave into the log and removes it; false when it is missing or damaged.
    bool ML_ReadFile();
    // The text export at the end of a match; the flow calls it with 1 when "OPTIONML" is on.
    void ML_SaveMatFile(int mode);
    // The autosave is removed: end of match, a cancelled stored match, MSG_REMOVESAVEDFILE.
    void DeleteMLXFile();
    void DeleteMATFile();
    // The "/create" test conversion of createName inside the match folder.
    void ML_CONVERTBINARY(int mode);
    // The table-chat commands act only on the own user's lines.
    bool NewChatFrom(int userId, char* text) override;
    void SaveGNUBG(bool ownTurnNow);
    static QByteArrayList ParseToArray(const QByteArray& text, char separator);
    static QString GetMyDocumentsPath(bool addSeparator);
    char createName[256] = {};
    char gnubgEvalText[512] = {};

    // ---- Board drawing: the frame (BGDrawFrame.cpp) ----
    // The steps of a redraw are virtual so that a test can see their order.
    void MainDraw();
    void MainDraw2();
    void MainDraw2_Flat();
    void DrawMessageOverlays();
    virtual void DrawBG();
    virtual void DrawBG_Flat();
    void DrawSizePic(QPixmap picture, int x, int y);
    void DrawSizePic2(QPixmap picture, int x, int y, int w, int h);
    void DrawSizeString(QString text, int x, int y, int w);
    void DrawSizeStringCentered(QString text, int x, int y, int w);
    void DrawSizeRectangle(int x, int y, int w, int h);
    void DrawSizeOval(int x, int y, int w, int h);
    void FillSizeRectangle(int x, int y, int w, int h);
    void FillSizeOval(int x, int y, int w, int h);
    void HighlightPic(QPixmap& picture);
    static char* ToString(int n);
    void UpdatePlates();
    void DrawPlates();
    void DrawPlates_Flat();
    void InitializeGameGeography();
    // ---- Points and checkers (BGDrawPieces.cpp) ----
    virtual void DrawAllPieces();
    virtual void DrawAllPieces_Flat();
    void DrawOnePoint(int n);
    void DrawOnePoint_Flat(int n);
    // ---- Dice and cube (BGDrawDice.cpp) ----
    virtual void DrawDice();
    virtual void DrawDice_Flat();
    virtual void DrawCube();
    virtual void DrawCube_Flat();
    // ---- Panels and boxes beside the redraw's steps (BGDrawPanels.cpp, BGDrawStartPanel.cpp,
    // BGDrawMessages.cpp) ----
    void DrawButtons();
    void DrawButtons_Flat();
    // Roll is drawn, and clickable, only where a click on it rolls.
    bool rollShown() const;
    void AskNumVal2();
    void PromptUser(QString first, QString second);
    void DisplayMsg(const char* first, const char* second, const char* third);
    void DisplayMsg2(const char* first, const char* second);
    // ---- Side panels, clock strip, pause panels, match-start panel, board messages ----
    virtual void DrawPanels();
    virtual void DrawPanels_Flat();
    virtual void DrawTimer();
    virtual void DrawFlatTimer();
    virtual void DrawPausePanels();
    virtual void DrawOpeningOptions();
    virtual void DrawMessages();
    virtual void CenterBox(QString text);
    virtual void MsgBox4(QString first, QString second);
    virtual void CenterBox2(QString line1, QString line2);
    virtual void DrawPauseTimer();
    virtual void DrawPauseWaitForOpp();
    virtual void DrawPauseOppWaitingForYou();
    bool MsgBox3(const QString& informative, const QString& main);

    // ---- Score reports (QVLGameFiles.cpp) ----
    void ReportCurrentScore();

    // ---- The rules' host, messages and flow ----
    unsigned int Rand(unsigned int n) override;
    void SRand(unsigned int seed) override;
    qint64 currentTime() override;
    void StartTimer(int id, int ms) override;
    void SoundStart(int number) override;
    void CallDatabase(const QString& query, short v) override;
    void GetNewRandomNumbers(unsigned short count, unsigned long tag) override;
    bool MsgBox(const QString& informative, const QString& text, int type) override;
    void Do_SendGameMsg(int code, int value) override;
    void BotGameMsg(int code, int value) override;
    void Do_Receive_Player(int fromUser, int code, int value) override;
    void Redraw() override;
    void EndMove() override;
    void DoEndGame_Loser(int points) override;
    void DoEndMatch_Loser(int points) override;
    void DoEndGame_Winner(int points);
    void DoEndMatch_Winner(int points, short reason);
    void ML_addMove(int side, int kind, int value) override;
    void ML_WriteFile() override;
    void Do_RatedMatchStart() override;
    void Do_RatedMatchSave(bool force) override;
    void SetStateOwnerToSelf() override;
    void SetOwnMoveTimer() override { matchClock.SetOwnMoveTimer(); }
    void SetOpponentMoveTimer() override { matchClock.SetOpponentMoveTimer(); }

    // ---- Player input (QVLGameInput.cpp) ----
    void Do_MouseDown(int x, int y, int button) { MouseDown(x, y, button); }
    void Do_MouseDown_Player(int x, int y, int button);
    void Do_MouseDown_Kibbitzer(int x, int y, int button);
    void Do_MouseOver(int id);
    // A board position to a place, 1..24 or 25 (the bar), -1 for none.
    int OnBoardClick(int x, int y) const;
    int OnBoardClick_Flat(int x, int y) const;
    // The match-start panel's click areas (QVLGameStartPanel.cpp).
    void Do_MouseDown_MatchStart(int x, int y);
    int hoverSpot = 0;

    // ---- Timers and the end of the own move (QVLGameTimers.cpp) ----
    enum : int {
        TimerNewGame = 103,
        TimerReceivedBox = 104,
        TimerOwnDoubleBox = 105,
        TimerRestoreQuestion = 109,
        TimerBotReplayEnd = 119,
        TimerBotReplay = 120,
        TimerOppMoveLater = 121,
    };
    void NewGameTick();
    void RestoreQuestion();
    // The stored-match key: the two player ids in ascending order and, at multi-table rooms, the
    // table id. Returns the count.
    int storedMatchKey(int key[3]) const;
    // The match is over, or none runs: nothing of it is stored any more.
    bool matchDecided() const;
    // Drops the site's stored copy of this pair's match.
    void cancelStoredMatch();
    void restoreDirect(const char* block);
    void restoreExchanged(const char* block);
    void rebuildAfterRestore();
    bool storedBetweenGames() const;
    void nextGameAfterRestore();
    void takeOverOpponentBlock(const char* block);
    void tick(bool own);

    // ---- The other side's turn as this side applies it (QVLGameDice.cpp) ----
    void ReceiveDice(int fromUser, int value);
    void ReceiveMove(int value);
    void ReceiveUndo(int value);
    void ReceiveEndMove();

    // ---- End of game and match (QVLGameEnd.cpp) ----
    // The own last checker is off: the points of the game go to the own score and the game or the
    // match ends.
    void WinByBearOff();

    // ---- Cube, resigns, time-outs, pauses and the clock in play ----
    // (QVLGameCube.cpp, QVLGameResign.cpp, QVLGamePause.cpp)
    void DoACube();
    // Why a double by a side (0 own, 1 the other side or the bot) is not allowed now, DoubleAllowed
    // when it is: the test the own double and the bot's double both pass.
    enum DoubleBar { DoubleAllowed, DoubleCubeAtMost, DoubleNoHit, DoubleCrawford, DoubleDeadCube };
    DoubleBar doubleBar(int side) const;
    void SendResign();
    void ResignMatch(int points);
    // The resign question: 1, 2 or 3 for that many times the cube, 0 for Cancel.
    virtual int ResignQuestion(int cube);
    // The cube, resign, answer-box, pause-request and Ready areas of the player's board, x and y
    // in board units; the rest of the click handler calls it. True when the click acted.
    bool Do_MouseDown_Offers(int x, int y);
    // The answers of the answer boxes.
    void AnswerDouble(bool take);
    void AnswerResign(bool accept);
    void AnswerTimeout(bool takeWin);
    void RequestPause();
    void PauseReady();
    // The ticks of the clock timers 107 and 110, the clock time-out and the pause counters.
    void OwnClockTick();
    void OppClockTick();
    void ClockTimeOut();
    void PauseTick(int id);
    // The clock strip's three texts (other side's reserve, the acting side's move time, own
    // reserve); false when no side's clock runs.
    bool ClockStripTexts(QString* oppReserve, QString* moveTime, QString* ownReserve) const;
    // The receiver's codes for the cube, resigns, time-outs, pauses and the clock; false for
    // codes it does not handle.
    bool ReceiveCubeMessage(int fromUser, int low, int value, char* data, int len);
    bool oppNoHitLoss = false;
    // The match's result box stays on the board while the match is over; where this side opens
    // the next match, the start panel follows the next click on the board.
    QStringList matchResultLines;
    bool startPanelOnClick = false;
    void showMatchResult(const QString& first, const QString& second);

    // A test table carries this game's messages, timers, random numbers and boxes (null: the host).
    void setTableLink(BGTableLink* link) { tableLink = link; }
    BGTableLink* link() const { return tableLink; }
    // The lobby's type from the test table's link when set, else from the lobby connection.
    unsigned int lobbyType() const;
    void AddChatLine(const QString& name, const QString& text);
    void AddMatchOptionsLine();

    // ---- Members ----
    QVLSettings* gameSettings = nullptr;
    double drawScale = 1.0;

    // Pictures (Part of the board set; missing resources stay empty).
    QPixmap matchStartPics[10];
    QPixmap boardButtonPics[8];
    QPixmap msgBoxIcon;
    QPixmap panelIconPics[3];
    QPixmap diePics[4][3][14];
    QPixmap cubePics[3];
    QPixmap cubeValuePics[6][3];
    QPixmap cubeValueSmallPics[6][3];
    QPixmap checkerPicsA[6];
    QPixmap checkerPicsB[12];
    QPixmap checkerPicsC[6];
    QPixmap boardPics[3];
    QPixmap flatDiePics[2][7];
    QPixmap flatCubePic;
    QPixmap flatCubeValuePics[6][3];
    QPixmap flatCubeValueSmallPics[6][3];
    QPixmap flatCheckerPics[8];
    QPixmap flatCheckerSidePics[8];
    QPixmap flatBoardPics[3];
    QPixmap actionButtonPics[6];
    QPixmap startPanelPics[4];
    QPixmap pointPics[3][26];
    QPixmap flatPointPics[3][26];
    QPixmap playerIcons[3];
    // The checker pictures of the running DrawAllPieces, by side.
    QPixmap myStonePic, myStoneTopPic, myStoneTrayPic;
    QPixmap oppStonePic, oppStoneTopPic, oppStoneTrayPic;

    // Persistent game options.
    bool showHints = false;
    bool matchLogOn = false;
    bool autoRoll = false;
    int stone1 = 0;
    int stone2 = 1;
    int boardColour = 0;
    int flatBoardColour = 0;
    bool flatBoard = false;
    int flatStone1 = 0;
    int flatStone2 = 0;
    bool saveMatchFiles = false;
    bool pipsOff = false;
    QString matchFolder;
    QString matchFolderSlash;
    bool resignDialogOpen = false;

    // Identities.
    char* ownNick = nullptr;
    char* playerNames[256] = {};
    int seatedCount = 0;
    int seatedCount2 = 0;
    QString lobbyName;
    bool getBoardCommandOn = false;
    bool restoredMatch = false;

    BGClock matchClock;
    BGMatchRecords matchLog;
    BGDebugLog debugLog;
    _SendMsg loadedDump;
    BGMatchSave matchSave;

private:
    // Board units to canvas pixels, truncated toward zero.
    int scaled(double v) const { return int(v * drawScale); }
    void loadPictures();
    QByteArray nickData() const;
    // The game size for the board style, with the clock row while the clock runs.
    void sizeForBoard();
    // The match-start panel for seat 1: log names, phase, default length, the opening die.
    void openMatchStartPanel(const char* oppName);
    void prepareOpeningDie();
    // Changes one bit of ownButtons and announces the new set when seated.
    void setButtonBit(int bit, bool on);
    // Stops the own and the other side's tick: once for the move timer, once more for the clock.
    void stopTurnTicks();
    // Timer 107 for the own move: the clock's second or the move period; clockReset restarts the
    // clock's own move time.
    void startOwnMoveTick(bool clockReset);
    void resultBox(const QString& text);
    // Both boards to the starting position, dice, moves and cube cleared.
    void resetForNextGame();
    void deleteAutosave();
    // The match-start panel again for seat 1 (and against the bot) after a match.
    void matchStartAgain();
    void toggleOption(bool& member, const char* onLine, const char* offLine);
    void switchStyle(bool flat);
    // Runs the move clock of the side whose turn the phases show.
    void restartMoveClock();
    void watcherRedraw();
    // The watcher's side of the game: a centre box, the points of a game to one side, a handed-over
    // position, an option toggled with its notification box.
    void watcherBox(const QString& text);
    void watcherGameEnd(bool watchedWins, int points);
    void watcherGameState(int value, const char* data, int len);
    void watcherToggle(bool& member, const char* onText, const char* offText);
    void leaveTable();
    void setName(int position, const char* nick);
    void takeGameState(const char* data, int len);
    // The buttons of a fresh match, each change announced: set 0x08, 0x80, clear 0x40, 0x20, set 0x10.
    void startButtons();
    void startMatchFrom(int fromUser, int value);
    // The range check's rule for a side in play, on this match's length and scores.
    bool playFits(const char* where) const;
    void sendRaw(int code, int value, const char* data, int len);
    void sendRaw2(int toUser, int code, int value, const char* data, int len);
    void logSend(int code, int addressee, int value, const char* data, int len);
    void saveForDump();
    void note(const char* what, int a, int b);

    // The other side's tick after an answer: 110 runs, 107 stops.
    void resumeOppTurnTimer();
    // The own tick: 107 runs (with the clock's move time reset when asked), 110 stops.
    void startOwnMoveTimer(bool resetClock);
    void stopBothTicks();
    // Clears one bit of ownButtons and announces the new set.
    void clearButton(int bit);
    void setButton(int bit);
    // A game won or lost by points that the caller has already added to the winner's score.
    void endGameWon(int points, short reason);
    void endGameLost(int points);
    void returnOppPhaseOfOwnOffer();

    // The bot: a GET through the table link or the host, its action applied here and sent to the
    // table with the bot flag, a cube or resignation answer, the die slot of a move part, and the
    // error path of an answer that cannot be used.
    int botGetUrl(const QString& url, char* buffer, int len);
    void actForBot(int sender, int code, int value);
    int botCubeStep(const BGBotAnswer& answer);
    static int botDieSlot(const int* dice, int from, int to);
    void botAnswerRefused(const char* what);

    BGTableLink* tableLink = nullptr;
};

// Installs QVLGame as the game that CreateNewGame makes.
void installBackgammonGame();
