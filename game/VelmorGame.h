#pragma once

#include "VelmorRect.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QMediaPlayer;
class QRandomGenerator64;
class QVLTimer;
class VelmorHost;
class QVL_LobbyComm;

// The game interface. The lobby drives a game only through the virtual operations below; the
// game asks its host for everything else through the non-virtual services, each of which works
// on the game's own table and reaches the lobby through the image provider's host link.
class VelmorGame : public QObject
{
    Q_OBJECT

public:
    VelmorGame() = default;
    ~VelmorGame() override;

    // ---- Virtual operations, in the order the lobby knows them ----
    virtual void updateGameOptions(int* values);
    virtual void updateResignOptions(int* values);
    virtual void invokeGameOptions();
    virtual void InitializeGame(int userId, char* nick, int seat, int players, int table);
    virtual void UserEnter(int userId, char* nick, int seat);
    virtual void UserReconnect(int userId, char* nick, int seat);
    virtual void UserExit(int userId, char* nick, int seat);
    virtual void MouseDown(int x, int y, int button);
    virtual void MouseUp(int x, int y, int button);
    virtual void MouseDrag(int x, int y);
    virtual void HotSpot(int id);
    virtual bool NewChat(char* text);
    // A table-chat line with its sender's user id; a game that needs the sender overrides this.
    virtual bool NewChatFrom(int userId, char* text)
    {
        Q_UNUSED(userId);
        return NewChat(text);
    }
    virtual void GetGameMsg(int fromUser, int code, int value, char* data, int len);
    virtual void GameStarted();
    virtual void OnTimerFired(unsigned int id);
    virtual void OnResize(int width, int height);
    virtual void EndGame();
    virtual void OnOptionsChanged(int table, int a, int b);
    virtual void OnMatchRestore(int count, int* ids, int a, int b, int len, char* data);
    virtual void OnMatchQuery(int a, int count, int* values);
    virtual void OnInvokeDebugger();
    virtual void OnPlayerMovedAtTable(int userId, char* nick, int a, int otherUserId, char* otherNick, int b);
    virtual void OnNewRandomNumbers(int userId, unsigned short count, const uint32_t* numbers, uint32_t tag);
    virtual void OnDatabaseCalled(char* query, int a, int count, char** results);
    virtual int OnSetFileTransferPath();
    virtual int OnGetDescription(char* text);
    virtual void OnFreeMemory(void* p);
    virtual int OnGetLocalFilename(char* a, char* b, int64_t size, int c);
    virtual void OnGetDirectory(char* a, int b, char* c, char* d, int64_t size);
    virtual void OnFileTransferComplete(int a, int b, int c, char* d, char* e, char* f, int64_t size);

    // ---- Canvas set-up and drawing (the table's canvas in the image provider) ----
    // Virtual, with the hot-spot services, so that a test can log what a game draws.
    virtual void SetGameSize(int width, int height);
    void SetGameViewSize(int width, int height, bool flag);
    void SetTableScrollColor(int a, int b);
    virtual void SetForegroundColor(int colorref);
    virtual void SetBackgroundColor(int colorref);
    virtual void SetFont(QString family, int pixelSize, bool bold, bool italic, bool underline);
    virtual void SetPenSize(int width);
    virtual void UpdateScreen();

    virtual void DrawLine(int x1, int y1, int x2, int y2);
    virtual void DrawRectangle(int x, int y, int w, int h);
    virtual void FillRectangle(int x, int y, int w, int h);
    virtual void DrawOval(int x, int y, int w, int h);
    virtual void FillOval(int x, int y, int w, int h);
    virtual void DrawString(QString text, int x, int y, int w);
    virtual void DrawStringCentered(QString text, int x, int y, int w);
    virtual void DrawPic(QPixmap pic, int x, int y);
    virtual void DrawPic2(QPixmap pic, int x, int y, int w, int h);
    void ClearRectangle(int x, int y, int w, int h);
    void ClearScreen();

    // ---- Pictures ----
    static QPixmap LoadPic(int id, int colorref);
    QPixmap LoadURLPic(QString url, int colorref);
    static int LoadSound(int n);
    int PicWidth(QPixmap pic);
    int PicHeight(QPixmap pic);
    QPixmap GetPic(QPixmap pic, int x, int y, int w, int h);
    QPixmap CopyPic(QPixmap pic);
    QPixmap GetCanvas();
    QPixmap GetCanvasPic(int x, int y, int w, int h);
    void PutPic(QPixmap& dest, QPixmap src, int x, int y);
    void FreePic(QPixmap& pic);
    QPixmap mergePics(QPixmap a, QPixmap b, int x, int y);
    int GetPicPixelBuffSize(QPixmap pic);
    int GetPicPixels(QPixmap pic, uint32_t* buffer, int size);
    void SetPicPixels(QPixmap& pic, uint32_t* buffer, int count);

