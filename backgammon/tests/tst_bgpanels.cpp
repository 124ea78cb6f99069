// The board's panels against a recording game: side panels and buttons with their hot spots in
// both styles, the clock strip, the pause panels and counters, the match-start panel, the board
// messages and boxes, clicks through the host's hit test, and timed boxes ended by their timer.
#include "support/BGTestHome.h"
#include "support/BGDrawRecorder.h"
#include "support/BGFakeTable.h"

#include "BGHotSpots.h"
#include "BGTableOptions.h"
#include "QVLMobileLobby.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

namespace
{

using Lines = QStringList;


// Both prefixes are needed: the bracket keeps "DrawString(" from matching the centred calls as
// well.
const QStringList kText = {QStringLiteral("DrawString("), QStringLiteral("DrawStringCentered(")};

// Returns a new[] copy with its terminator, which the receiver must release with delete[]. The
// text must not be null, as strlen reads it at once; setNames checks for that before calling.
char* copyText(const char* text)
{
    char* out = new char[std::strlen(text) + 1];
    std::memcpy(out, text, std::strlen(text) + 1);
    return out;
}

// Replaces both nicks. The old ones go through delete[], which accepts null, and the new ones come
// from copyText, so allocation and release match. A null argument leaves that seat without a nick,
// which is how the side panel rows make an absent player.
void setNames(QVLGame& g, const char* own, const char* opp)
{
    delete[] g.playerNames[0];
    delete[] g.playerNames[1];
    g.playerNames[0] = own ? copyText(own) : nullptr;
    g.playerNames[1] = opp ? copyText(opp) : nullptr;
}

// True when every line of `wanted` appears in `lines`, in that order.
bool inOrder(const Lines& lines, const Lines& wanted, QString* missing)
{
    // The place where the next search starts. Other calls may lie between two wanted lines, so
    // this checks order and presence but not that nothing else was drawn. An empty list is found
    // at once, and `missing` is written only on failure.
    int at = 0;
    for (const QString& w : wanted) {
        at = lines.indexOf(w, at);
        if (at < 0) {
            *missing = w;
            return false;
        }
        // Steps past the match; without it a line wanted twice would be satisfied by a single
        // call.
        ++at;
    }
    return true;
}

// The ids of the hot spots defined, in order.
QList<int> hotSpotIds(const BGDrawRecorder& g)
{
    QList<int> ids;
    // "DefineHotSpot(" is 14 characters long, so the id runs from position 14 to the first comma:
    // "DefineHotSpot(24,315,..." gives 24. The order is kept because a later spot lies over an
    // earlier one when both contain a click.
    for (const QString& line : g.callsStartingWith({QStringLiteral("DefineHotSpot(")}))
        ids << line.mid(14, line.indexOf(QLatin1Char(',')) - 14).toInt();
    return ids;
}

// A fresh recorder with the start position, names and a neutral table.
void startPosition(BGDrawRecorder& g, bool flat)
{
    // The style must be set before drawing, since the draw methods choose their coordinates by it.
    // Tests that need another seat, other names or other options overwrite them after this call.
    g.flatBoard = flat;
    g.ownSeat = 1;
    g.ownUserId = 11;
    g.SetNewBoard();
    setNames(g, "ann", "bob");
    g.hintsAllowed = true;
    // Drops what the set-up recorded, so the list begins with the first draw call of the test.
    g.calls.clear();
}

// A click as the game page delivers it: the lobby window's hit test over the game's hot spots
// at its table, before the mouse event itself.
void clickThroughLobby(BGDrawRecorder& g, int x, int y)
{
    QVLMobileLobby lobby;
    // The game is entered in the program-wide table list because checkHotSpot gets only a table
    // number and no pointer.
    qvlGame.insert(g.tableNumber, &g);
    lobby.checkHotSpot(x, y, g.tableNumber);
    // The caller's game lives on its stack, so the entry must go before this returns; left in
    // place it would point at a destroyed object in the next test.
    qvlGame.remove(g.tableNumber);
}

} // namespace

// Most tests put state straight into a BGDrawRecorder, clear its call list, run one draw method
// and compare the recorded calls as text. Coordinates, colours, fonts and call order are therefore
// part of what is pinned. Tests with a _data partner run once per row, and init() resets the
// program-wide flags in between. Clicks go through the lobby's hit test or straight to MouseDown,
// and the timed boxes run on the fake table's clock.
class TestBGPanels : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls a static initMain before it constructs the application object, so the test
    // home exists by the time Qt starts up. cleanupTestCase removes it after the last test.
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void init();
    void sidePanels_data();
    void sidePanels();
    void drawPanelsHandsOverToFlat();
    void resignMatrix_data();
    void resignMatrix();
    void rollOnlyWhereItRolls_data();
    void rollOnlyWhereItRolls();
    void sideToActMarked_data();
    void sideToActMarked();
    void watcherKeepsStyleAndOptionSpots_data();
    void watcherKeepsStyleAndOptionSpots();
    void optionBoxes_data();
    void optionBoxes();
    void settingsBlock_data();
    void settingsBlock();
    void clockStrip_data();
    void clockStrip();
    void pausePanels_data();
    void pausePanels();
    void pauseCounters_data();
    void pauseCounters();
    void startPanel_data();
    void startPanel();
    void startPanelPresetsFromTheTable();
    void startPanelPlayChoice_data();
    void startPanelPlayChoice();
    void startPanelClicks_data();
    void startPanelClicks();
    void startPanelControlsApart_data();
    void startPanelControlsApart();
    void startPanelClickAreas_data();
    void startPanelClickAreas();
    void askNumVal2_data();
    void askNumVal2();
    void standingNotices_data();
    void standingNotices();
    void noticeBoxes_data();
    void noticeBoxes();
    void questionBox_data();
    void questionBox();
    void questionPlate_data();
    void questionPlate();
    void questionBoxClicks_data();
    void questionBoxClicks();
    void timedBoxEndsWithItsTimer_data();
    void timedBoxEndsWithItsTimer();
    void modalQuestion_data();
    void modalQuestion();
    void boxesWithoutCallers();
};

// Qt Test runs this before each data row as well as before each test function, so a row that
// switches on a room option cannot change the layout of the next one.
void TestBGPanels::init()
{
    // The program-wide table flags belong to the last game made; each test sets its own.
    matchClockAvailable = botPlayerOptionAvailable = randomTimerAvailable = false;
    defaultClockIndex = 0;
}

// ---- Side panels ----

void TestBGPanels::sidePanels_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("pipsOff");
    QTest::addColumn<bool>("ownNick");
    QTest::addColumn<bool>("oppNick");
    QTest::addColumn<int>("length");
    QTest::addColumn<Lines>("expected");

    // 167 is the pip count of the start position: 2 men on 24, 5 on 13, 3 on 8 and 5 on 6 make 48
    // + 65 + 24 + 30. Seat 1 is shown the length even while it is still 0.
    QTest::newRow("3D start: 167 pips each, seat 1 sees the match length")
        << false << 1 << false << true << true << 0
        << Lines{"DrawStringCentered(ann,579,435,116)",          "DrawStringCentered(Pips : 167,579,449,116)",
                 "DrawStringCentered(Score : 0,579,461,116)",    "DrawStringCentered(bob,77,435,116)",
                 "DrawStringCentered(Pips : 167,77,449,116)",    "DrawStringCentered(Score : 0,77,461,116)",
                 "DrawStringCentered(Match Length,312,447,151)", "DrawStringCentered(0,312,461,151)"};
    QTest::newRow("flat start")
        << true << 1 << false << true << true << 0
        << Lines{"DrawStringCentered(ann,662,418,116)",          "DrawStringCentered(Pips : 167,662,430,116)",
                 "DrawStringCentered(Score : 0,662,442,116)",    "DrawStringCentered(bob,662,43,116)",
                 "DrawStringCentered(Pips : 167,662,55,116)",    "DrawStringCentered(Score : 0,662,67,116)",
                 "DrawStringCentered(Match Length,662,229,116)", "DrawStringCentered(0,662,241,116)"};
    // Hiding the pips removes only that line. The score stays at y 461 and does not move up into
    // the gap.
    QTest::newRow("3D pips hidden") << false << 1 << true << true << true << 5
                                    << Lines{"DrawStringCentered(ann,579,435,116)",
                                             "DrawStringCentered(Score : 0,579,461,116)",
                                             "DrawStringCentered(bob,77,435,116)",
                                             "DrawStringCentered(Score : 0,77,461,116)",
                                             "DrawStringCentered(Match Length,312,447,151)",
                                             "DrawStringCentered(5,312,461,151)"};
    QTest::newRow("flat pips hidden") << true << 1 << true << true << true << 5
                                      << Lines{"DrawStringCentered(ann,662,418,116)",
                                               "DrawStringCentered(Score : 0,662,442,116)",
                                               "DrawStringCentered(bob,662,43,116)",
                                               "DrawStringCentered(Score : 0,662,67,116)",
                                               "DrawStringCentered(Match Length,662,229,116)",
                                               "DrawStringCentered(5,662,241,116)"};
    // Seat 2 with length 0 gets three lines saying that the opponent is setting the length, in
    // place of the heading and the number.
    QTest::newRow("3D seat 2, no length yet")
        << false << 2 << false << true << true << 0
        << Lines{"DrawStringCentered(ann,579,435,116)",         "DrawStringCentered(Pips : 167,579,449,116)",
                 "DrawStringCentered(Score : 0,579,461,116)",   "DrawStringCentered(bob,77,435,116)",
                 "DrawStringCentered(Pips : 167,77,449,116)",   "DrawStringCentered(Score : 0,77,461,116)",
                 "DrawStringCentered(Opponent,312,433,151)",    "DrawStringCentered(Setting,312,451,151)",
                 "DrawStringCentered(Match Length,312,463,151)"};
    QTest::newRow("flat seat 2, no length yet")
        << true << 2 << false << true << true << 0
        << Lines{"DrawStringCentered(ann,662,418,116)",         "DrawStringCentered(Pips : 167,662,430,116)",
                 "DrawStringCentered(Score : 0,662,442,116)",   "DrawStringCentered(bob,662,43,116)",
                 "DrawStringCentered(Pips : 167,662,55,116)",   "DrawStringCentered(Score : 0,662,67,116)",
                 "DrawStringCentered(Opponent,662,232,116)",    "DrawStringCentered(Setting,662,244,116)",
                 "DrawStringCentered(Match Length,662,254,116)"};
    // A negative seat is a watcher. Seat -1 is treated like seat 1 here, so the 0 is shown and not
    // the waiting text.
    QTest::newRow("3D watcher of seat 1 sees the length")
        << false << -1 << false << true << true << 0
        << Lines{"DrawStringCentered(ann,579,435,116)",          "DrawStringCentered(Pips : 167,579,449,116)",
                 "DrawStringCentered(Score : 0,579,461,116)",    "DrawStringCentered(bob,77,435,116)",
                 "DrawStringCentered(Pips : 167,77,449,116)",    "DrawStringCentered(Score : 0,77,461,116)",
                 "DrawStringCentered(Match Length,312,447,151)", "DrawStringCentered(0,312,461,151)"};
    // A null nick drops that side's name, pips and score together; the other side and the centre
    // column are drawn as usual.
    QTest::newRow("3D without an opponent")
        << false << 1 << false << true << false << 3
        << Lines{"DrawStringCentered(ann,579,435,116)", "DrawStringCentered(Pips : 167,579,449,116)",
                 "DrawStringCentered(Score : 0,579,461,116)", "DrawStringCentered(Match Length,312,447,151)",
                 "DrawStringCentered(3,312,461,151)"};
    QTest::newRow("flat without an own nick")
        << true << 1 << false << false << true << 3
        << Lines{"DrawStringCentered(bob,662,43,116)", "DrawStringCentered(Pips : 167,662,55,116)",
                 "DrawStringCentered(Score : 0,662,67,116)", "DrawStringCentered(Match Length,662,229,116)",
                 "DrawStringCentered(3,662,241,116)"};
}

