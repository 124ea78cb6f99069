/*
 * Logs what the engine draws as plain text while the real drawing still happens. An override
 * appends its line first and then calls the QVLGame version, so a step's line stands before the
 * lines of the primitives drawn inside it. Pictures become readable through a table from pixmap
 * cache key to id, filled in the constructor and extended by cutHighlights(). The log grows until
 * the caller clears it. The global image provider is replaced for the object's lifetime, so
 * recorders that overlap must be destroyed in reverse order of creation.
 */
#include "BGDrawRecorder.h"

#include "BGBoardGeometry.h"
#include "BGPictureSet.h"
#include "QVLImageProvider.h"

namespace
{
// Joins numbers with commas and no spaces, so log lines compare exactly. Bools passed in the list
// come out as 1 or 0.
QString args(std::initializer_list<int> values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}
} // namespace

// The initialiser list saves the current global provider before the body overwrites it; the
// destructor needs that old value.
BGDrawRecorder::BGDrawRecorder() : QVLGame(nullptr), provider(new QVLImageProvider), previousProvider(qvlImageProvider)
{
    qvlImageProvider = provider;
    tableNumber = 1;
    using namespace BGPictures;
    // Null pixmaps all share cache key 0, so they are left out here and handled separately in
    // pictureName(). If two slots share one pixmap, the later name replaces the earlier.
    auto name = [this](const QPixmap& p, int id) {
        if (!p.isNull())
            names.insert(p.cacheKey(), QString::number(id));
    };
    const int dieBase[4] = {kDiceRight, kDiceLeft, kDiceRightHalf, kDiceLeftHalf};
    for (int b = 0; b < 3; ++b) {
        name(boardPics[b], kBoard3D + b);
        name(flatBoardPics[b], kBoardFlat + b);
        name(cubePics[b], kCubeMiddle + b);
        for (int v = 0; v < 6; ++v) {
            name(cubeValuePics[v][b], kCubeOwn + 3 * v + b);
            name(cubeValueSmallPics[v][b], kCubeOpp + 3 * v + b);
        }
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 14; ++k)
                name(diePics[s][b][k], k < 7 ? dieBase[s] + 7 * b + k : dieBase[s] + 21 + 7 * b + k - 7);
    }
    // These three sets need no board index: slot s is simply the base id plus s.
    for (int s = 0; s < 6; ++s) {
        name(checkerPicsA[s], kStone3D + s);
        name(checkerPicsB[s], kStoneTray3D + s);
        name(checkerPicsC[s], kStoneTop3D + s);
    }
    for (int s = 0; s < 8; ++s) {
        name(flatCheckerPics[s], kStoneFlat + s);
        name(flatCheckerSidePics[s], kStoneTrayFlat + s);
    }
    // Seven ids per set: s = 1, v = 3 gives kDiceFlat + 10.
    for (int s = 0; s < 2; ++s)
        for (int v = 0; v < 7; ++v)
            name(flatDiePics[s][v], kDiceFlat + 7 * s + v);
    name(flatCubePic, kCubeFlatMiddle);
    // Only column 0 is named for the flat cube, unlike the 3D cube pictures above, which have one
    // per board.
    for (int v = 0; v < 6; ++v) {
        name(flatCubeValuePics[v][0], kCubeFlatOwn + v);
        name(flatCubeValueSmallPics[v][0], kCubeFlatOpp + v);
    }
    // Panels, buttons, boxes and the match-start panel.
    const int startIds[10] = {160, 161, 165, 164, 168, 169, 166, 167, 162, 163};
    // The slots do not follow the numeric order of the ids, so a table is needed instead of a base
    // plus index: slot 2 is 165, slot 3 is 164.
    for (int i = 0; i < 10; ++i)
        name(matchStartPics[i], startIds[i]);
    const int buttonIds[8] = {3578, 3579, 3583, 3584, 3585, 3580, 3581, 3582};
    for (int i = 0; i < 8; ++i)
        name(boardButtonPics[i], buttonIds[i]);
    const int boxIds[3] = {5001, 5000, 5002};
    for (int i = 0; i < 3; ++i)
        name(panelIconPics[i], boxIds[i]);
    const int actionIds[6] = {3571, 3573, 3574, 3575, 3576, 3577};
    for (int i = 0; i < 6; ++i)
        name(actionButtonPics[i], actionIds[i]);
    const int panelIds[4] = {3800, 3801, 3804, 3805};
    for (int i = 0; i < 4; ++i)
        name(startPanelPics[i], panelIds[i]);
    name(msgBoxIcon, 1583);
    // sizeCanvas() goes through the recording SetGameSize(), so the log is cleared afterwards and
    // callers start with an empty one.
    sizeCanvas();
    calls.clear();
}

BGDrawRecorder::~BGDrawRecorder()
{
    // The global is restored before the delete, so it does not point at a destroyed provider while
    // the base class is torn down.
    qvlImageProvider = previousProvider;
    delete provider;
}

