// Texts on the board: the standing notices, the notice boxes that a later redraw removes, the
// in-board question with its Accept and Reject hot spots, and the boxes nothing calls.
#include "BGHotSpots.h"
#include "QVLGame.h"

#include <QFont>
#include <QFontMetrics>

namespace
{

const int kBlack = 0x000000;
const int kWhite = 0xFFFFFF;
const int kYellow = 0x00FFFF;
const int kGrey = 0x868686;
const int kLightPanel = 0xFFE4E4;
const int kLightBox = 0xFFE0E0;
const QString kVerdana = QStringLiteral("Verdana");
const int kAnswerPic = 4; // actionButtonPics: Accept and Reject
const int kPlatePadX = 10;
const int kPlatePadY = 4;

} // namespace

void QVLGame::DrawMessages()
{
    if (ownSeat < 0) {
        SetForegroundColor(kYellow);
        SetFont(kVerdana, 12, true, true, false);
        DrawSizeString(QStringLiteral("Watching"), 20, 300, 200);
    }
    if (showCrawfordLabel && TestCrawfordRule()) {
        SetForegroundColor(kYellow);
        SetFont(kVerdana, 12, true, true, false);
        if (flatBoard)
            DrawSizeStringCentered(QStringLiteral("Crawford"), 662, 214, 117);
        else
            DrawSizeStringCentered(QStringLiteral("Crawford"), 312, 435, 151);
    }
}

// The notice boxes' light plate: light fill, black top and left edges, grey right and bottom.
static void drawLightPlate(QVLGame& g, int x, int y, int w, int h)
{
    g.SetForegroundColor(kLightPanel);
    g.FillRectangle(x, y, w, h);
    g.SetForegroundColor(kBlack);
    g.FillRectangle(x, y, w, 2);
    g.FillRectangle(x, y, 2, h);
    g.SetForegroundColor(kGrey);
    g.FillRectangle(x + w - 2, y + 1, 2, h - 1);
    g.FillRectangle(x + w - 1, y, 2, h);
    g.FillRectangle(x + 1, y + h - 2, w - 1, 2);
    g.FillRectangle(x, y + h - 1, w, 2);
}

// The notice box's frame and icon.
static void drawNoticeFrame(QVLGame& g, int x, int y)
{
    drawLightPlate(g, x, y, 400, g.PicHeight(g.msgBoxIcon) + 8);
    g.DrawSizePic(g.msgBoxIcon, x + 4, y + 4);
    g.SetFont(kVerdana, 10, true, false, false);
    g.SetForegroundColor(kBlack);
}

void QVLGame::CenterBox(QString text)
{
    const int x = flatBoard ? 86 : 126;
    const int y = flatBoard ? 198 : 158;
    SetPenSize(1);
    drawNoticeFrame(*this, x, y);
    DrawSizeString(text, x + 37, y + 22, 500);
}

// Unlike the one-line box, the pen width in force is kept.
void QVLGame::CenterBox2(QString line1, QString line2)
{
    const int x = flatBoard ? 86 : 126;
    const int y = flatBoard ? 198 : 158;
    drawNoticeFrame(*this, x, y);
    DrawSizeString(line1, x + 37, y + 12, 500);
    DrawSizeString(line2, x + 37, y + 42, 500);
}

void QVLGame::MsgBox4(QString first, QString second)
{
    using namespace BGHotSpot;
    if (flatBoard)
        DrawSizePic(msgBoxIcon, 325, 202);
    else
        DrawSizePic(msgBoxIcon, 389, 162);
    PromptUser(first, second);
    const Rect accept = flatBoard ? kAcceptFlat : kAccept3D;
    const Rect reject = flatBoard ? kRejectFlat : kReject3D;
    const QPixmap& answer = actionButtonPics[kAnswerPic];
    DrawSizePic(answer, accept.x, accept.y);
    if (ownSeat >= 0) {
        DefineHotSpot(Accept, accept.x, accept.y, PicWidth(answer), PicHeight(answer), Accept);
        DefineHotSpot(Reject, reject.x, reject.y, PicWidth(answer), PicHeight(answer), Reject);
    }
    UpdateScreen();
}

// The question's lines on the light plate, sized to the text in canvas pixels: a centred line's
// middle lies 7 above its y.
void QVLGame::PromptUser(QString first, QString second)
{
    const int x = flatBoard ? 344 : 414;
    const int lower = flatBoard ? 220 : 160;
    const int upper = flatBoard ? 180 : 130;
    SetPenSize(3);
    SetFont(kVerdana, 18, true, false, false);
    QFont font(kVerdana);
    font.setPixelSize(18);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int textWidth = qMax(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    const int top = scaled(second.isEmpty() ? lower : upper) - 7 - metrics.height() / 2;
    const int bottom = scaled(lower) - 7 + (metrics.height() + 1) / 2;
    const int plateWidth = textWidth + 2 * kPlatePadX;
    drawLightPlate(*this, scaled(x) + scaled(300) / 2 - plateWidth / 2, top - kPlatePadY, plateWidth,
                   bottom - top + 2 * kPlatePadY);
    SetForegroundColor(kBlack);
    if (second.isEmpty()) {
        DrawSizeStringCentered(first, x, lower, 300);
    } else {
        DrawSizeStringCentered(first, x, upper, 300);
        DrawSizeStringCentered(second, x, lower, 300);
    }
    UpdateScreen();
}

// A small box with up to three centred lines: black frame, light face 4 units inside.
static void drawSmallBox(QVLGame& g, int x, int y, int w, int h, const QStringList& lines)
{
    g.SetForegroundColor(kBlack);
    g.FillRectangle(x, y, w, h);
    g.SetForegroundColor(kLightBox);
    g.FillRectangle(x + 4, y + 4, w - 8, h - 8);
    g.SetFont(kVerdana, 11, true, false, false);
    g.SetForegroundColor(kBlack);
    // Lines 20 apart around the box's middle; a centred line's middle lies 7 above its y.
    const int firstY = y + h / 2 - 10 * (int(lines.size()) - 1) + 7;
    for (int i = 0; i < lines.size(); ++i)
        g.DrawSizeStringCentered(lines.at(i), x, firstY + 20 * i, w);
}

void QVLGame::DisplayMsg(const char* first, const char* second, const char* third)
{
    SetPenSize(2);
    MainDraw();
    const QString a = QString::fromUtf8(first ? first : "");
    if (!second && !third) {
        drawSmallBox(*this, flatBoard ? 363 : 439, flatBoard ? 214 : 173, 208, 29, {a});
    } else {
        QStringList lines = {a, QString::fromUtf8(second ? second : "")};
        if (third)
            lines << QString::fromUtf8(third);
        drawSmallBox(*this, flatBoard ? 363 : 439, flatBoard ? 197 : 156, 184, 74, lines);
    }
    UpdateScreen();
}

void QVLGame::DisplayMsg2(const char* first, const char* second)
{
    SetPenSize(2);
    MainDraw();
    if (flatBoard) {
        drawSmallBox(*this, 363, 214, 208, 29, {QString::fromUtf8(first ? first : "")});
    } else {
        DrawSizePic(msgBoxIcon, 276, 156);
        SetFont(kVerdana, 18, true, false, false);
        SetForegroundColor(kWhite);
        DrawSizeString(QString::fromUtf8(first ? first : ""), 309, 184, 300);
        if (second)
            DrawSizeString(QString::fromUtf8(second), 309, 204, 300);
    }
    UpdateScreen();
}