void TestBGPanels::sidePanels()
{
    QFETCH(bool, flat);
    QFETCH(int, seat);
    QFETCH(bool, pipsOff);
    QFETCH(bool, ownNick);
    QFETCH(bool, oppNick);
    QFETCH(int, length);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    startPosition(g, flat);
    // Seat and names come after startPosition because it sets seat 1 and both nicks itself.
    g.ownSeat = seat;
    g.pipsOff = pipsOff;
    g.setrealmatchlength(length);
    setNames(g, ownNick ? "ann" : nullptr, oppNick ? "bob" : nullptr);
    g.DrawPanels();
    // Only the lines of the names column and the centre column; the option labels are elsewhere.
    Lines text;
    for (const QString& line : g.callsStartingWith({QStringLiteral("DrawStringCentered(")}))
        text << line;
    // An exact comparison, so an extra line, such as pips that should be hidden, fails as surely
    // as an absent one.
    QCOMPARE(text, expected);
}

// With flatBoard set, DrawPanels must do nothing but pass on to DrawPanels_Flat. The first game
// records two step lines, the second one only, so after skipping 2 and 1 lines the remaining calls
// have to be identical.
void TestBGPanels::drawPanelsHandsOverToFlat()
{
    BGDrawRecorder a;
    startPosition(a, true);
    a.DrawPanels();
    BGDrawRecorder b;
    startPosition(b, true);
    b.DrawPanels_Flat();
    QCOMPARE(a.calls.mid(2), b.calls.mid(1));
    QCOMPARE(a.calls.first(), QStringLiteral("step DrawPanels"));
    QCOMPARE(a.calls.at(1), QStringLiteral("step DrawPanels_Flat"));
}

// `drawn` and `spot` are separate columns because the picture can be shown without being
// clickable, as for a watcher or in phase 11. The reverse, a hot spot without its picture, is
// expected in no row.
void TestBGPanels::resignMatrix_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("rbd");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("spot");

    // 3D: "RBD" restricts Resign to the phase before the roll; clocks do not matter.
    QTest::newRow("3D plain, moving") << false << 0 << false << false << 6 << 1 << true << true;
    // With the restriction on, phase 6 hides both picture and hot spot in 3D, while the next row
    // shows both in phase 3.
    QTest::newRow("3D RBD, moving") << false << 1 << false << false << 6 << 1 << false << false;
    QTest::newRow("3D RBD, before the roll") << false << 1 << false << false << 3 << 1 << true << true;
    QTest::newRow("3D clock, moving") << false << 0 << true << true << 6 << 1 << true << true;
    QTest::newRow("3D locked bear-off: drawn, not clickable")
        << false << 0 << false << false << 11 << 1 << true << false;
    QTest::newRow("3D watcher: drawn, not clickable") << false << 0 << false << false << 6 << -2 << true << false;
    // Flat: the match clock or the move timer restricts it instead; "RBD" does not matter.
    QTest::newRow("flat plain, moving") << true << 0 << false << false << 6 << 1 << true << true;
    QTest::newRow("flat RBD, moving") << true << 1 << false << false << 6 << 1 << true << true;
    // In the flat style either the match clock or the move timer is enough to hide Resign while
    // moving; the next row has the timer alone.
    QTest::newRow("flat clock, moving") << true << 0 << true << false << 6 << 1 << false << false;
    QTest::newRow("flat timer, moving") << true << 0 << false << true << 6 << 1 << false << false;
    QTest::newRow("flat clock, before the roll") << true << 1 << true << false << 3 << 1 << true << true;
    QTest::newRow("flat locked") << true << 0 << false << false << 11 << 2 << true << false;
}

void TestBGPanels::resignMatrix()
{
    QFETCH(bool, flat);
    QFETCH(int, rbd);
    QFETCH(bool, clock);
    QFETCH(bool, timer);
    QFETCH(int, phase);
    QFETCH(int, seat);
    QFETCH(bool, drawn);
    QFETCH(bool, spot);
    BGDrawRecorder g;
    startPosition(g, flat);
    // Bit 0x40 offers the Resign button. It is set for every row, so the differences between rows
    // come from the style, the options, the phase and the seat.
    g.ownButtons = 0x40;
    g.resignBeforeRollOnly = rbd;
    g.matchClockOn = clock;
    g.moveTimerOn = timer;
    g.ownPhase = phase;
    g.ownSeat = seat;
    flat ? g.DrawButtons_Flat() : g.DrawButtons();
    // Picture and hot spot share one rectangle, so a single string serves both checks. The hot
    // spot adds its id 4 before and after it.
    const QString at = flat ? QStringLiteral("646,271,68,32") : QStringLiteral("224,411,68,32");
    QCOMPARE(g.calls.contains(QStringLiteral("DrawPic2(3571,%1)").arg(at)), drawn);
    QCOMPARE(g.calls.contains(QStringLiteral("DefineHotSpot(4,%1,4)").arg(at)), spot);
}

// The Roll button needs two things at once: bit 0x08 in the button bits, and a phase in which this
// side rolls, which is the opening roll or the turn before the roll. Five rows keep the bit set in
// other phases and expect no button.
void TestBGPanels::rollOnlyWhereItRolls_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("shown");
    for (bool flat : {false, true}) {
        const char* style = flat ? "flat" : "3D";
        // The phase is cast to int because the column is declared as int, and Qt Test requires the
        // streamed type to match the column.
        QTest::addRow("%s opening roll", style) << flat << 0x08 << int(PhaseOpeningRoll) << true;
        QTest::addRow("%s before the roll", style) << flat << 0x08 << int(PhaseBeforeRoll) << true;
        // 0x40 offers a different button, so here the phase is right and only the Roll bit is
        // absent.
        QTest::addRow("%s before the roll, bit clear", style) << flat << 0x40 << int(PhaseBeforeRoll) << false;
        QTest::addRow("%s other side sets the length", style) << flat << 0x08 << int(PhaseIdle) << false;
        QTest::addRow("%s own double waits", style) << flat << 0x08 << int(PhaseAwaitDoubleAnswer) << false;
        QTest::addRow("%s moving", style) << flat << 0x08 << int(PhaseMoving) << false;
        QTest::addRow("%s opening rolled", style) << flat << 0x08 << int(PhaseOpeningRolled) << false;
        QTest::addRow("%s match start", style) << flat << 0x08 << int(PhaseMatchStart) << false;
    }
}

void TestBGPanels::rollOnlyWhereItRolls()
{
    QFETCH(bool, flat);
    QFETCH(int, bits);
    QFETCH(int, phase);
    QFETCH(bool, shown);
    BGDrawRecorder g;
    startPosition(g, flat);
    g.ownButtons = bits;
    g.ownPhase = phase;
    g.MainDraw();
    const QString at = flat ? QStringLiteral("271,221,68,32") : QStringLiteral("334,163,68,32");
    // The picture is looked up through the game's own button table, so the test does not depend on
    // the picture's number.
    const QString rollPic = g.pictureName(g.actionButtonPics[2]);
    QCOMPARE(g.calls.contains(QStringLiteral("DrawPic2(%1,%2)").arg(rollPic, at)), shown);
    QCOMPARE(g.calls.contains(QStringLiteral("DefineHotSpot(14,%1,14)").arg(at)), shown);
    // Drawing must not change the button bits: the button is held back by the phase, and the bit
    // has to survive for a later redraw in which it applies.
    QCOMPARE(g.ownButtons, bits);
}

void TestBGPanels::sideToActMarked_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("ownPhase");
    QTest::addColumn<int>("oppPhase");
    QTest::addColumn<bool>("ownMarked");
    QTest::addColumn<bool>("oppMarked");
    // Two styles, three seats and nine pairs of phases make 54 rows. The expected marks depend
    // only on the phases, so a watcher must see the same marks as the players.
    for (bool flat : {false, true}) {
        for (int seat : {1, 2, -1}) {
            const QByteArray who = QByteArray(flat ? "flat " : "3D ") +
                                   (seat < 0 ? "watcher" : seat == 1 ? "seat 1" : "seat 2");
            auto row = [&](const char* name, int own, int opp, bool ownMarked, bool oppMarked) {
                QTest::addRow("%s, %s", who.constData(), name) << flat << seat << own << opp << ownMarked << oppMarked;
            };
            // In the opening roll both sides may still have to roll, and then both are marked.
            // Once the own die is thrown, only the opponent remains marked.
            row("opening roll, both to roll", PhaseOpeningRoll, PhaseOpeningRoll, true, true);
            row("opening roll, own rolled", PhaseOpeningRolled, PhaseOpeningRoll, false, true);
            row("own roll", PhaseBeforeRoll, PhaseOpponentTurn, true, false);
            row("own move", PhaseMoving, PhaseOpponentTurn, true, false);
            row("opponent's roll", PhaseOpponentTurn, PhaseBeforeRoll, false, true);
            row("opponent moves", PhaseOpponentTurn, PhaseMoving, false, true);
            // While a double waits for its answer neither side is marked, although the opponent is
            // the one who has to answer.
            row("own double waits", PhaseAwaitDoubleAnswer, PhaseAnswerDouble, false, false);
            row("match over", PhaseMatchOver, PhaseMatchOver, false, false);
            row("idle", PhaseIdle, PhaseIdle, false, false);
        }
    }
}