// Keeps the log order. Prefixes match plain text, so "DrawPic" also finds DrawPic2 lines, while
// "DrawPic(" does not.
QStringList BGDrawRecorder::callsStartingWith(const QStringList& prefixes) const
{
    QStringList out;
    for (const QString& line : calls)
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix)) {
                out << line;
                // A line that matches several prefixes is returned once.
                break;
            }
    return out;
}

// Builds the id from the current tableNumber, "red/1" unless a caller changed it. The size
// reported back is not used.
QPixmap BGDrawRecorder::servedCanvas() const
{
    QSize size;
    return provider->requestPixmap(QStringLiteral("red/%1").arg(tableNumber), &size, QSize());
}

// The clock strip is scaled along with the board, and fractions are cut off. At drawScale 1.25 the
// flat board with clock becomes 991 x 628, from 991.25 x 628.75. Call it again after changing the
// style, clock or scale.
void BGDrawRecorder::sizeCanvas()
{
    const int extra = matchClockOn ? 35 : 0;
    if (flatBoard)
        SetGameSize(int(drawScale * 793.0), int(drawScale * (468.0 + extra)));
    else
        SetGameSize(int(drawScale * 788.0), int(drawScale * (479.0 + extra)));
}

void BGDrawRecorder::cutHighlights()
{
    for (int b = 0; b < 3; ++b)
        for (int n = 0; n <= 24; ++n) {
            const BGSlotRect& r = Slot_Number[n];
            const BGSlotRect& f = Slot_Number_Flat[n];
            pointPics[b][n] = GetPic(boardPics[b], int(r.x), int(r.y), int(r.w), int(r.h));
            HighlightPic(pointPics[b][n]);
            flatPointPics[b][n] = GetPic(flatBoardPics[b], int(f.x), int(f.y), int(f.w), int(f.h));
            HighlightPic(flatPointPics[b][n]);
            // Names are entered after highlighting, because changing a pixmap can give it a new
            // cache key. All three boards and both styles share the name, so "hl5" tells the strip
            // but not the board.
            names.insert(pointPics[b][n].cacheKey(), QStringLiteral("hl%1").arg(n));
            names.insert(flatPointPics[b][n].cacheKey(), QStringLiteral("hl%1").arg(n));
        }
}

// All four slots are written, so values from an earlier roll do not linger: setDice(6, 5) passes
// 6, 5, 0, 0. A double played as four dice needs all four arguments.
void BGDrawRecorder::setDice(int d0, int d1, int d2, int d3)
{
    setrealdice(0, d0);
    setrealdice(1, d1);
    setrealdice(2, d2);
    setrealdice(3, d3);
}

// Looks up by cache key, not by pixels. Copies of a loaded pixmap are found, but a newly made one
// with equal pixels is logged by size, such as "?40x38".
QString BGDrawRecorder::pictureName(const QPixmap& picture) const
{
    if (picture.isNull())
        return QStringLiteral("null");
    return names.value(picture.cacheKey(), QStringLiteral("?%1x%2").arg(picture.width()).arg(picture.height()));
}

void BGDrawRecorder::SetGameSize(int width, int height)
{
    record(QStringLiteral("SetGameSize(%1)").arg(args({width, height})));
    QVLGame::SetGameSize(width, height);
}

void BGDrawRecorder::SetForegroundColor(int colorref)
{
    // Padded to six hex digits, so 255 is logged as 0x0000ff.
    record(QStringLiteral("SetForegroundColor(0x%1)").arg(colorref, 6, 16, QLatin1Char('0')));
    QVLGame::SetForegroundColor(colorref);
}

void BGDrawRecorder::SetBackgroundColor(int colorref)
{
    record(QStringLiteral("SetBackgroundColor(0x%1)").arg(colorref, 6, 16, QLatin1Char('0')));
    QVLGame::SetBackgroundColor(colorref);
}

void BGDrawRecorder::SetFont(QString family, int pixelSize, bool bold, bool italic, bool underline)
{
    record(QStringLiteral("SetFont(%1,%2)").arg(family, args({pixelSize, bold, italic, underline})));
    QVLGame::SetFont(family, pixelSize, bold, italic, underline);
}

void BGDrawRecorder::SetPenSize(int width)
{
    record(QStringLiteral("SetPenSize(%1)").arg(width));
    QVLGame::SetPenSize(width);
}

void BGDrawRecorder::UpdateScreen()
{
    record(QStringLiteral("UpdateScreen()"));
    QVLGame::UpdateScreen();
}

void BGDrawRecorder::DrawLine(int x1, int y1, int x2, int y2)
{
    record(QStringLiteral("DrawLine(%1)").arg(args({x1, y1, x2, y2})));
    QVLGame::DrawLine(x1, y1, x2, y2);
}

