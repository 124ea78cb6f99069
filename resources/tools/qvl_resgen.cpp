// Draws the client's placeholder pictures and writes the two resource bundle lists.
//
//   qvl_resgen ICON_INFO OUTDIR
//
// ICON_INFO is the emoticon macro table ("number,macro" lines); it is expected at
// OUTDIR/crossplatform/text/iconInfo.txt already. Written:
//   OUTDIR/crossplatform/<n>.png         emoticons 10001-11969 (19 by 19)
//   OUTDIR/qvlmobilefriends/<n>.png      player pictures 0-583 (19 by 19)
//   OUTDIR/qvlmobilefriends/Ico__Overlay_{Online,Busy,DND,Offline}.png   presence badges (10 by 19)
//   OUTDIR/qvlmobilefriends/empty.png    the "no picture" picture (19 by 19, fully transparent)
//   OUTDIR/qvlmobilefriends/<window pictures>   message box backgrounds, option check marks, the chat
//                                        box controls, the chat delimiter and the window icon
//   OUTDIR/crossplatform/splash, splashVertical   the start-up splash pictures (480 by 320, 320 by 480)
//   OUTDIR/crossplatform.qrc, OUTDIR/qvlmobilefriends.qrc
// A chat command table found at OUTDIR/qvlmobilefriends/text/lineCommands.txt goes into the
// friends bundle as well.
//
// Backgrounds are real alpha: the pages show these files directly as "qrc:/..." images, where a
// colour-keyed background would show as magenta. Everything is drawn from code; no text rendering
// is used, so the output does not depend on the fonts of the build machine.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

namespace
{

// Side of the square emoticons and player pictures, and the height of the badges and the nick
// delimiter. The drawing code below uses coordinates worked out for 19 pixels, so a change here
// alone resizes the canvas but not what is drawn on it.
const int kPictureSize = 19;
const int kBadgeWidth = 10;
// Inclusive: the loop in main runs with <=, so numbers 0 to 583 give 584 files.
const int kLastPlayerPicture = 583;

// 3x5 glyphs, one row per string, '#' = ink.
const QHash<QChar, const char*>& glyphs()
{
    // The five literals of an entry join into one string of 15 characters, so the pixel at column
    // c of row r is character r * 3 + c. Every glyph must keep all five rows of three: drawText
    // does not check the length and would read beyond a shorter string. The table has digits and
    // lower-case letters only, and is built once, on the first call.
    static const QHash<QChar, const char*> table = {
        {'0', "###"
              "#.#"
              "#.#"
              "#.#"
              "###"},
        {'1', ".#."
              "##."
              ".#."
              ".#."
              "###"},
        {'2', "###"
              "..#"
              "###"
              "#.."
              "###"},
        {'3', "###"
              "..#"
              ".##"
              "..#"
              "###"},
        {'4', "#.#"
              "#.#"
              "###"
              "..#"
              "..#"},
        {'5', "###"
              "#.."
              "###"
              "..#"
              "###"},
        {'6', "###"
              "#.."
              "###"
              "#.#"
              "###"},
        {'7', "###"
              "..#"
              ".#."
              ".#."
              ".#."},
        {'8', "###"
              "#.#"
              "###"
              "#.#"
              "###"},
        {'9', "###"
              "#.#"
              "###"
              "..#"
              "###"},
        {'a', ".#."
              "#.#"
              "###"
              "#.#"
              "#.#"},
        {'b', "##."
              "#.#"
              "##."
              "#.#"
              "##."},
        {'c', ".##"
              "#.."
              "#.."
              "#.."
              ".##"},
        {'d', "##."
              "#.#"
              "#.#"
              "#.#"
              "##."},
        {'e', "###"
              "#.."
              "##."
              "#.."
              "###"},
        {'f', "###"
              "#.."
              "##."
              "#.."
              "#.."},
        {'g', ".##"
              "#.."
              "#.#"
              "#.#"
              ".##"},
        {'h', "#.#"
              "#.#"
              "###"
              "#.#"
              "#.#"},
        {'i', "###"
              ".#."
              ".#."
              ".#."
              "###"},
        {'j', "..#"
              "..#"
              "..#"
              "#.#"
              ".#."},
        {'k', "#.#"
              "#.#"
              "##."
              "#.#"
              "#.#"},
        {'l', "#.."
              "#.."
              "#.."
              "#.."
              "###"},
        {'m', "#.#"
              "###"
              "###"
              "#.#"
              "#.#"},
        {'n', "##."
              "#.#"
              "#.#"
              "#.#"
              "#.#"},
        {'o', ".#."
              "#.#"
              "#.#"
              "#.#"
              ".#."},
        {'p', "##."
              "#.#"
              "##."
              "#.."
              "#.."},
        {'q', ".#."
              "#.#"
              "#.#"
              "##."
              ".##"},
        {'r', "##."
              "#.#"
              "##."
              "#.#"
              "#.#"},
        {'s', ".##"
              "#.."
              ".#."
              "..#"
              "##."},
        {'t', "###"
              ".#."
              ".#."
              ".#."
              ".#."},
        {'u', "#.#"
              "#.#"
              "#.#"
              "#.#"
              "###"},
        {'v', "#.#"
              "#.#"
              "#.#"
              "#.#"
              ".#."},
        {'w', "#.#"
              "#.#"
              "###"
              "###"
              "#.#"},
        {'x', "#.#"
              "#.#"
              ".#."
              "#.#"
              "#.#"},
        {'y', "#.#"
              "#.#"
              ".#."
              ".#."
              ".#."},
        {'z', "###"
              "..#"
              ".#."
              "#.."
              "###"},
    };
    return table;
}

// Writes the glyph pixels straight into the image, with x and y as the top left corner of the
// first glyph. Pixels between the ink keep what was there, so text can go on top of a finished
// drawing. No painter is involved, which keeps the edges hard and the colour exact.
void drawText(QImage& img, int x, int y, const QString& text, QRgb ink)
{
    for (QChar c : text) {
        // A character without a glyph gives null here: nothing is drawn for it, but it still takes
        // its cell, because the step to the next cell is outside the test.
        const char* g = glyphs().value(c, nullptr);
        if (g) {
            // The valid() test clips ink that falls outside the picture, since setPixel must not
            // be given such coordinates.
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g[row * 3 + col] == '#' && img.valid(x + col, y + row))
                        img.setPixel(x + col, y + row, ink);
        }
        // Three columns of ink and one of space.
        x += 4;
    }
}