// The colour in force at each line of one side: its nick, pips and score.
void TestBGPanels::sideToActMarked()
{
    QFETCH(bool, flat);
    QFETCH(int, seat);
    QFETCH(int, ownPhase);
    QFETCH(int, oppPhase);
    QFETCH(bool, ownMarked);
    QFETCH(bool, oppMarked);
    BGDrawRecorder g;
    startPosition(g, flat);
    g.ownSeat = seat;
    g.ownPhase = ownPhase;
    g.oppPhase = oppPhase;
    // The scores are 2 and 1, so each side's score line has its own text and a swapped score would
    // not be found under its key.
    g.setrealscore(0, 2);
    g.setrealscore(1, 1);
    g.setrealmatchlength(5);
    g.MainDraw();
    // Maps a text call, cut off after its y, to the colour in force when it was drawn. If the same
    // text is drawn twice at the same place, the later colour replaces the earlier, just as it
    // would on screen.
    QHash<QString, QString> colourAt;
    QString colour;
    for (const QString& line : g.calls) {
        if (line.startsWith(QLatin1String("SetForegroundColor(")))
            colour = line;
        else if (line.startsWith(QLatin1String("DrawStringCentered(")))
            colourAt.insert(line.section(QLatin1Char(','), 0, 2), colour);
    }
    // The lowest byte of these colours is red: 0xffe4e4 reaches the canvas as red E4, green E4,
    // blue FF in timedBoxEndsWithItsTimer. So 0x00ffff is yellow.
    const QString marked = QStringLiteral("SetForegroundColor(0x00ffff)");
    const QString plain = QStringLiteral("SetForegroundColor(0xffffff)");
    const int ownX = flat ? 662 : 579, oppX = flat ? 662 : 77;
    const int ownY = flat ? 418 : 435, oppY = flat ? 43 : 435;
    // Distances from the nick down to pips and score: in 3D 435 + 14 = 449 and 435 + 26 = 461, in
    // flat 418 + 12 = 430 and 418 + 24 = 442.
    const int pipsStep = flat ? 12 : 14, scoreStep = flat ? 24 : 26;
    // Builds the three keys of one side in the cut-off form used above, without the width and the
    // closing bracket.
    auto side = [&](const char* nick, int score, int x, int y) {
        return QStringList{QStringLiteral("DrawStringCentered(%1,%2,%3").arg(QLatin1String(nick)).arg(x).arg(y),
                           QStringLiteral("DrawStringCentered(Pips : 167,%1,%2").arg(x).arg(y + pipsStep),
                           QStringLiteral("DrawStringCentered(Score : %1,%2,%3").arg(score).arg(x).arg(y + scoreStep)};
    };
    // A text that was never drawn yields "missing" plus its key, so the failure message names the
    // line instead of showing an empty colour.
    for (const QString& key : side("ann", 2, ownX, ownY))
        QCOMPARE(colourAt.value(key, QStringLiteral("missing ") + key), ownMarked ? marked : plain);
    for (const QString& key : side("bob", 1, oppX, oppY))
        QCOMPARE(colourAt.value(key, QStringLiteral("missing ") + key), oppMarked ? marked : plain);
    // The centre column stays white.
    const QString centre = flat ? QStringLiteral("DrawStringCentered(Match Length,662,229")
                                : QStringLiteral("DrawStringCentered(Match Length,312,447");
    QCOMPARE(colourAt.value(centre), plain);
}

// The id lists are compared in full and in order. A watcher loses exactly 4, 16 and 14, the action
// buttons, and keeps the rest. The style spot differs between the styles: id 2 in 3D, id 1 in
// flat.
void TestBGPanels::watcherKeepsStyleAndOptionSpots_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("seat");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("3D player") << false << 1 << QList<int>{4, 16, 14, 10, 11, 12, 2, 3, 6, 7, 8, 9, 13, 5};
    QTest::newRow("3D watcher") << false << -1 << QList<int>{10, 11, 12, 2, 3, 6, 7, 8, 9, 13, 5};
    QTest::newRow("flat player") << true << 2 << QList<int>{4, 16, 14, 10, 11, 12, 1, 3, 6, 7, 8, 9, 13, 5};
    QTest::newRow("flat watcher") << true << -2 << QList<int>{10, 11, 12, 1, 3, 6, 7, 8, 9, 13, 5};
}

void TestBGPanels::watcherKeepsStyleAndOptionSpots()
{
    QFETCH(bool, flat);
    QFETCH(int, seat);
    QFETCH(QList<int>, ids);
    BGDrawRecorder g;
    startPosition(g, flat);
    g.ownSeat = seat;
    // Three action buttons are offered through their bits. The phase before the roll is needed as
    // well, or Roll would not be drawn at all and its id 14 would not be defined for the player.
    g.ownButtons = 0x40 | 0x20 | 0x08;
    g.ownPhase = PhaseBeforeRoll;
    g.DrawPanels();
    QCOMPARE(hotSpotIds(g), ids);
    // Every action button is drawn for the watcher too.
    for (int id : {3571, 3573, 3574})
        QVERIFY(!g.callsStartingWith({QStringLiteral("DrawPic2(%1,").arg(id)}).isEmpty());
}

// In the first row each box gives a picture, then its label, then its hot spot. Picture 5001 is an
// unset box, 5000 a set one and 5002 one that is not available. The hot spot is wider than the
// box, so a click on the label counts too.
void TestBGPanels::optionBoxes_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<Lines>("expected");
    // Picture 5000 appears twice, at AutoDone and at Count Off, the two options the test switches
    // on. The option font, Verdana 9, is followed by Verdana 10 at the end.
    QTest::newRow("3D, all off but Count Off")
        << false << true
        << Lines{"SetFont(Verdana,9,1,0,0)",        "SetForegroundColor(0x000000)",    "DrawPic2(5001,4,12,12,16)",
                 "DrawString(Sound,16,15,200)",     "DefineHotSpot(3,4,12,77,16,3)",   "DrawPic2(5001,4,-3,12,16)",
                 "DrawString(MatchLog,16,0,200)",   "DefineHotSpot(6,4,-3,77,16,6)",   "DrawPic2(5000,4,53,12,16)",
                 "DrawString(AutoDone,16,56,200)",  "DefineHotSpot(7,4,53,77,16,7)",   "DrawPic2(5001,4,41,12,16)",
                 "DrawString(AutoBear,16,44,200)",  "DefineHotSpot(8,4,41,77,16,8)",   "DrawPic2(5001,4,65,12,16)",
                 "DrawString(AutoRoll,16,68,200)",  "DefineHotSpot(9,4,65,77,16,9)",   "DrawPic2(5001,4,77,12,16)",
                 "DrawString(HighLight,16,80,200)", "DefineHotSpot(13,4,77,77,16,13)", "DrawPic2(5000,4,29,12,16)",
                 "DrawString(Count Off,16,32,200)", "DefineHotSpot(5,4,29,74,16,5)",   "SetFont(Verdana,10,1,0,0)"};
    // inOrder tolerates calls in between, so this list cannot prove that the hot spot is absent;
    // the test checks the ids separately. The colour must return to black before the next box is
    // drawn.
    QTest::newRow("3D, HighLight not available: grey, no hot spot")
        << false << false
        << Lines{"DrawPic2(5002,4,77,12,16)", "SetForegroundColor(0x808080)", "DrawString(HighLight,16,80,200)",
                 "SetForegroundColor(0x000000)", "DrawPic2(5000,4,29,12,16)"};
    // Only a selection of the calls is listed here, in drawing order, since inOrder skips the
    // rest.
    QTest::newRow("flat") << true << true
                          << Lines{"DrawPic2(5001,722,89,12,16)",        "DefineHotSpot(3,722,89,77,16,3)",
                                   "DefineHotSpot(6,722,76,74,16,6)",    "DrawPic2(5000,653,89,12,16)",
                                   "DefineHotSpot(7,653,89,72,16,7)",    "DefineHotSpot(8,653,76,72,16,8)",
                                   "DefineHotSpot(9,653,103,72,16,9)",   "DrawString(HighLight,665,120,200)",
                                   "DefineHotSpot(13,653,117,72,16,13)", "DrawPic2(5000,722,103,12,16)",
                                   "DefineHotSpot(5,722,103,72,16,5)"};
}

void TestBGPanels::optionBoxes()
{
    QFETCH(bool, flat);
    QFETCH(bool, highlight);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    startPosition(g, flat);
    // startPosition leaves these two alone, so the test sets them: AutoDone and Count Off are then
    // the two boxes drawn as set.
    g.autoDone = true;
    g.pipsOff = true;
    g.hintsAllowed = highlight;
    g.DrawPanels();
    QString missing;
    // On failure the first line not found is printed along with the whole call list, which is
    // needed to see whether it is absent or merely out of order.
    QVERIFY2(inOrder(g.calls, expected, &missing), qPrintable(missing + QStringLiteral("\n") + g.calls.join('\n')));
    if (!highlight)
        QVERIFY(!hotSpotIds(g).contains(BGHotSpot::HighLight));
    // The flat style draws nothing at all for an unavailable HighLight box.
    if (flat) {
        // A second draw on the same game. Clearing the list first matters, because in the rows
        // with HighLight available the first draw left its label there.
        g.calls.clear();
        g.hintsAllowed = false;
        g.DrawPanels();
        QVERIFY(!g.calls.join('\n').contains(QStringLiteral("HighLight")));
        // The label alone would not be enough: the box picture at (653, 117) must be gone too.
        QVERIFY(!g.calls.contains(QStringLiteral("DrawPic2(5001,653,117,12,16)")));
    }
}

// The block appears only when at least one of move timer, bot and no-hit is on. In the 3D style
// Bot Play and No Hit share y 111, so with both on their texts lie over each other, and the row
// pins that.
void TestBGPanels::settingsBlock_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<bool>("bot");
    QTest::addColumn<bool>("noHit");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("3D nothing") << false << false << false << false << Lines{};
    QTest::newRow("3D timer, bot and no-hit over each other")
        << false << true << true << true
        << Lines{"FillRectangle(1,99,52,36)", "DrawRectangle(1,99,52,36)", "DrawString(Timer On,4,101,200)",
                 "DrawString(Bot Play,4,111,200)", "DrawString(No Hit,4,111,200)"};
    QTest::newRow("flat no-hit") << true << false << false << true
                                 << Lines{"FillRectangle(689,343,60,42)", "DrawRectangle(689,343,60,42)",
                                          "DrawStringCentered(No Hit,662,371,114)"};
}

void TestBGPanels::settingsBlock()
{
    QFETCH(bool, flat);
    QFETCH(bool, timer);
    QFETCH(bool, bot);
    QFETCH(bool, noHit);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    startPosition(g, flat);
    g.moveTimerOn = timer;
    g.botMatch = bot;
    g.noHitRule = noHit;
    g.DrawPanels();
    // Gathers the calls that can belong to the block in either style. The Rated prefixes are
    // included although no row expects such a line, so that one drawn anyway would break the
    // comparison.
    const Lines block =
        g.callsStartingWith({QStringLiteral("FillRectangle("), QStringLiteral("DrawRectangle("),
                             QStringLiteral("DrawString(Timer"), QStringLiteral("DrawString(Bot"),
                             QStringLiteral("DrawString(No Hit"), QStringLiteral("DrawStringCentered(Timer"),
                             QStringLiteral("DrawStringCentered(Bot"), QStringLiteral("DrawStringCentered(No Hit"),
                             QStringLiteral("DrawString(Rated"), QStringLiteral("DrawStringCentered(Rated")});
    QCOMPARE(block, expected);
    if (!expected.isEmpty()) {
        // The neighbours of the fill are checked by position: pen size and green come directly
        // before it and white directly after it, so the frame and the texts are white on green.
        const int fill = g.calls.indexOf(expected.first());
        QCOMPARE(g.calls.mid(fill - 2, 2), (Lines{"SetPenSize(1)", "SetForegroundColor(0x466900)"}));
        QCOMPARE(g.calls.mid(fill + 1, 1), Lines{"SetForegroundColor(0xffffff)"});
    }
}

// ---- Clock strip ----