void BGDrawRecorder::DrawRectangle(int x, int y, int w, int h)
{
    record(QStringLiteral("DrawRectangle(%1)").arg(args({x, y, w, h})));
    QVLGame::DrawRectangle(x, y, w, h);
}

void BGDrawRecorder::FillRectangle(int x, int y, int w, int h)
{
    record(QStringLiteral("FillRectangle(%1)").arg(args({x, y, w, h})));
    QVLGame::FillRectangle(x, y, w, h);
}

void BGDrawRecorder::DrawOval(int x, int y, int w, int h)
{
    record(QStringLiteral("DrawOval(%1)").arg(args({x, y, w, h})));
    QVLGame::DrawOval(x, y, w, h);
}

void BGDrawRecorder::FillOval(int x, int y, int w, int h)
{
    record(QStringLiteral("FillOval(%1)").arg(args({x, y, w, h})));
    QVLGame::FillOval(x, y, w, h);
}

void BGDrawRecorder::DrawString(QString text, int x, int y, int w)
{
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the drawn text would be replaced too.
    record(QStringLiteral("DrawString(%1,%2)").arg(text, args({x, y, w})));
    QVLGame::DrawString(text, x, y, w);
}

void BGDrawRecorder::DrawStringCentered(QString text, int x, int y, int w)
{
    record(QStringLiteral("DrawStringCentered(%1,%2)").arg(text, args({x, y, w})));
    QVLGame::DrawStringCentered(text, x, y, w);
}

void BGDrawRecorder::DrawPic(QPixmap pic, int x, int y)
{
    record(QStringLiteral("DrawPic(%1,%2)").arg(pictureName(pic), args({x, y})));
    QVLGame::DrawPic(pic, x, y);
}

void BGDrawRecorder::DrawPic2(QPixmap pic, int x, int y, int w, int h)
{
    record(QStringLiteral("DrawPic2(%1,%2)").arg(pictureName(pic), args({x, y, w, h})));
    QVLGame::DrawPic2(pic, x, y, w, h);
}

void BGDrawRecorder::DefineHotSpot(int id, int x, int y, int w, int h, int z)
{
    record(QStringLiteral("DefineHotSpot(%1)").arg(args({id, x, y, w, h, z})));
    QVLGame::DefineHotSpot(id, x, y, w, h, z);
}

void BGDrawRecorder::RemoveAllHotSpots()
{
    record(QStringLiteral("RemoveAllHotSpots()"));
    QVLGame::RemoveAllHotSpots();
}

// Logs the call but not its result; the ids that reach HotSpot() are kept in hotSpotsHit.
int BGDrawRecorder::CheckHotSpot()
{
    record(QStringLiteral("CheckHotSpot()"));
    return QVLGame::CheckHotSpot();
}

// The # operator turns the method name into text, which joins the "step " literal. The QVLGame::
// qualifier is essential: a plain call would run this override again without end.
#define BG_RECORD_STEP(step)                                                                                           \
    void BGDrawRecorder::step()                                                                                        \
    {                                                                                                                  \
        record(QStringLiteral("step " #step));                                                                         \
        QVLGame::step();                                                                                               \
    }
BG_RECORD_STEP(DrawBG)
BG_RECORD_STEP(DrawBG_Flat)
BG_RECORD_STEP(DrawAllPieces)
BG_RECORD_STEP(DrawAllPieces_Flat)
BG_RECORD_STEP(DrawDice)
BG_RECORD_STEP(DrawDice_Flat)
BG_RECORD_STEP(DrawCube)
BG_RECORD_STEP(DrawCube_Flat)
BG_RECORD_STEP(DrawPanels)
BG_RECORD_STEP(DrawPanels_Flat)
BG_RECORD_STEP(DrawTimer)
BG_RECORD_STEP(DrawFlatTimer)
BG_RECORD_STEP(DrawPausePanels)
BG_RECORD_STEP(DrawOpeningOptions)
BG_RECORD_STEP(DrawMessages)
#undef BG_RECORD_STEP

void BGDrawRecorder::CenterBox(QString text)
{
    // Boxes carry the same "step" prefix as the macro's methods, so one filter on "step" returns
    // the whole sequence, here with the text shown.
    record(QStringLiteral("step CenterBox(%1)").arg(text));
    QVLGame::CenterBox(text);
}

void BGDrawRecorder::MsgBox4(QString first, QString second)
{
    record(QStringLiteral("step MsgBox4(%1|%2)").arg(first, second));
    QVLGame::MsgBox4(first, second);
}

void BGDrawRecorder::CenterBox2(QString first, QString second)
{
    record(QStringLiteral("step CenterBox2(%1|%2)").arg(first, second));
    QVLGame::CenterBox2(first, second);
}

void BGDrawRecorder::HotSpot(int id)
{
    // Kept apart from the drawing log, and stored before the base class acts, so an id stands
    // ahead of any others its handling triggers.
    hotSpotsHit << id;
    QVLGame::HotSpot(id);
}