// Centres the line across the image; y is still the top row of the glyphs.
void drawCentredText(QImage& img, int y, const QString& text, QRgb ink)
{
    // The last glyph needs no gap after it, so n characters are 4n - 1 pixels wide. Three digits
    // take 11 pixels and start at (19 - 11) / 2 = 4 in a 19 pixel picture; four letters take 15
    // and start at 2.
    const int width = text.size() * 4 - 1;
    drawText(img, (img.width() - width) / 2, y, text, ink);
}

QImage blank(int w, int h)
{
    // A new QImage has undefined pixels, so the fill is what makes the background transparent.
    // Without it the areas no shape covers would show leftover memory.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// Spreads neighbouring seeds around the colour circle: 1 gives hue 137, 2 gives 274 and 3 gives
// 411 - 360 = 51. As 137 and 360 share no factor, the seeds 0 to 359 all get different hues, and
// player picture 360 has the hue of picture 0 again. The remainder also keeps large hash seeds
// within the 0 to 359 that fromHsv accepts.
QColor hueColour(uint seed, int saturation, int value)
{
    return QColor::fromHsv(int((seed * 137u) % 360u), saturation, value);
}

// FNV-1a hash, taken over the 16-bit units of the string instead of bytes. It depends on the text
// alone, so a tile keeps its colour from run to run; qHash may be seeded differently in each
// process. The multiplication is meant to wrap, which unsigned arithmetic allows.
uint stringSeed(const QString& s)
{
    uint h = 2166136261u;
    for (QChar c : s)
        h = (h ^ c.unicode()) * 16777619u;
    return h;
}

// Paints a rounded tile over the whole image and leaves the corners outside the curve as they
// were, so the caller must pass a cleared image. The painter ends on return, which lets the caller
// open its own: an image can have only one active painter.
void fillTile(QImage& img, const QColor& colour)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    // A one pixel pen is centred on its path. Moved in by half a pixel, the outline covers exactly
    // the outermost pixels: for 19 pixels it runs from 0.5 to 18.5.
    p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 4, 4);
}