void TestBGPanels::clockStrip_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("opp");
    QTest::addColumn<Lines>("expected");

    // Builds the expected calls of one whole strip. The left time is the opponent's reserve, 165
    // seconds shown as 02:45; the right one is the own reserve, 75 seconds shown as 01:15. Only
    // the move time in the middle changes with the side to act.
    auto strip = [](bool flat, const QString& move, int moveX) {
        const int y = flat ? 484 : 495;
        return Lines{QStringLiteral("SetFont(Tahoma,24,1,0,0)"),
                     QStringLiteral("SetForegroundColor(0x000000)"),
                     flat ? QStringLiteral("FillRectangle(2,470,789,31)")
                          : QStringLiteral("FillRectangle(2,481,784,31)"),
                     QStringLiteral("SetForegroundColor(0xffffff)"),
                     QStringLiteral("DrawString(Reserve Time:,6,%1,200)").arg(y),
                     QStringLiteral("SetForegroundColor(0x00ff00)"),
                     QStringLiteral("DrawString(02:45,182,%1,200)").arg(y),
                     QStringLiteral("DrawString(%1,%2,%3,200)").arg(move).arg(moveX).arg(y),
                     QStringLiteral("SetForegroundColor(0xffffff)"),
                     QStringLiteral("DrawString(Reserve Time:,532,%1,200)").arg(y),
                     QStringLiteral("SetForegroundColor(0x00ff00)"),
                     QStringLiteral("DrawString(01:15,711,%1,200)").arg(y)};
    };
    // The arrows point to the side whose move time is running: the own 9 seconds at x 360, the
    // opponent's 7 seconds at x 305.
    const QString own = QStringLiteral("-->> 00:09");
    const QString opp = QStringLiteral("00:07 <<--");
    QTest::newRow("3D own turn") << false << true << 6 << 7 << strip(false, own, 360);
    QTest::newRow("flat own turn") << true << true << 3 << 7 << strip(true, own, 360);
    QTest::newRow("3D opponent's turn") << false << true << 7 << 6 << strip(false, opp, 305);
    // Phase 14 of the opponent, answering a double, runs the opponent's move time, as does the own
    // phase 19 in the next row.
    QTest::newRow("flat opponent answers a double") << true << true << 7 << 14 << strip(true, opp, 305);
    QTest::newRow("3D own double waits: the opponent's strip") << false << true << 19 << 7 << strip(false, opp, 305);
    // Both sides can be on the move at once. Each then draws a complete strip, and the opponent's,
    // drawn second, is the one left visible.
    QTest::newRow("both moving: the opponent's strip covers the own")
        << false << true << 1 << 1 << strip(false, own, 360) + strip(false, opp, 305);
    // Phases 22 and 23 are the paused ones. The strip is then left out even though the match clock
    // is on.
    QTest::newRow("3D paused: nothing") << false << true << 22 << 22 << Lines{};
    QTest::newRow("flat paused: nothing") << true << true << 23 << 22 << Lines{};
    QTest::newRow("3D clock off: nothing") << false << false << 6 << 7 << Lines{};
    QTest::newRow("flat clock off: nothing") << true << false << 7 << 6 << Lines{};
}

void TestBGPanels::clockStrip()
{
    QFETCH(bool, flat);
    QFETCH(bool, clock);
    QFETCH(int, own);
    QFETCH(int, opp);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.matchClockOn = clock;
    g.ownPhase = own;
    g.oppPhase = opp;
    // Four different values, so a time drawn for the wrong side or in the wrong place shows up in
    // the text.
    g.matchClock.ownMoveLeft = 9;
    g.matchClock.oppMoveLeft = 7;
    g.matchClock.ownReserveLeft = 75;
    g.matchClock.oppReserveLeft = 165;
    g.calls.clear();
    flat ? g.DrawFlatTimer() : g.DrawTimer();
    // Tahoma 24, or smaller where the stand-in face would run "Reserve Time:" into the time.
    Lines drawn = g.calls.mid(1);
    for (QString& line : drawn) {
        if (!line.startsWith(QLatin1String("SetFont(Tahoma,")))
            continue;
        // The size is taken from the recorded call because the installed fonts decide it. After
        // the checks below, the line is rewritten to size 24 so that the exact comparison works on
        // any machine.
        const int pixels = line.section(QLatin1Char(','), 1, 1).toInt();
        QVERIFY(pixels >= 12 && pixels <= 24);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(pixels);
        font.setBold(true);
        // The label starts at x 6 and the time at x 182, which leaves 176 pixels for it. On the
        // right side, 532 + 176 = 708 also stays short of 711.
        QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Reserve Time:")) <= 176);
        font.setPixelSize(24);
        // Where the full size fits within 170 pixels it must be used. Between 170 and 176 either
        // the full or a smaller size is accepted.
        if (QFontMetrics(font).horizontalAdvance(QStringLiteral("Reserve Time:")) <= 170)
            QCOMPARE(pixels, 24);
        line = QStringLiteral("SetFont(Tahoma,24,1,0,0)");
    }
    QCOMPARE(drawn, expected);
}

// ---- Pause panels ----

void TestBGPanels::pausePanels_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<int>("pa");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("opp");
    QTest::addColumn<Lines>("texts");

    QTest::newRow("3D not paused: the request button")
        << false << true << 1 << 6 << 7 << Lines{"DrawString(Request,487,424,80)", "DrawString(Pause,497,447,80)"};
    QTest::newRow("flat not paused") << true << true << 1 << 7 << 6
                                     << Lines{"DrawString(Request,683,311,74)", "DrawString(Pause,692,334,74)"};
    QTest::newRow("3D paused, nobody ready") << false << true << 1 << 22 << 22
                                             << Lines{"DrawString(Match Clock Game Paused 00:00:09 ago,177,81,440)",
                                                      "DrawString(Waiting for Opponent,271,123,230)",
                                                      "DrawString(Click to start playing again,232,241,300)"};
    QTest::newRow("flat paused, own side ready")
        << true << true << 1 << 23 << 22
        << Lines{"DrawString(Match Clock Game Paused 00:00:09 ago,110,131,440)",
                 "DrawString(Waiting for Opponent,204,173,230)",
                 "DrawString(Clicked to start playing 00:00:04 ago,133,329,390)"};
    // 61 seconds are shown as 00:01:01. The own side is not ready here, so its line still asks for
    // the click.
    QTest::newRow("3D paused, opponent ready")
        << false << true << 1 << 22 << 23
        << Lines{"DrawString(Match Clock Game Paused 00:00:09 ago,177,81,440)",
                 "DrawString(Opponent ready to continue playing 00:01:01 ago,140,123,480)",
                 "DrawString(Click to start playing again,232,241,300)"};
    // Both the match clock and the table's permission are required; this row and the next take
    // away one at a time.
    QTest::newRow("no clock: nothing, whatever PA says") << false << false << 1 << 22 << 22 << Lines{};
    QTest::newRow("no PA: nothing") << true << true << 0 << 22 << 22 << Lines{};
}

void TestBGPanels::pausePanels()
{
    QFETCH(bool, flat);
    QFETCH(bool, clock);
    QFETCH(int, pa);
    QFETCH(int, own);
    QFETCH(int, opp);
    QFETCH(Lines, texts);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.matchClockOn = clock;
    g.pauseAllowed = pa;
    g.ownPhase = own;
    g.oppPhase = opp;
    // The three counters differ, 9, 4 and 61 seconds, so a text that used the wrong one would show
    // the wrong time.
    g.pauseSeconds = 9;
    g.pauseWaitSeconds = 4;
    g.pauseOppWaitSeconds = 61;
    g.calls.clear();
    g.DrawPausePanels();
    QCOMPARE(g.callsStartingWith(kText), texts);
    if (texts.isEmpty()) {
        // When nothing applies, the draw method may record its own step line and nothing more, not
        // even a font or colour change.
        QCOMPARE(g.calls, Lines{"step DrawPausePanels"});
        return;
    }
    if (own == 22 || own == 23) {
        // Shadow, panel 4 up and left, outline 8 smaller on the shadow's place.
        const int x = flat ? 41 : 108;
        const int y = flat ? 121 : 71;
        QString missing;
        QVERIFY2(inOrder(g.calls,
                         {"SetFont(Arial,18,0,0,0)", "SetForegroundColor(0x000000)",
                          QStringLiteral("FillRectangle(%1,%2,534,249)").arg(x).arg(y), "SetForegroundColor(0x466900)",
                          QStringLiteral("FillRectangle(%1,%2,534,249)").arg(x - 4).arg(y - 4),
                          "SetForegroundColor(0xbdd78b)", QStringLiteral("DrawRectangle(%1,%2,526,241)").arg(x).arg(y)},
                         &missing),
                 qPrintable(missing));
    } else {
        // Request and Pause are two lines on one button plate, whose place depends on the style.
        QVERIFY(g.calls.contains(flat ? "FillRectangle(680,306,74,52)" : "FillRectangle(481,419,80,52)"));
        QVERIFY(g.calls.contains("SetFont(Arial,14,1,0,0)"));
        // The button is only drawn: what a click on it does is the engine's.
        QVERIFY(g.callsStartingWith({QStringLiteral("DefineHotSpot(")}).isEmpty());
    }
}

// These methods refresh a single line of an open pause panel. They fill the line's strip with the
// panel's green first, or the new digits would be drawn over the old ones, and finish with
// UpdateScreen so that the change becomes visible.
void TestBGPanels::pauseCounters_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<Lines>("expected");
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5, shown as 01:02:05.
    QTest::newRow("3725 seconds") << false << 0 << 3725
                                  << Lines{"SetFont(Arial,18,0,0,0)",
                                           "SetForegroundColor(0x466900)",
                                           "FillRectangle(174,81,440,24)",
                                           "SetForegroundColor(0xffffff)",
                                           "DrawString(Match Clock Game Paused 01:02:05 ago,177,81,440)",
                                           "UpdateScreen()"};
    QTest::newRow("flat, 0") << true << 0 << 0
                             << Lines{"SetFont(Arial,18,0,0,0)",
                                      "SetForegroundColor(0x466900)",
                                      "FillRectangle(107,131,440,24)",
                                      "SetForegroundColor(0xffffff)",
                                      "DrawString(Match Clock Game Paused 00:00:00 ago,110,131,440)",
                                      "UpdateScreen()"};
    QTest::newRow("own ready, 3725") << false << 1 << 3725
                                     << Lines{"SetFont(Arial,18,0,0,0)",
                                              "SetForegroundColor(0x466900)",
                                              "FillRectangle(194,279,390,24)",
                                              "SetForegroundColor(0xffffff)",
                                              "DrawString(Clicked to start playing 01:02:05 ago,200,279,390)",
                                              "UpdateScreen()"};
    QTest::newRow("flat opponent ready, 3725")
        << true << 2 << 3725
        << Lines{"SetFont(Arial,18,0,0,0)",
                 "SetForegroundColor(0x466900)",
                 "FillRectangle(67,171,480,24)",
                 "SetForegroundColor(0xffffff)",
                 "DrawString(Opponent ready to continue playing 01:02:05 ago,73,173,480)",
                 "UpdateScreen()"};
    // A negative count is shown as 00:00:00, without a minus sign.
    QTest::newRow("negative reads 0") << false << 0 << -3725
                                      << Lines{"SetFont(Arial,18,0,0,0)",
                                               "SetForegroundColor(0x466900)",
                                               "FillRectangle(174,81,440,24)",
                                               "SetForegroundColor(0xffffff)",
                                               "DrawString(Match Clock Game Paused 00:00:00 ago,177,81,440)",
                                               "UpdateScreen()"};
    // 360000 / 3600 is exactly 100. The hours are not cut to two digits and do not wrap after a
    // day.
    QTest::newRow("hundred hours") << false << 1 << 360000
                                   << Lines{"SetFont(Arial,18,0,0,0)",
                                            "SetForegroundColor(0x466900)",
                                            "FillRectangle(194,279,390,24)",
                                            "SetForegroundColor(0xffffff)",
                                            "DrawString(Clicked to start playing 100:00:00 ago,200,279,390)",
                                            "UpdateScreen()"};
}