    // ---- Hot spots (the lobby runs the hit test, checkGameHotSpots below) ----
    virtual void DefineHotSpot(int id, int x, int y, int w, int h, int z);
    void RemoveHotSpot(int id);
    virtual void RemoveAllHotSpots();
    virtual int CheckHotSpot();

    // ---- Timers ----
    void StartTimer(unsigned int id, unsigned int ms);

    // ---- Game messages and table chat ----
    void SendGameMsg(int code, int value, char* data, int len);
    void SendGameMsg2(int toUser, int code, int value, char* data, int len);
    void SendChat(QString text);
    void AddChat(QString name, QString text, QString a, int b, bool c, bool d, bool e);

    // ---- Sounds ----
    void SoundStart(int n);
    void SystemSoundStart(int n);
    void SoundStop();
    void FreeSound(void* sound);
    int LoadURLSound(QString url);

    // ---- Message boxes and web ----
    // externMsgBox(a, b, type): a is the informative text, b the main text; true for Yes.
    bool MsgBox(QString a, QString b, int type);
    // GETs the URL, waiting at most the time limit (30 s), and copies the body up to its first NUL
    // byte as UTF-8 into buffer: at most len bytes, always NUL-terminated. Returns the length of
    // the whole text in characters (not the bytes copied); 0 on error or time-out.
    int GetURL(QString url, char* buffer, int len);

    // ---- Random numbers ----
    void SRand(unsigned int seed);
    unsigned int Rand(unsigned int n);
    void GetNewRandomNumbers(unsigned short count, unsigned long tag);

    // ---- Table options, seats, leaving ----
    void SetOptions(unsigned short a, unsigned short b);
    int GetOptions(int userId);
    void SetChair(int a, int b);
    void MovePlayerAtTable(int a, int b);
    void ExitGame();

    // ---- Server-stored matches, reports, database requests ----
    void MatchStart(int n, int* ids, short v);
    void MatchCancel(int n, int* ids);
    void MatchFinished(int n, int* ids, short* scores, short v);
    void MatchSave(int n, int* ids, short a, int len, char* data);
    void MatchRestore(int n, int* ids);
    void MatchQuery(int v);
    void MatchComplete(int n, int* ids, short* scores);
    void ReportScore(char* text);
    void ReportResult(char* text);
    void CallDatabase(QString query, short v);

    // ---- Player and lobby information ----
    static QString GetPlayerNick(int userId);
    static QPixmap GetPlayerIcon(int userId);
    static int GetPlayerRating(int userId, int* a, int* b, int* c, int* d, int* e, int* f);
    static int GetPlayerSortOrder(int userId);
    static int GetPlayerPermits(int userId);
    int getPlayerId(unsigned long userId);
    QString getLobbyName();
    char* GetMyIP();
    char* itoa(int value, char* buffer, int radix);
    static const char* GetQVLDocumentsFolder();

    // ---- Services that exist in the interface and do nothing ----
    void StartGame();
    int GetRegistry(char* key, char* value);
    int Shell(char* command, char* arguments);
    void* CreateScrollbox(int a, int b, char* c, char* d, char* e, int f, int g, int h, int i);
    int IsScrollbox(void* box);
    int AppendScrollbox(void* box, char* text);
    int ReplaceScrollbox(void* box, char* text);
    void CloseScrollbox(void* box);
    int AskTextVal(char* a, char* b, char* c, int d);
    int AskNumVal(char* a, char* b, int* c, int d, int e, int f);
    void* GetWindowHandle();
    VelmorGame* GamePtrFromWindowHandle(void* handle);
    void* GetHModuleHandle();
    void GetDirectory(int a, char* b);
    void SendFileTo(int a, char* b, int c);
    void GetFileFrom(int a, char* b, int c);
    void DeleteFileFrom(int a, char* b);
    static int SetResourceIndex(int index);