// Builds the picture in layers: a tile coloured by the number, a pale figure, then the number
// along the bottom. The number comes last so that it stays readable where it meets the shoulders.
QImage playerPicture(int n)
{
    QImage img = blank(kPictureSize, kPictureSize);
    fillTile(img, hueColour(uint(n), 150, 200));
    {
        // The block ends this painter before drawCentredText changes the pixels directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QRectF(6.5, 2.5, 6, 6));        // head
        p.drawRoundedRect(QRectF(4, 9, 11, 4), 2, 2); // shoulders
    }
    // Three digits are what fits beside the margins. Numbers up to 583 are shown whole; a longer
    // one such as 1234 would show as 234. The glyphs fill rows 13 to 17, inside the tile's
    // outline.
    drawCentredText(img, 13, QString::number(n).right(3), qRgb(20, 20, 20));
    return img;
}

QImage badge(const QColor& colour)
{
    QImage img = blank(kBadgeWidth, kPictureSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour);
    // Centred on (5, 9.5), the middle of the 10 by 19 picture; the pixel left free on each side
    // takes the outline.
    p.drawEllipse(QRectF(1, 5.5, 8, 8));
    return img;
}

// A yellow face whose eyes and mouth follow the typed macro.
QImage smiley(const QString& macro)
{
    QImage img = blank(kPictureSize, kPictureSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // These features are looked up separately, so one face can combine them: "<:)" gets a hat and
    // a smile, ";)" a wink and a smile. The comparisons are case-sensitive and the letters tested
    // here are lower case.
    const bool nosed = macro.contains('-');
    const bool hat = macro.startsWith('<');
    const bool wink = macro.contains(';');
    const bool tears = macro.contains('\'');
    QColor face(250, 210, 40);
    // Only the fill colour changes; the mouth is still chosen by the tests further down.
    if (macro.contains('@') || macro.contains("mad") || macro.contains("angry") || macro.contains("evil"))
        face = QColor(235, 90, 60);
    p.setPen(QPen(QColor(150, 100, 0), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(1.5, 1.5, 16, 16));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 10));
    p.drawEllipse(QRectF(5.5, 6, 2.2, 2.6));
    // The left eye is already drawn. A wink replaces just the right one with a flat bar.
    if (wink)
        p.fillRect(QRectF(10.5, 7, 3, 1), QColor(40, 30, 10));
    else
        p.drawEllipse(QRectF(11, 6, 2.2, 2.6));
    if (nosed)
        p.fillRect(QRectF(9, 9, 1, 2), QColor(120, 70, 0));
    if (tears) {
        p.setBrush(QColor(80, 160, 255));
        p.drawEllipse(QRectF(4.5, 9, 2, 3));
    }

    QPen mouth(QColor(90, 30, 0), 1.3);
    p.setPen(mouth);
    // Removes the brush left from the eyes or the tear; otherwise the round mouth would be filled
    // in instead of open.
    p.setBrush(Qt::NoBrush);
    // The text after the first colon. Without a colon indexOf gives -1, so mid(0) keeps the whole
    // macro: ":p" leaves "p", while ";)" stays as it is, matches no special mouth and ends up with
    // the smile.
    const QString tail = macro.mid(macro.indexOf(':') + 1);
    // The first match wins, so the order matters. The words are searched in the whole macro, the
    // single characters only at the start of the tail: ":sad" must be caught here, or its "s"
    // would give it the straight mouth of the next branch.
    if (tail.startsWith('(') || macro.contains("sad") || macro.contains("cry")) {
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. From 30
        // over 120 degrees is the top of the ellipse, which reads as a frown; the smiles below
        // take 200 over 140 degrees, the bottom of it.
        p.drawArc(QRectF(5.5, 11.5, 8, 6), 30 * 16, 120 * 16); // frown
    } else if (tail.startsWith('|') || tail.startsWith('s') || tail.startsWith('.')) {
        p.drawLine(QPointF(6, 13), QPointF(13, 13));
    } else if (tail.startsWith('o') || tail.startsWith('*')) {
        p.drawEllipse(QRectF(8, 11, 3, 3));
    } else if (tail.startsWith('d')) {
        p.setBrush(QColor(255, 255, 255));
        // The lower half of the ellipse, closed by a straight line, so unlike an arc it can be
        // filled with white.
        p.drawChord(QRectF(5, 8, 9, 7), 180 * 16, 180 * 16); // grin
    } else if (tail.startsWith('p')) {
        p.drawArc(QRectF(5.5, 7.5, 8, 6), 200 * 16, 140 * 16);
        // Painted after the mouth line so that the tongue lies over it, and without the pen so
        // that it gets no outline.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 60, 90));
        p.drawEllipse(QRectF(9, 12.5, 3, 3)); // tongue
    } else {
        p.drawArc(QRectF(5.5, 7.5, 8, 6), 200 * 16, 140 * 16); // smile
    }
    // Last, because the cap and its white trim have to cover the top of the face.
    if (hat) {
        QPainterPath cap;
        cap.moveTo(3, 5);
        cap.lineTo(16, 5);
        cap.lineTo(13, 0);
        cap.closeSubpath();
        p.setPen(Qt::NoPen);
        p.fillPath(cap, QColor(210, 20, 30));
        p.fillRect(QRectF(2.5, 4.5, 14, 1.6), Qt::white);
    }
    return img;
}