void TestBGPanels::pauseCounters()
{
    QFETCH(bool, flat);
    QFETCH(int, which);
    QFETCH(int, seconds);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    // All three counters get the same value, so the row's `which` decides only which line is
    // refreshed.
    g.pauseSeconds = g.pauseWaitSeconds = g.pauseOppWaitSeconds = seconds;
    g.calls.clear();
    if (which == 0)
        g.DrawPauseTimer();
    else if (which == 1)
        g.DrawPauseWaitForOpp();
    else
        g.DrawPauseOppWaitingForYou();
    QCOMPARE(g.calls, expected);
}

// ---- Match-start panel ----

void TestBGPanels::startPanel_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("bot");
    QTest::addColumn<bool>("promptNoHit");
    QTest::addColumn<bool>("clockOn");
    QTest::addColumn<bool>("randomTimer");
    QTest::addColumn<int>("clockIndex");
    QTest::addColumn<Lines>("expected");

    // The full call list, in drawing order. The picture with Cancel and Ok gets spot 24 over its
    // whole area, then spot 25 over the Ok part. The later one wins there, so these two must not
    // change places.
    QTest::newRow("wide, clock on with the random timer, presets at their defaults")
        << true << false << false << true << true << 0
        << Lines{"SetForegroundColor(0x1c1c1c)",
                 "FillOval(193,24,400,315)",
                 "SetForegroundColor(0x466900)",
                 "FillOval(189,20,400,315)",
                 "SetForegroundColor(0xffffff)",
                 "SetFont(Verdana,24,1,0,0)",
                 "DrawString(Start Match,302,44,400)",
                 "SetFont(Verdana,16,1,0,0)",
                 "DrawString(Choose Match Length:,244,83,400)",
                 "DrawPic2(3800,482,93,31,18)",
                 "DrawPic2(3805,315,288,146,30)",
                 "DrawPic2(3801,482,75,31,18)",
                 "DefineHotSpot(22,482,93,31,18,22)",
                 "DefineHotSpot(24,315,288,146,30,24)",
                 "DefineHotSpot(25,390,288,75,23,25)",
                 "DefineHotSpot(23,482,75,31,18,23)",
                 "DrawString(    7,440,83,200)",
                 "DrawPic2(165,221,127,340,27)",
                 "SetFont(Verdana,14,0,0,0)",
                 "DrawString(Normal,278,162,200)",
                 "DrawString(Speed,381,162,200)",
                 "DrawString(Casual,468,162,200)",
                 "DrawString(REVIVadaz,381,223,200)",
                 "DrawPic2(166,254,162,21,21)",
                 "DrawPic2(167,357,162,21,21)",
                 "DrawPic2(167,444,162,21,21)",
                 "DrawPic2(167,357,223,21,21)",
                 "DrawString(9s + 1.25m,238,185,100)",
                 "DrawString(7s + 0.4m,356,185,100)",
                 "DrawString(15s + 3.0m,453,185,100)",
                 "DrawString(12s + 2.0m,356,246,100)"};
    // Preset 2 is Casual, so the set mark 166 is at x 444 and the other three marks are 167.
    // Without the random timer the timer choice is the narrower picture, 168 when on and 169 when
    // off.
    QTest::newRow("wide, Casual preselected, clock only")
        << true << false << false << true << false << 2
        << Lines{"DrawPic2(168,310,124,159,27)", "DrawPic2(167,254,162,21,21)", "DrawPic2(167,357,162,21,21)",
                 "DrawPic2(166,444,162,21,21)", "DrawPic2(167,357,223,21,21)"};
    QTest::newRow("wide, clock off, random timer offered")
        << true << false << false << false << true << 0
        << Lines{"FillOval(193,24,400,245)", "DefineHotSpot(24,315,218,146,30,24)",
                 "DefineHotSpot(25,390,218,75,23,25)", "DrawPic2(164,221,127,340,27)"};
    QTest::newRow("wide, clock off, clock only")
        << true << false << false << false << false << 0 << Lines{"DrawPic2(169,310,124,159,27)"};
    // Compared with the wide panel without presets, the oval shrinks from 400 by 245 to 310 by
    // 165. The Cancel picture moves only from y 218 to 223.
    QTest::newRow("narrow: 310 wide, 80 shorter and lower")
        << false << false << false << false << false << 0
        << Lines{"FillOval(238,119,310,165)",           "FillOval(234,115,310,165)",
                 "DrawString(Start Match,306,139,310)", "DrawString(Choose Match Length:,248,178,310)",
                 "DrawPic2(3800,485,188,31,18)",        "DrawPic2(3805,315,223,146,30)",
                 "DrawPic2(3801,485,170,31,18)",        "DefineHotSpot(22,485,188,31,18,22)",
                 "DefineHotSpot(24,315,223,146,30,24)", "DefineHotSpot(25,390,223,75,23,25)",
                 "DefineHotSpot(23,485,170,31,18,23)",  "DrawString(    7,440,178,200)"};
    // The two extra rows add 30 each: 165 + 60 = 225 for the oval and 223 + 60 = 283 for Cancel.
    // The bot row shows a text instead of a picture because the other seat is taken and no bot was
    // chosen.
    QTest::newRow("narrow with bot and no-hit rows")
        << false << true << true << false << false << 0
        << Lines{"FillOval(238,119,310,225)", "DrawPic2(162,312,245,154,27)", "DefineHotSpot(24,315,283,146,30,24)",
                 "DrawString(Only Human Play is available.,258,213,300)"};
    QTest::newRow("wide with the no-hit row: 30 lower")
        << true << false << true << false << false << 0
        << Lines{"DrawPic2(162,267,200,154,27)", "DefineHotSpot(24,315,248,146,30,24)"};
}

void TestBGPanels::startPanel()
{
    QFETCH(bool, wide);
    QFETCH(bool, bot);
    QFETCH(bool, promptNoHit);
    QFETCH(bool, clockOn);
    QFETCH(bool, randomTimer);
    QFETCH(int, clockIndex);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    // These four belong to the whole program and not to the game, so they must be set before
    // drawing; init() clears them again for the next row.
    matchClockAvailable = wide;
    botPlayerOptionAvailable = bot;
    randomTimerAvailable = randomTimer;
    defaultClockIndex = clockIndex;
    g.promptNoHit = promptNoHit;
    // Set in all rows but visible only where promptNoHit adds the row: picture 162 shows the rule
    // as on.
    g.noHitRule = true;
    g.matchClockOn = clockOn;
    g.chosenMatchLength = 7;
    g.seatUserIds[1] = 12; // a human sits in the other seat
    g.calls.clear();
    g.DrawOpeningOptions();
    QString missing;
    QVERIFY2(inOrder(g.calls, expected, &missing), qPrintable(missing + QStringLiteral("\n") + g.calls.join('\n')));
    const QString all = g.calls.join('\n');
    // The timer choice and presets only in the wide layout; presets only while the clock runs.
    QCOMPARE(all.contains(QStringLiteral("Normal")), wide && clockOn);
    // The four pictures are the two forms of the timer choice, on and off. Any of them in the
    // narrow layout, or none in the wide one, is an error.
    bool timerChoice = false;
    for (int id : {164, 165, 168, 169})
        timerChoice = timerChoice || all.contains(QStringLiteral("DrawPic2(%1,").arg(id));
    QCOMPARE(timerChoice, wide);
    // The hot spots come from the same geometry the click handler reads.
    const BGHotSpot::StartPanel at = BGHotSpot::startPanel(wide, bot, promptNoHit, clockOn);
    QVERIFY(g.calls.contains(QStringLiteral("DefineHotSpot(24,%1,%2,146,30,24)").arg(at.cancel.x).arg(at.cancel.y)));
    QVERIFY(g.calls.contains(QStringLiteral("DefineHotSpot(25,%1,%2,75,23,25)").arg(at.ok.x).arg(at.ok.y)));
}

void TestBGPanels::startPanelPresetsFromTheTable()
{
    BGDrawRecorder g;
    // init() has cleared matchClockAvailable and the test does not set it, so the wide layout seen
    // below comes from this string. The Normal preset takes 12 seconds from 012 and 150 seconds
    // from 0150, shown as 2.50 minutes.
    BGTableOptions::parse("MC,TON,mcND012,mcNR0150", g);
    g.matchClockOn = true;
    defaultClockIndex = 7; // no preset: no boxes at all
    g.calls.clear();
    g.DrawOpeningOptions();
    const Lines values = g.callsStartingWith(
        {QStringLiteral("DrawString(12s"), QStringLiteral("DrawString(7s"), QStringLiteral("DrawString(15s")});
    // Only the Normal preset differs from the defaults in startPanel; the other three keep theirs,
    // since the string does not mention them.
    QCOMPARE(values, (Lines{"DrawString(12s + 2.50m,238,185,100)", "DrawString(7s + 0.4m,356,185,100)",
                            "DrawString(15s + 3.0m,453,185,100)", "DrawString(12s + 2.0m,356,246,100)"}));
    QVERIFY(g.callsStartingWith({QStringLiteral("DrawPic2(166,"), QStringLiteral("DrawPic2(167,")}).isEmpty());
    // Labels and times are still drawn when no preset is selected; only the marks are left out.
    QVERIFY(g.calls.contains(QStringLiteral("DrawString(Normal,278,162,200)")));
}

void TestBGPanels::startPanelPlayChoice_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("tableBot");
    QTest::addColumn<bool>("botChosen");
    QTest::addColumn<int>("otherSeat");
    QTest::addColumn<QString>("expected");
    // A chosen bot wins over a taken seat, so the picture is shown and not the text about human
    // play.
    QTest::newRow("bot chosen, other seat taken") << true << true << true << 12 << "DrawPic2(161,213,118,254,27)";
    QTest::newRow("bot chosen, other seat empty") << true << true << true << 0 << "DrawPic2(161,213,118,254,27)";
    QTest::newRow("human chosen, other seat empty") << true << true << false << 0 << "DrawPic2(160,213,118,254,27)";
    // The text needs both conditions: someone in the other seat and no bot chosen. With the seat
    // empty the same choice gives picture 160.
    QTest::newRow("a human sits there already")
        << true << true << false << 12 << "DrawString(Only Human Play is available.,213,118,300)";
    QTest::newRow("no bot in this room") << false << false << false << 0 << "";
}

void TestBGPanels::startPanelPlayChoice()
{
    QFETCH(bool, offered);
    QFETCH(bool, tableBot);
    QFETCH(bool, botChosen);
    QFETCH(int, otherSeat);
    QFETCH(QString, expected);
    BGDrawRecorder g;
    matchClockAvailable = true;
    botPlayerOptionAvailable = offered;
    // The choice depends on the room's flag and on the table's own offer, so the row sets both.
    g.botOffered = tableBot;
    g.botMatch = botChosen;
    g.seatUserIds[1] = otherSeat;
    g.calls.clear();
    g.DrawOpeningOptions();
    const Lines choice = g.callsStartingWith(
        {QStringLiteral("DrawPic2(160"), QStringLiteral("DrawPic2(161"), QStringLiteral("DrawString(Only")});
    // At most one of the two pictures and the text may be drawn; comparing lists would catch two
    // at once.
    QCOMPARE(choice, expected.isEmpty() ? Lines{} : Lines{expected});
}