    // ---- Dialog bridges to the main page ----
    void showGameOptions(QString title, int* values, QString* labels);
    void showAlertMessage(QString title, QString message);
    void showCanastaResults(QString title1, QString body1, QString title2, QString body2, QString button);
    void setBotsAvailable(bool available);
    void setMinPlayersToStart(int players);
    void setupSpadesDialog(QStringList bidFormats, QStringList bidDescriptions, bool hideBidFormat, int bidFormatIndex,
                           bool hidePlayFormat, QStringList playFormats, QStringList playDescriptions,
                           QStringList winningScores, int winningScore, bool hideWinning, QStringList losingScores,
                           int losingScore, bool hideLosing, QStringList bagPenalties, int bagLimit, int bagPenalty,
                           bool hideBags, QStringList handLimits, int handLimit, bool hideMaxHands,
                           QStringList handIncrements, int handIncrement, bool allowNil, bool allowBlindNil,
                           bool disableBots, bool allowTram, bool hideTram, bool allowCutthroat, bool hideCutthroat);
    void setUpEuchreDialog(QStringList winningScores, int* indexes);
    void setupCanastaDialog(int* defaults);
    void setupGinRummyDialog(bool teamPlay, bool fullOklahoma, bool ginAdvertise, QStringList points,
                             QStringList undercuts, QStringList endGame, QStringList endHand, QStringList deadwood,
                             QList<int> indexes);
    void setupPinochleDialog(QStringList winScores, QStringList handLimits, int a, bool b, int c, bool d, bool e,
                             bool f, bool g, bool h);
    void setupPinochleBidDialog(QString message, QStringList bidOptions, bool isBidPass, int bidMinimum,
                                int maxPlayerBid);
    void setupPinochlePickTrumpDialog(QList<int> values);
    void setupPinochleStallDlg();
    void closeGinRummyDialog();
    void closeSpadesDialog();
    void closePinochleDialog();
    void closePinochleBiddingDialog();
    void closePachisiDialog();
    void closeCanastaDialog();
    void setupTruthorDareDialog();
    void setupTwistedMirrorsDialog();
    void showSpadesHandHistory(QString team1, QString team2, int count, QHash<int, QStringList> rows);

    // ---- Life cycle helpers of the host ----
    // True while a service of this game waits in a nested event loop (a modal box, a web request).
    bool isWaiting() const { return waitDepth > 0; }

public slots:
    void timerHasFired(int TimerId);

public:
    // ---- Members ----
    QHash<int, VelmorRect> hotSpots;    // hot-spot id to rectangle
    QHash<int, int> hotSpotOrder;       // order key z*1000+id to hot-spot id
    QHash<int, QVLTimer*> timers;       // timer id to the game's timer for that id
    QPointer<QMediaPlayer> mediaPlayer; // the player of the last sound started
    int currentHotSpot = 0;             // last hit, 0 none, -1 after RemoveAllHotSpots
    int gameWidth = 0;
    int gameHeight = 0;
    int tableNumber = 0;                           // 1 upwards; 0 = detached
    QRandomGenerator64* randomGenerator = nullptr; // null until SRand or the first Rand

private:
    friend class VelmorWaitScope;
    friend void deleteGame(VelmorGame* game);
    int waitDepth = 0;           // nested waits of this game's own services on the stack
    bool deleteWhenIdle = false; // deleteGame came while a wait was on the stack
};

// Marks a game as waiting in a nested event loop for the life of the scope. A game released
// meanwhile (deleteGame) is deleted once the last wait has returned and control is back in the
// event loop, never under the game's own feet.
class VelmorWaitScope
{
public:
    explicit VelmorWaitScope(VelmorGame* game);
    ~VelmorWaitScope();
    VelmorWaitScope(const VelmorWaitScope&) = delete;
    VelmorWaitScope& operator=(const VelmorWaitScope&) = delete;

private:
    QPointer<VelmorGame> game;
};

// ---- The table registry and the page index ----
extern QHash<int, VelmorGame*> qvlGame;  // table number to the game at that table
extern QHash<int, int> LookupTableIndex; // table number to the index of its game page

// Deletes a game that is out of the registry: at once when none of its services waits in a
// nested loop, else once the last wait has returned.
void deleteGame(VelmorGame* game);
// Takes the game at the table out of the registry and deletes it as deleteGame does.
void forgetGame(int table);
// Takes every game out of the registry (the session stopped) and deletes each as deleteGame does.
void forgetAllGames();

// The lobby's hit test over the game's hot spots: every rectangle holding the point becomes the
// current hot spot and is passed to HotSpot, in ascending order key; HotSpot(0) when none holds it.
void checkGameHotSpots(VelmorGame* game, int x, int y);

// ---- Factories and global functions ----
using VelmorGameFactory = std::function<VelmorGame*(char* gameParm)>;
// Makes the game of this program (the backgammon game once its module has installed the factory;
// null when none is installed).
VelmorGame* CreateNewGame(char* gameParm);
// Installs the factory behind CreateNewGame; returns the one it replaces.
VelmorGameFactory setGameFactory(VelmorGameFactory factory);
int NewLobby(QString a, QString b);
int CreateNewLobby(QString a, QString b);
unsigned int GetLobbyType();
QString getOSType();
int ConvertBinary2Decimal(int n);

// The time limit of GetURL in milliseconds (30 s unless a test sets another).
void setGetUrlTimeLimit(int ms);
int getUrlTimeLimit();

// The link to the lobby window that the image provider keeps (null when none is registered).
VelmorHost* velmorHost();