// A coloured tile with the first letters of the code, e.g. "(cowhd)" shows "cow" over "hd".
QImage codeTile(const QString& macro)
{
    // Strips the parentheses. The caller passes only macros of more than two characters, so the
    // code is not empty.
    const QString code = macro.mid(1, macro.size() - 2);
    QString stem = code;
    // Trailing digits do not count for the colour, so numbered variants look related: "cow1" and
    // "cow2" are both seeded with "cow".
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    // A code made of digits alone would leave nothing, and all such codes would share one colour;
    // they are seeded with the full code instead.
    if (stem.isEmpty())
        stem = code;
    QImage img = blank(kPictureSize, kPictureSize);
    fillTile(img, hueColour(stringSeed(stem), 170, 190));
    const QRgb ink = qRgb(255, 255, 255);
    // Up to four characters fit on one line, and rows 7 to 11 are the middle of the 19 pixels.
    if (code.size() <= 4) {
        drawCentredText(img, 7, code, ink);
    } else {
        // Longer codes break after the fourth character: "cowhd" is drawn as "cowh" over "d". The
        // second line takes four more, and anything from the ninth character on is left out.
        drawCentredText(img, 3, code.left(4), ink);
        drawCentredText(img, 11, code.mid(4, 4), ink);
    }
    return img;
}

// The pictures of the window framework: message box backgrounds, option marks, chat controls.
struct NamedPicture {
    // Points to a string literal, so there is nothing to free. It serves both as the file name and
    // as the name in the bundle.
    const char* name;
    QImage image;
};