void TestBGPanels::startPanelClicks_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QList<int>>("hits");
    QTest::addColumn<int>("current");

    // Wide panel without clock rows: the Cancel-and-Ok picture at (315, 218).
    QTest::newRow("3D Cancel") << false << true << 330 << 230 << QList<int>{24} << 24;
    // The Cancel picture covers x 315 to 460 and y 218 to 247, its Ok part x 390 to 464 and y 218
    // to 240. The point (420, 230) is in both, and the spot defined later becomes the current one.
    QTest::newRow("3D Ok: both contain it, Ok is current") << false << true << 420 << 230 << QList<int>{24, 25} << 25;
    // At y 246 the Ok part has ended but the picture has not, so the click counts as Cancel
    // although it lies below Ok.
    QTest::newRow("3D Cancel's lower edge under Ok") << false << true << 420 << 246 << QList<int>{24} << 24;
    QTest::newRow("flat Cancel") << true << true << 316 << 219 << QList<int>{24} << 24;
    // 218 + 23 - 1 = 240 is the last line that still belongs to Ok.
    QTest::newRow("flat Ok") << true << true << 420 << 240 << QList<int>{24, 25} << 25;
    QTest::newRow("narrow Ok, 5 lower") << false << false << 400 << 227 << QList<int>{24, 25} << 25;
    QTest::newRow("arrow up") << true << true << 490 << 80 << QList<int>{23} << 23;
    QTest::newRow("narrow arrow down") << true << false << 500 << 200 << QList<int>{22} << 22;
    // A click that hits nothing reports a single 0, so the hit list is not empty.
    QTest::newRow("off the panel's spots") << false << true << 250 << 100 << QList<int>{0} << 0;
}

void TestBGPanels::startPanelClicks()
{
    QFETCH(bool, flat);
    QFETCH(bool, wide);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QList<int>, hits);
    QFETCH(int, current);
    BGDrawRecorder g;
    matchClockAvailable = wide;
    g.flatBoard = flat;
    g.ownSeat = 1;
    // MainDraw shows the panel, and so defines its hot spots, only in this phase.
    g.ownPhase = PhaseMatchStart;
    g.chosenMatchLength = 3;
    g.MainDraw();
    // Makes sure that the panel was really drawn; otherwise the row that expects no hit would pass
    // for the wrong reason.
    QVERIFY(g.calls.contains(QStringLiteral("step DrawOpeningOptions")));
    clickThroughLobby(g, x, y);
    QCOMPARE(g.hotSpotsHit, hits);
    QCOMPARE(g.currentHotSpot, current);
}

namespace
{

// One drawn element of the start panel: a picture by its name, or a text, with its rectangle.
struct Drawn {
    QString what;
    QRect rect;
};

// Splits a recorded call into its arguments: the part after the first bracket, without the closing
// one. The line must have brackets. A comma inside a drawn text splits it as well, so
// startPanelElements joins the text again.
QStringList argsOf(const QString& line)
{
    return line.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','));
}

// The pictures and texts the start panel draws; a text's rectangle is its ink, from the font in
// force (a DrawString's baseline lies 10 below its y).
QList<Drawn> startPanelElements(const BGDrawRecorder& g)
{
    QList<Drawn> drawn;
    const int from = g.calls.indexOf(QStringLiteral("step DrawOpeningOptions"));
    QFont font;
    // If the panel was not drawn, `from` is -1 and i starts at 0, so the loop does not run and the
    // list stays empty. A found step line gives at least 1.
    for (int i = from + 1; i >= 1 && i < g.calls.size(); ++i) {
        const QString& line = g.calls.at(i);
        // The next step line belongs to another draw method, so the panel's own calls end here.
        if (line.startsWith(QLatin1String("step ")))
            break;
        const QStringList a = argsOf(line);
        if (line.startsWith(QLatin1String("SetFont("))) {
            // The font is carried along from call to call because a DrawString does not record
            // which one it used.
            font = QFont(a.at(0));
            font.setPixelSize(a.at(1).toInt());
            font.setBold(a.at(2) == QLatin1String("1"));
        } else if (line.startsWith(QLatin1String("DrawPic2("))) {
            drawn << Drawn{a.at(0), QRect(a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt(), a.at(4).toInt())};
        } else if (line.startsWith(QLatin1String("DrawString("))) {
            // The last three arguments are x, y and width. Whatever comes before them is the text,
            // joined again with the commas it was split at.
            const QString text = a.mid(0, a.size() - 3).join(QLatin1Char(','));
            // The rectangle is measured from the start of the baseline, so moving it by x and y +
            // 10 puts it in board coordinates.
            const QRect ink = QFontMetrics(font).tightBoundingRect(text);
            const int x = a.at(a.size() - 3).toInt(), y = a.at(a.size() - 2).toInt();
            drawn << Drawn{text, ink.translated(x, y + 10)};
        }
    }
    return drawn;
}

} // namespace

void TestBGPanels::startPanelControlsApart_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clockRoom");
    QTest::addColumn<bool>("botRoom");
    QTest::addColumn<bool>("humanSits");
    QTest::addColumn<bool>("clockOn");
    QTest::addColumn<bool>("randomTimer");
    QTest::addColumn<bool>("noHit");
    for (bool flat : {false, true})
        for (bool clockRoom : {true, false})
            for (bool botRoom : {true, false})
                for (bool humanSits : {false, true})
                    for (bool clockOn : {false, true})
                        for (bool randomTimer : {true, false})
                            for (bool noHit : {false, true}) {
                                // Leaves out combinations that add nothing: a seated human without
                                // a bot row, and clock settings in a room without a clock. That
                                // leaves 5 clock cases, 3 bot cases and 2 no-hit cases in 2
                                // styles, 60 rows.
                                if ((!botRoom && humanSits) || (!clockRoom && (clockOn || randomTimer)))
                                    continue;
                                QTest::addRow("%s%s%s%s%s%s%s", flat ? "flat" : "3D",
                                              clockRoom ? ", clock room" : ", plain room", botRoom ? ", bot" : "",
                                              humanSits ? ", human sits" : "", clockOn ? ", clock on" : "",
                                              randomTimer ? ", random timer" : "", noHit ? ", no-hit" : "")
                                    << flat << clockRoom << botRoom << humanSits << clockOn << randomTimer << noHit;
                            }
}

// No two pictures or texts of the panel overlap; the Ok part lies in the Cancel-and-Ok picture.
void TestBGPanels::startPanelControlsApart()
{
    QFETCH(bool, flat);
    QFETCH(bool, clockRoom);
    QFETCH(bool, botRoom);
    QFETCH(bool, humanSits);
    QFETCH(bool, clockOn);
    QFETCH(bool, randomTimer);
    QFETCH(bool, noHit);
    BGDrawRecorder g;
    startPosition(g, flat);
    matchClockAvailable = clockRoom;
    botPlayerOptionAvailable = botRoom;
    randomTimerAvailable = randomTimer;
    g.botOffered = botRoom;
    g.seatUserIds[1] = humanSits ? 12 : 0;
    g.matchClockOn = clockOn;
    g.promptNoHit = noHit;
    g.chosenMatchLength = 7;
    g.ownPhase = PhaseMatchStart;
    g.MainDraw();
    const QList<Drawn> drawn = startPanelElements(g);
    // Without this an empty list would pass, as it has no pairs to compare. Title, prompt, two
    // arrows, number and the Cancel-and-Ok picture appear in every layout.
    QVERIFY(drawn.size() >= 5);
    // The prompt and the number it announces read as one line; with a font wider than Verdana
    // they touch, which is no control covering another.
    const QStringList oneLine = {QStringLiteral("Choose Match Length:"), QStringLiteral("    7")};
    // Each pair is compared once. Rectangles that only touch do not intersect: the up arrow covers
    // y 75 to 92 and the down arrow starts at 93. The oval is not in the list, so it does not
    // count as covered.
    for (int i = 0; i < drawn.size(); ++i)
        for (int j = i + 1; j < drawn.size(); ++j)
            if (!(oneLine.contains(drawn.at(i).what) && oneLine.contains(drawn.at(j).what)))
                QVERIFY2(!drawn.at(i).rect.intersects(drawn.at(j).rect),
                         qPrintable(QStringLiteral("%1 and %2 overlap").arg(drawn.at(i).what, drawn.at(j).what)));
}

// Three layouts in two kinds of room and two styles make 12 rows. Between them the timer choice is
// tested in its wider form, in its narrower form, and absent.
void TestBGPanels::startPanelClickAreas_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clockRoom");
    QTest::addColumn<bool>("randomTimer");
    QTest::addColumn<bool>("clockOn");
    QTest::addColumn<bool>("botRoom");
    for (bool flat : {false, true})
        for (bool botRoom : {true, false}) {
            const char* style = flat ? "flat" : "3D";
            const char* room = botRoom ? "bot room" : "plain room";
            QTest::addRow("%s %s, random timer", style, room) << flat << true << true << false << botRoom;
            QTest::addRow("%s %s, clock only, on", style, room) << flat << true << false << true << botRoom;
            QTest::addRow("%s %s, narrow", style, room) << flat << false << false << false << botRoom;
        }
}

// A click on each corner of the human-or-bot, timer and no-hit pictures works that control; a
// click just outside each edge does not.
void TestBGPanels::startPanelClickAreas()
{
    QFETCH(bool, flat);
    QFETCH(bool, clockRoom);
    QFETCH(bool, randomTimer);
    QFETCH(bool, clockOn);
    QFETCH(bool, botRoom);
    // Builds the same drawn panel every time. A click changes the state and possibly the layout,
    // so the probe and each click need a game of their own in the same starting state.
    auto fresh = [&](BGDrawRecorder& g) {
        startPosition(g, flat);
        matchClockAvailable = clockRoom;
        botPlayerOptionAvailable = botRoom;
        randomTimerAvailable = randomTimer;
        // No human sits in the other seat and the bot is chosen, so a bot room shows the picture
        // and not the text, which could not be clicked.
        g.botOffered = g.botMatch = botRoom;
        g.matchClockOn = clockOn;
        g.promptNoHit = true;
        g.chosenMatchLength = 7;
        g.ownPhase = PhaseMatchStart;
        g.MainDraw();
    };
    // Each control by its pictures and the state it switches.
    struct Control {
        // Both pictures of a control, on and off, are listed; whichever is drawn gives the
        // rectangle.
        QStringList pictures;
        std::function<bool(const QVLGame&)> state;
    };
    const QList<Control> controls = {
        {{"160", "161"}, [](const QVLGame& g) { return g.botMatch; }},
        {{"164", "165", "168", "169"}, [](const QVLGame& g) { return g.matchClockOn; }},
        {{"162", "163"}, [](const QVLGame& g) { return g.noHitRule; }},
    };
    // Used only to learn where the pictures are. The clicks below go to other games.
    BGDrawRecorder probe;
    fresh(probe);
    const QList<Drawn> drawn = startPanelElements(probe);
    int checked = 0;
    for (const Control& control : controls) {
        QRect r;
        for (const Drawn& d : drawn)
            if (control.pictures.contains(d.what))
                r = d.rect;
        // A control that this room does not have was not drawn. The count at the end makes sure
        // that no control is passed over unnoticed.
        if (r.isNull())
            continue;
        ++checked;
        // right() and bottom() are the last pixels inside: a picture at x 221 with width 340 has
        // right() 560. So the corners must work and one pixel further must not.
        const QList<QPoint> inside = {r.topLeft(), r.bottomRight(), r.topRight(), r.bottomLeft()};
        const QList<QPoint> outside = {{r.left() - 1, r.center().y()},
                                       {r.right() + 1, r.center().y()},
                                       {r.center().x(), r.top() - 1},
                                       {r.center().x(), r.bottom() + 1}};
        for (bool in : {true, false}) {
            for (const QPoint& p : in ? inside : outside) {
                BGDrawRecorder g;
                fresh(g);
                const bool before = control.state(g);
                // The click goes straight to the game's handler, without the lobby's hit test,
                // because these controls are found by the handler itself and have no hot spots of
                // their own.
                g.MouseDown(p.x(), p.y(), 0);
                // Inside, the state must flip, whatever it was before; outside, it must stay. Only
                // this control's state is compared, so a click that lands on a neighbour does no
                // harm.
                QVERIFY2(control.state(g) == (in ? !before : before),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(control.pictures.first()).arg(p.x()).arg(p.y())));
            }
        }
    }
    // The no-hit control is present in every row because promptNoHit is set. The bot and timer
    // controls depend on the room.
    QCOMPARE(checked, (botRoom ? 1 : 0) + 1 + (clockRoom ? 1 : 0));
}