QImage messageBackground()
{
    // Not cleared first, because the gradient below covers every pixel.
    QImage img(340, 141, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient shade(0, 0, 0, img.height());
    shade.setColorAt(0, QColor(255, 255, 255));
    shade.setColorAt(1, QColor(222, 233, 250));
    p.fillRect(img.rect(), shade);
    p.setPen(QColor(160, 180, 215));
    // With a one pixel pen drawRect reaches one pixel past the rectangle's width and height, so
    // the right and bottom lines would fall outside the image without this adjustment.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

// A round badge at the left of the box; `warning` draws a red triangle with "!" instead of an "i".
QImage messageBadge(int w, int h, bool warning)
{
    QImage img = blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 12 pixels around the sign on the shorter side and centres it on the longer one: 200
    // by 120 gives a side of 96 at (52, 12), 100 by 120 a side of 76 at (12, 22). Both sizes must
    // be above 24, or the box would have no extent.
    const qreal side = qMin(w, h) - 24;
    const QRectF box((w - side) / 2, (h - side) / 2, side, side);
    if (warning) {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(205, 30, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The parts scale with the side: the bar covers 30 to 70 percent of the height and the dot
        // sits at 86 percent, which keeps a gap between them. Only the bar's width and the dot's
        // radius are fixed.
        p.drawRect(QRectF(box.center().x() - 3, box.top() + side * 0.3, 6, side * 0.4));
        p.drawEllipse(QPointF(box.center().x(), box.bottom() - side * 0.14), 3.5, 3.5);
    } else {
        p.setPen(QPen(QColor(0, 36, 135), 2));
        p.setBrush(QColor(60, 110, 200));
        p.drawEllipse(box);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The "i" is the reverse: dot at 25 percent, stem from 40 to 80 percent.
        p.drawEllipse(QPointF(box.center().x(), box.top() + side * 0.25), 4, 4);
        p.drawRect(QRectF(box.center().x() - 3.5, box.top() + side * 0.4, 7, side * 0.4));
    }
    // An opaque corner mark so that a painted badge can be told from a missing one.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, 4, 4), warning ? QColor(205, 30, 30) : QColor(0, 36, 135));
    return img;
}

QImage checkMark()
{
    QImage img = blank(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen reaches 4.5 pixels beyond the path on each side, so the points below keep the stroke
    // between 7.5 and 57.5 across, inside the 64 pixels. The painter has no brush by default, so
    // the open path is stroked and not filled.
    p.setPen(QPen(QColor(20, 160, 40), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(12, 34);
    tick.lineTo(27, 49);
    tick.lineTo(53, 15);
    p.drawPath(tick);
    return img;
}

// Four arrows pointing out of the corners (expand) or into the centre (contract).
QImage cornerArrows(bool outward)
{
    QImage img = blank(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 36, 135), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(16, 16);
    const QPointF corners[] = {{3, 3}, {29, 3}, {29, 29}, {3, 29}};
    for (const QPointF& corner : corners) {
        // About a third of the way from the centre to the corner: for (3, 3) that is 16 - 13 *
        // 0.35 = 11.45 on both axes. Both directions use the same line; only the end that carries
        // the head changes.
        const QPointF inner = centre + (corner - centre) * 0.35;
        const QPointF tip = outward ? corner : inner;
        const QPointF tail = outward ? inner : corner;
        p.drawLine(tail, tip);
        // The two strokes of the head run back from the tip, one along each axis. Their signs come
        // from the direction of the line, so one formula serves all four corners: the outward
        // arrow at (3, 3) gets strokes to about (6.8, 3) and (3, 6.8).
        const QPointF back = (tail - tip) * 0.45;
        p.drawLine(tip, tip + QPointF(back.x(), 0));
        p.drawLine(tip, tip + QPointF(0, back.y()));
    }
    return img;
}

// A diamond centred on (4, 9.5), the middle of the picture. ChatTracker loads it from the bundle
// and puts it in front of each message it writes to the chat box.
QImage nickDelimiter()
{
    QImage img = blank(8, kPictureSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 36, 135));
    QPainterPath diamond;
    diamond.moveTo(4, 5);
    diamond.lineTo(7.5, 9.5);
    diamond.lineTo(4, 14);
    diamond.lineTo(0.5, 9.5);
    diamond.closeSubpath();
    p.drawPath(diamond);
    return img;
}

QImage windowIcon()
{
    QImage img = blank(32, 32);
    // The tile comes first: fillTile has closed its painter by the time the one below opens on the
    // same image.
    fillTile(img, QColor(0, 36, 135));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QRectF(11, 5, 10, 10));
    p.drawRoundedRect(QRectF(6, 17, 20, 10), 4, 4);
    return img;
}

// The start-up splash: a board with a few checkers, landscape or portrait.
QImage splash(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0, 36, 135));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const bool portrait = height > width;
    // The proportions keep the board near square in the upright picture and wide in the other: 320
    // by 480 gives 256 by 240 at (32, 120), 480 by 320 gives 384 by 243.2 at (48, 38.4).
    const QRectF board = portrait ? QRectF(width * 0.1, height * 0.25, width * 0.8, height * 0.5)
                                  : QRectF(width * 0.1, height * 0.12, width * 0.8, height * 0.76);
    p.setPen(QPen(QColor(92, 54, 24), 6));
    p.setBrush(QColor(236, 220, 186));
    p.drawRoundedRect(board, 6, 6);
    p.setPen(Qt::NoPen);
    // Twelve points and the bar, which is as wide as a point.
    const qreal pointWidth = board.width() / 13.0;
    const qreal pointHeight = board.height() * 0.42;
    for (int i = 0; i < 12; ++i) {
        // Column 6 is kept free for the bar: point 5 is in column 5, point 6 in column 7 and point
        // 11 in column 12.
        const qreal x = board.left() + pointWidth * (i + (i >= 6 ? 1 : 0));
        p.setBrush(i % 2 ? QColor(40, 40, 40) : QColor(176, 24, 32));
        QPainterPath top;
        top.moveTo(x, board.top());
        top.lineTo(x + pointWidth, board.top());
        top.lineTo(x + pointWidth / 2, board.top() + pointHeight);
        top.closeSubpath();
        p.drawPath(top);
        // The colours are swapped against the top row, so points that face each other differ.
        p.setBrush(i % 2 ? QColor(176, 24, 32) : QColor(40, 40, 40));
        QPainterPath bottom;
        bottom.moveTo(x, board.bottom());
        bottom.lineTo(x + pointWidth, board.bottom());
        bottom.lineTo(x + pointWidth / 2, board.bottom() - pointHeight);
        bottom.closeSubpath();
        p.drawPath(bottom);
    }
    p.setBrush(QColor(92, 54, 24));
    p.drawRect(QRectF(board.left() + pointWidth * 6, board.top(), pointWidth, board.height()));
    // Slightly under half a point, so a checker stays inside its column. The centres below are 2r
    // apart, which makes the checkers of a stack touch, with the first one touching the board's
    // edge.
    const qreal r = pointWidth * 0.45;
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(board.left() + pointWidth * 0.5, board.top() + r * (1 + 2 * i)), r, r);
        p.setBrush(QColor(30, 30, 30));
        p.drawEllipse(QPointF(board.left() + pointWidth * 0.5, board.bottom() - r * (1 + 2 * i)), r, r);
    }
    return img;
}

// main saves each entry under its name and puts the same name on the friends list, so a picture
// added here reaches the bundle without further changes. The names are what the client asks for,
// as in ":/ico_Nick_Delimiter.png".
QList<NamedPicture> windowPictures()
{
    return {{"messageBoxBackground.png", messageBackground()},
            {"messageBoxBackground_Large.png", messageBadge(200, 120, false)},
            {"errorBoxBackground_Large.png", messageBadge(100, 120, true)},
            {"blankTransparent-64-icon.png", blank(64, 64)},
            {"greenCheckmark-64-icon.png", checkMark()},
            {"expandLarge.png", cornerArrows(true)},
            {"contractLarge.png", cornerArrows(false)},
            {"ico_Nick_Delimiter.png", nickDelimiter()}};
}

// Names the format itself, because QImage would otherwise go by the file's extension and the
// splash files have none. It also reports the failure, so callers only need to stop.
bool save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "qvl_resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Writes a resource list in which each file lives in the folder but is known by its bare name, so
// "qvlmobilefriends/12.png" is read as ":/12.png". The folder is taken relative to the list's own
// place. Names go in without escaping and must hold no XML special characters.
bool writeQrc(const QString& path, const QString& folder, const QStringList& files)
{
    // Written under a temporary name first, so a failed open leaves the old list as it was.
    QFile f(path + ".tmp");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString& name : files)
        out << "    <file alias=\"" << name << "\">" << folder << '/' << name << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    f.close();
    // QFile::rename does not overwrite, so the old list has to go first. On the first run there is
    // none, and the result of remove is not needed.
    QFile::remove(path);
    return f.rename(path);
}

} // namespace