// A length that is not yet chosen gets a starting value: 1 on a no-hit table and 3 on a plain one.
// A length already chosen, such as 9, is kept.
void TestBGPanels::askNumVal2_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("noHit");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("0 on a no-hit table") << 1 << true << 0 << 1 << true;
    QTest::newRow("0 on a plain table") << 2 << false << 0 << 3 << true;
    QTest::newRow("a length stays") << 1 << false << 9 << 9 << true;
    // The value is corrected for a watcher as well, from -4 to 3, but the panel is not drawn.
    QTest::newRow("watcher: nothing drawn") << -1 << false << -4 << 3 << false;
}

void TestBGPanels::askNumVal2()
{
    QFETCH(int, seat);
    QFETCH(bool, noHit);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, drawn);
    BGDrawRecorder g;
    g.ownSeat = seat;
    g.noHitRule = noHit;
    g.chosenMatchLength = before;
    g.calls.clear();
    g.AskNumVal2();
    QCOMPARE(g.chosenMatchLength, after);
    QCOMPARE(g.calls.contains(QStringLiteral("step DrawOpeningOptions")), drawn);
}

// ---- Board messages and boxes ----

void TestBGPanels::standingNotices_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("crawfordOn");
    QTest::addColumn<int>("winner");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("opp");
    QTest::addColumn<Lines>("expected");
    const Lines crawford3D{"SetForegroundColor(0x00ffff)", "SetFont(Verdana,12,1,1,0)",
                           "DrawStringCentered(Crawford,312,435,151)"};
    const Lines crawfordFlat{"SetForegroundColor(0x00ffff)", "SetFont(Verdana,12,1,1,0)",
                             "DrawStringCentered(Crawford,662,214,117)"};
    const Lines watching{"SetForegroundColor(0x00ffff)", "SetFont(Verdana,12,1,1,0)",
                         "DrawString(Watching,20,300,200)"};
    QTest::newRow("3D watcher") << false << -1 << true << 0 << 0 << 0 << watching;
    QTest::newRow("flat watcher") << true << -2 << true << 0 << 0 << 0 << watching;
    QTest::newRow("player: nothing") << false << 1 << true << 0 << 0 << 0 << Lines{};
    // The opponent won the last game and stands at 4 of 5, while the own side has 2.
    QTest::newRow("opponent won, needs one: Crawford") << false << 1 << true << 1 << 2 << 4 << crawford3D;
    QTest::newRow("flat, own side won, needs one") << true << 2 << true << 0 << 4 << 1 << crawfordFlat;
    // The own side is at 4, but the opponent won the last game and has only 2, so the winner is
    // not the one who needs a point.
    QTest::newRow("own side needs one after the opponent's win") << false << 1 << true << 1 << 4 << 2 << Lines{};
    QTest::newRow("both need one: no Crawford") << false << 1 << true << 1 << 4 << 4 << Lines{};
    QTest::newRow("CX clears it") << false << 1 << false << 1 << 2 << 4 << Lines{};
    // Both notices can appear together, with Watching drawn first. Each sets its own colour and
    // font, so neither relies on the other.
    QTest::newRow("watcher in a Crawford game") << true << -1 << true << 1 << 0 << 4 << watching + crawfordFlat;
}

void TestBGPanels::standingNotices()
{
    QFETCH(bool, flat);
    QFETCH(int, seat);
    QFETCH(bool, crawfordOn);
    QFETCH(int, winner);
    QFETCH(int, own);
    QFETCH(int, opp);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.ownSeat = seat;
    g.showCrawfordLabel = crawfordOn;
    g.lastGameWinner = winner;
    g.setrealmatchlength(5);
    g.setrealscore(0, own);
    g.setrealscore(1, opp);
    g.calls.clear();
    g.DrawMessages();
    // Skips the step line and compares the rest exactly, so the rows without a notice also prove
    // that no colour or font call is made.
    QCOMPARE(g.calls.mid(1), expected);
}

void TestBGPanels::noticeBoxes_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("two");
    QTest::addColumn<Lines>("expected");
    // The plate of both notice boxes: a light fill 400 by 68, black edges at the top and left,
    // grey ones at the right and bottom, and the icon 4 in from the corner. The edges are thin
    // filled rectangles, so they do not depend on the pen size.
    auto frame = [](int x, int y) {
        return Lines{"SetForegroundColor(0xffe4e4)",
                     QStringLiteral("FillRectangle(%1,%2,400,68)").arg(x).arg(y),
                     "SetForegroundColor(0x000000)",
                     QStringLiteral("FillRectangle(%1,%2,400,2)").arg(x).arg(y),
                     QStringLiteral("FillRectangle(%1,%2,2,68)").arg(x).arg(y),
                     "SetForegroundColor(0x868686)",
                     QStringLiteral("FillRectangle(%1,%2,2,67)").arg(x + 398).arg(y + 1),
                     QStringLiteral("FillRectangle(%1,%2,2,68)").arg(x + 399).arg(y),
                     QStringLiteral("FillRectangle(%1,%2,399,2)").arg(x + 1).arg(y + 66),
                     QStringLiteral("FillRectangle(%1,%2,400,2)").arg(x).arg(y + 67),
                     QStringLiteral("DrawPic2(1583,%1,%2,110,60)").arg(x + 4).arg(y + 4),
                     "SetFont(Verdana,10,1,0,0)",
                     "SetForegroundColor(0x000000)"};
    };
    // The single line is placed 37 to the right of the box's corner and 22 below it: 126 + 37 =
    // 163 and 158 + 22 = 180. The flat box lies 40 further left and 40 lower, and its text moves
    // with it.
    QTest::newRow("3D one line") << false << false
                                 << Lines{"SetPenSize(1)"} + frame(126, 158) +
                                        Lines{"DrawString(Bob is doubling the cube.,163,180,500)"};
    QTest::newRow("flat one line") << true << false
                                   << Lines{"SetPenSize(1)"} + frame(86, 198) +
                                          Lines{"DrawString(Bob is doubling the cube.,123,220,500)"};
    // CenterBox2 does not set the pen size, unlike CenterBox. Its lines are 12 and 42 below the
    // top of the box, 30 apart.
    QTest::newRow("3D two lines keep the pen")
        << false << true
        << frame(126, 158) + Lines{"DrawString(Bob wins 2 points,163,170,500)", "DrawString(Game Over,163,200,500)"};
    QTest::newRow("flat two lines") << true << true
                                    << frame(86, 198) + Lines{"DrawString(Bob wins 2 points,123,210,500)",
                                                              "DrawString(Game Over,123,240,500)"};
}

void TestBGPanels::noticeBoxes()
{
    QFETCH(bool, flat);
    QFETCH(bool, two);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.calls.clear();
    // The two methods take a different number of lines, so the row chooses between them; the frame
    // they draw is the same.
    if (two)
        g.CenterBox2(QStringLiteral("Bob wins 2 points"), QStringLiteral("Game Over"));
    else
        g.CenterBox(QStringLiteral("Bob is doubling the cube."));
    QCOMPARE(g.calls.mid(1), expected);
}

void TestBGPanels::questionBox_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("seat");
    QTest::addColumn<QString>("second");
    QTest::addColumn<Lines>("expected");
    // The plate behind the lines is checked in questionPlate; here its fills are left out.
    const Lines prompt{"SetPenSize(3)", "SetFont(Verdana,18,1,0,0)", "SetForegroundColor(0x000000)"};
    // Accept covers the whole picture. Reject starts 71 further right, 472 + 71 = 543, with the
    // same width of 146, so it overlaps the right part of the picture and reaches beyond it. It is
    // defined second and wins where both apply.
    QTest::newRow("3D one line") << false << 1 << QString()
                                 << Lines{"DrawPic2(1583,389,162,110,60)"} + prompt +
                                        Lines{"DrawStringCentered(Your opponent doubled,414,160,300)",
                                              "UpdateScreen()",
                                              "DrawPic2(3576,472,187,146,30)",
                                              "DefineHotSpot(20,472,187,146,30,20)",
                                              "DefineHotSpot(21,543,187,146,30,21)",
                                              "UpdateScreen()"};
    QTest::newRow("flat two lines") << true << 2 << QStringLiteral("Take Win?")
                                    << Lines{"DrawPic2(1583,325,202,110,60)"} + prompt +
                                           Lines{"DrawStringCentered(Your opponent doubled,344,180,300)",
                                                 "DrawStringCentered(Take Win?,344,220,300)",
                                                 "UpdateScreen()",
                                                 "DrawPic2(3576,400,246,146,30)",
                                                 "DefineHotSpot(20,400,246,146,30,20)",
                                                 "DefineHotSpot(21,471,246,146,30,21)",
                                                 "UpdateScreen()"};
    // The picture is drawn for a watcher too, but without hot spots there is nothing to click. In
    // 3D the first of two lines moves up to y 130, and the second takes the place of the single
    // line.
    QTest::newRow("3D watcher: the picture, no hot spots")
        << false << -1 << QStringLiteral("resign for 1 point. ")
        << Lines{"DrawPic2(1583,389,162,110,60)"} + prompt +
               Lines{"DrawStringCentered(Your opponent doubled,414,130,300)",
                     "DrawStringCentered(resign for 1 point. ,414,160,300)", "UpdateScreen()",
                     "DrawPic2(3576,472,187,146,30)", "UpdateScreen()"};
}

void TestBGPanels::questionBox()
{
    QFETCH(bool, flat);
    QFETCH(int, seat);
    QFETCH(QString, second);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.ownSeat = seat;
    g.calls.clear();
    g.MsgBox4(QStringLiteral("Your opponent doubled"), second);
    Lines calls;
    // Leaves out the plate so that the rest can be compared exactly: fills are dropped, and of
    // several colour changes in a row only the last is kept, as it is the one in force for the
    // next drawing call.
    for (const QString& line : g.calls.mid(1)) {
        if (line.startsWith(QLatin1String("FillRectangle(")))
            continue;
        if (line.startsWith(QLatin1String("SetForegroundColor(")) && !calls.isEmpty() &&
            calls.last().startsWith(QLatin1String("SetForegroundColor(")))
            calls.removeLast();
        calls << line;
    }
    QCOMPARE(calls, expected);
}