// Works in stages and stops at the first failure: 2 for a wrong call, 1 for everything else. The
// lists are written last, so a run that fails while drawing leaves the previous lists in place,
// though some pictures may be new already.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvl_resgen ICON_INFO OUTDIR\n");
        return 2;
    }
    const QString infoPath = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QString cross = out.filePath("crossplatform");
    const QString friends = out.filePath("qvlmobilefriends");
    // mkpath also creates missing parents and succeeds when the folder exists, so the tool can be
    // run again over its own output.
    if (!QDir().mkpath(cross) || !QDir().mkpath(friends)) {
        std::fprintf(stderr, "qvl_resgen: cannot create %s\n", argv[2]);
        return 1;
    }

    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "qvl_resgen: cannot read %s\n", argv[1]);
        return 1;
    }
    // Goes into the bundle under its place in OUTDIR, whatever path was given as ICON_INFO; the
    // table is only read here, not copied.
    QStringList crossFiles{QStringLiteral("text/iconInfo.txt")};
    while (!info.atEnd()) {
        const QString line = QString::fromLatin1(info.readLine()).trimmed();
        const int comma = line.indexOf(',');
        bool ok = false;
        const int n = line.left(comma).toInt(&ok);
        // The comma needs its own test: without one, left(-1) returns the whole line, and a line
        // such as "123" would pass as a number. Blank lines and headings are skipped here as well.
        if (comma < 0 || !ok)
            continue;
        // Split at the first comma only, so a macro may contain commas itself.
        const QString macro = line.mid(comma + 1);
        // At least one character is needed between the parentheses, so "()" is drawn as a face and
        // not as an empty tile.
        const bool isCode = macro.size() > 2 && macro.startsWith('(') && macro.endsWith(')');
        const QString name = QString::number(n) + ".png";
        if (!save(isCode ? codeTile(macro) : smiley(macro), cross + '/' + name))
            return 1;
        crossFiles << name;
    }

    // Read by content, so the names need no extension.
    if (!save(splash(480, 320), cross + "/splash") || !save(splash(320, 480), cross + "/splashVertical"))
        return 1;
    crossFiles << "splash" << "splashVertical";

    QStringList friendFiles;
    for (int n = 0; n <= kLastPlayerPicture; ++n) {
        const QString name = QString::number(n) + ".png";
        if (!save(playerPicture(n), friends + '/' + name))
            return 1;
        friendFiles << name;
    }
    const struct {
        const char* name;
        QColor colour;
    } badges[] = {{"Ico__Overlay_Online.png", QColor(46, 184, 46)},
                  {"Ico__Overlay_Busy.png", QColor(240, 160, 0)},
                  {"Ico__Overlay_DND.png", QColor(208, 32, 32)},
                  {"Ico__Overlay_Offline.png", QColor(154, 154, 154)}};
    for (const auto& b : badges) {
        if (!save(badge(b.colour), friends + '/' + b.name))
            return 1;
        friendFiles << b.name;
    }
    if (!save(blank(kPictureSize, kPictureSize), friends + "/empty.png"))
        return 1;
    friendFiles << "empty.png";
    for (const NamedPicture& picture : windowPictures()) {
        if (!save(picture.image, friends + '/' + picture.name))
            return 1;
        friendFiles << picture.name;
    }
    // Window icons are read by content, so PNG data serves where the ICO writer is missing.
    const QString iconPath = friends + "/VelmorFriends.ico";
    // The second save runs only when the first fails, and only it prints an error, so a missing
    // ICO writer alone goes unreported.
    if (!windowIcon().save(iconPath, "ICO") && !save(windowIcon(), iconPath))
        return 1;
    friendFiles << "VelmorFriends.ico";
    // Listed only when present, because the resource compiler stops at a listed file it cannot
    // find.
    if (QFile::exists(friends + "/text/lineCommands.txt"))
        friendFiles << "text/lineCommands.txt";

    if (!writeQrc(out.filePath("crossplatform.qrc"), "crossplatform", crossFiles) ||
        !writeQrc(out.filePath("qvlmobilefriends.qrc"), "qvlmobilefriends", friendFiles)) {
        std::fprintf(stderr, "qvl_resgen: cannot write the resource lists\n");
        return 1;
    }
    return 0;
}