// The texts differ in length and number of lines, so a plate of fixed size would fail either the
// margin or the width check. They hold no commas, which would upset the splitting of the calls.
void TestBGPanels::questionPlate_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("3D double") << false << "Your opponent doubled" << QString();
    QTest::newRow("flat double") << true << "Your opponent doubled" << QString();
    QTest::newRow("3D resign") << false << "Your opponent offered to" << "resign for 2 points. ";
    QTest::newRow("flat resign") << true << "Your opponent offered to" << "resign for 2 points. ";
    QTest::newRow("flat frozen") << true << "Your opponent has frozen" << "Take Win?";
}

// The question's lines sit on the light plate of the centre boxes, the plate sized to the text:
// it holds every line with a small margin, and is no wider than the longest line needs.
void TestBGPanels::questionPlate()
{
    QFETCH(bool, flat);
    QFETCH(QString, first);
    QFETCH(QString, second);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.ownSeat = 1;
    g.calls.clear();
    g.MsgBox4(first, second);
    // The plate is found by its colour, the same light one as in the notice boxes. The fill must
    // be the very next call.
    const int plateAt = g.calls.indexOf(QStringLiteral("SetForegroundColor(0xffe4e4)"));
    QVERIFY2(plateAt >= 0, qPrintable(g.calls.join('\n')));
    const QStringList fill = g.calls.at(plateAt + 1).section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','));
    QVERIFY(g.calls.at(plateAt + 1).startsWith(QLatin1String("FillRectangle(")));
    const QRect plate(fill.at(0).toInt(), fill.at(1).toInt(), fill.at(2).toInt(), fill.at(3).toInt());

    // The same font that MsgBox4 sets before its lines; with another one the measured widths would
    // not belong to the drawn text.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(18);
    font.setBold(true);
    const QFontMetrics metrics(font);
    int widest = 0;
    QString colour;
    int lines = 0;
    // Starts after the plate's colour, so only lines drawn later, and therefore on top of the
    // plate, are counted.
    for (int i = plateAt + 1; i < g.calls.size(); ++i) {
        const QString& line = g.calls.at(i);
        if (line.startsWith(QLatin1String("SetForegroundColor(")))
            colour = line;
        if (!line.startsWith(QLatin1String("DrawStringCentered(")))
            continue;
        // DrawStringCentered(text,x,y,w): centred in (x, y - 32, w, 50).
        const QStringList args = line.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','));
        const int w = args.at(3).toInt(), y = args.at(2).toInt(), x = args.at(1).toInt();
        const int width = metrics.horizontalAdvance(args.at(0));
        // The middle of the box that starts at y - 32 and is 50 high is y - 7: for y 160 that is
        // 153. The text rectangle is centred there and on x + w / 2.
        const QRect text(x + w / 2 - width / 2, y - 7 - metrics.height() / 2, width, metrics.height());
        QVERIFY2(plate.adjusted(2, 2, -2, -2).contains(text), qPrintable(line));
        // The plate's edges may use other colours, but black must be in force again when a line is
        // drawn.
        QCOMPARE(colour, QStringLiteral("SetForegroundColor(0x000000)"));
        widest = qMax(widest, width);
        ++lines;
    }
    // An empty second line is not drawn at all, so it neither counts here nor widens the plate.
    QCOMPARE(lines, second.isEmpty() ? 1 : 2);
    QVERIFY2(plate.width() <= widest + 24, qPrintable(QString::number(plate.width())));
    // The 40 leaves room for the gap between two lines, which start 40 apart in the flat style,
    // and for the margins.
    QVERIFY(plate.height() <= lines * metrics.height() + 40);
}

void TestBGPanels::questionBoxClicks_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("current");
    // In 3D Accept covers x 472 to 617 and Reject x 543 to 688. 600 is in both, and the later one,
    // Reject, is current.
    QTest::newRow("3D x 600: inside both, Reject") << false << 600 << 200 << 21;
    QTest::newRow("3D x 500: Accept only") << false << 500 << 200 << 20;
    // The last pixel of Reject: 543 + 146 - 1 = 688 and 187 + 30 - 1 = 216. It lies right of the
    // drawn picture and still counts.
    QTest::newRow("3D right end of Reject") << false << 688 << 216 << 21;
    QTest::newRow("3D below the picture") << false << 500 << 217 << 0;
    QTest::newRow("flat x 530: Reject") << true << 530 << 260 << 21;
    QTest::newRow("flat x 420: Accept") << true << 420 << 260 << 20;
    // Flat Accept starts at x 400, so 399 is the first pixel that misses it.
    QTest::newRow("flat left of Accept") << true << 399 << 260 << 0;
}

void TestBGPanels::questionBoxClicks()
{
    QFETCH(bool, flat);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, current);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.ownSeat = 1;
    // In this phase MainDraw asks the question by itself, so the hot spots come from the normal
    // redraw and not from a direct call to MsgBox4.
    g.ownPhase = PhaseAnswerDouble;
    g.MainDraw();
    QVERIFY(g.calls.contains(QStringLiteral("step MsgBox4(Your opponent doubled|)")));
    clickThroughLobby(g, x, y);
    QCOMPARE(g.currentHotSpot, current);
    // The hit list ends with the same id, because the spot tested last is the one that stays
    // current.
    QCOMPARE(g.hotSpotsHit.last(), current);
}

// Both styles, both box forms and both timers, 104 and 105, occur. The 4000 ms row shows that the
// box lasts as long as its timer was told to, and not for a fixed time.
void TestBGPanels::timedBoxEndsWithItsTimer_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("two");
    QTest::newRow("3D notice, timer 104") << false << 104 << 2000 << false;
    QTest::newRow("flat notice, timer 105") << true << 105 << 2000 << false;
    QTest::newRow("3D cube notice in two lines, timer 105 at 4000 ms") << false << 105 << 4000 << true;
    QTest::newRow("flat two lines, timer 104") << true << 104 << 2000 << true;
}

void TestBGPanels::timedBoxEndsWithItsTimer()
{
    QFETCH(bool, flat);
    QFETCH(int, timer);
    QFETCH(int, ms);
    QFETCH(bool, two);
    BGFakeTable table;
    auto* g = new BGDrawRecorder;
    table.adopt(g, 11);
    g->flatBoard = flat;
    g->ownSeat = 1;
    // A phase without a question or panel of its own, so the redraw after the timer shows the
    // plain board.
    g->ownPhase = PhaseOpponentTurn;
    g->sizeCanvas();
    g->MainDraw();
    // A pixel inside the box, clear of its text and icon.
    const QPoint inside = flat ? QPoint(86 + 300, 198 + 60) : QPoint(126 + 300, 158 + 60);
    // Taken before the box is drawn; the same colour must be back once the box has ended.
    const QRgb boardThere = g->servedCanvas().toImage().pixel(inside);
    if (two)
        g->CenterBox2(QStringLiteral("Your current score plus the current cube"),
                      QStringLiteral("meets or exceeds the matchlength."));
    else
        g->CenterBox(QStringLiteral("Bob is doubling the cube."));
    g->StartTimer(timer, ms);
    g->UpdateScreen();
    // The box colour 0xffe4e4 has red in its lowest byte, so on the canvas it is red E4, green E4,
    // blue FF.
    QCOMPARE(g->servedCanvas().toImage().pixel(inside), qRgb(0xE4, 0xE4, 0xFF));

    g->calls.clear();
    // One millisecond before the end nothing may have been drawn and the box must still be there.
    table.advance(ms - 1);
    QVERIFY(g->calls.isEmpty());
    QCOMPARE(g->servedCanvas().toImage().pixel(inside), qRgb(0xE4, 0xE4, 0xFF));
    table.advance(1);
    QVERIFY(!table.timerRunning(11, timer));
    // The redraw begins by removing the hot spots, so none is left over from before.
    QCOMPARE(g->calls.value(0), QStringLiteral("RemoveAllHotSpots()"));
    // The box must not be part of the redraw, or it would never go away.
    QVERIFY(!g->calls.join('\n').contains(QStringLiteral("CenterBox")));
    QCOMPARE(g->servedCanvas().toImage().pixel(inside), boardThere);
    // Stopped: no second redraw.
    g->calls.clear();
    // Ten more periods pass without a call: the timer runs once and does not repeat.
    table.advance(10 * ms);
    QVERIFY(g->calls.isEmpty());
}

void TestBGPanels::modalQuestion_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No or closed") << false;
}

// MsgBox3 waits for an answer, so the fake table must have one queued before the question is
// asked. The table notes the box as kind, text and title, and the answer comes back as the return
// value.
void TestBGPanels::modalQuestion()
{
    QFETCH(bool, answer);
    BGFakeTable table;
    QVLGame* g = table.place(11, "ann", 1);
    table.queueAnswers({answer});
    QCOMPARE(g->MsgBox3(QStringLiteral("Do you want to double the cube?"), QStringLiteral("Cube Action")), answer);
    QCOMPARE(table.seat(11)->boxes, QStringList{"3|Do you want to double the cube?|Cube Action"});
}

void TestBGPanels::boxesWithoutCallers()
{
    BGDrawRecorder g;
    g.ownSeat = 1;
    g.calls.clear();
    // A single line gets a plate 208 by 29 with an inner one 4 smaller on each side, 200 by 21 at
    // (443, 177). The lines that are null add neither text nor height.
    g.DisplayMsg("one", nullptr, nullptr);
    QCOMPARE(g.calls.first(), QStringLiteral("SetPenSize(2)"));
    QCOMPARE(g.calls.at(1), QStringLiteral("RemoveAllHotSpots()"));
    QString missing;
    QVERIFY2(inOrder(g.calls,
                     {"CheckHotSpot()", "FillRectangle(439,173,208,29)", "FillRectangle(443,177,200,21)",
                      "SetFont(Verdana,11,1,0,0)", "DrawStringCentered(one,439,194,208)", "UpdateScreen()"},
                     &missing),
             qPrintable(missing));
    g.calls.clear();
    g.flatBoard = true;
    // A null line between two others keeps its place: it is drawn as an empty text at y 241,
    // between 221 and 261, so the third line does not move up.
    g.DisplayMsg("one", nullptr, "three");
    QVERIFY2(inOrder(g.calls,
                     {"FillRectangle(363,197,184,74)", "DrawStringCentered(one,363,221,184)",
                      "DrawStringCentered(,363,241,184)", "DrawStringCentered(three,363,261,184)"},
                     &missing),
             qPrintable(missing));
    g.calls.clear();
    g.flatBoard = false;
    // Two lines beside the icon, 20 apart at y 184 and 204, in the same font as the question box.
    g.DisplayMsg2("first", "second");
    QVERIFY2(inOrder(g.calls,
                     {"DrawPic2(1583,276,156,110,60)", "SetFont(Verdana,18,1,0,0)", "DrawString(first,309,184,300)",
                      "DrawString(second,309,204,300)", "UpdateScreen()"},
                     &missing),
             qPrintable(missing));
}

// This macro makes the application object that the font metrics and the canvas need, and it is
// also what calls initMain.
QTEST_MAIN(TestBGPanels)
#include "tst_bgpanels.moc"
