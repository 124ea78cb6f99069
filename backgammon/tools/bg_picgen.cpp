// Draws the backgammon board pictures and writes their resource bundle list.
//
//   bg_picgen OUTDIR
//
// Written: OUTDIR/pictures/<id>.png for every picture of BGPictures::all() and OUTDIR/bgpictures.qrc,
// which serves each as ":/res/<id>". The game loads them with a transparent colour: a masked
// picture is drawn with antialiasing on a transparent canvas, then every pixel less than half
// covered becomes the key colour and every other pixel opaque, so no fringe of the key shows.
// Boards are fully opaque (the canvas is not cleared between redraws) and hold no key pixel.
// Everything is drawn from code; captions use the build machine's sans-serif font.

#include "BGBoardGeometry.h"
#include "BGPictureSet.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace
{

using namespace BGPictures;

// Colours are kept as ints with red in the low byte, then green, then blue. 0x0000FF is therefore
// pure red, where a Qt QRgb of the same number would be blue.
QColor fromColorref(int c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// t runs from 0 (all a) to 1 (all b); outside it a channel could leave 0 to 255. Adding 0.5 before
// the cast rounds to the nearest whole number.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor(int(a.red() + (b.red() - a.red()) * t + 0.5), int(a.green() + (b.green() - a.green()) * t + 0.5),
                  int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

// A small deterministic generator, so the pictures are the same on every build.
struct Noise {
    // The 32-bit state is meant to wrap round, which unsigned arithmetic guarantees.
    quint32 state;
    // The multiplication spreads small neighbouring seeds, such as 31, 32 and 33 for the wood of
    // the 3D boards, far apart, so that the boards do not share their grain.
    explicit Noise(quint32 seed) : state(seed * 2654435761u + 1) {}
    // One step of a linear congruential generator. The lowest 8 bits are dropped because they vary
    // least in such a generator, and the 24 left are divided by 2 to the 24, so the result lies in
    // [0, 1). The pictures depend on the number and order of calls: one more call shifts whatever
    // is drawn from the same generator after it.
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    }
};

// The size is in pixels, not points, so the screen resolution does not change the captions. The
// style hint steers Qt to another sans-serif font if the named family is not installed.
QFont font(int pixels, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Text centred in a rectangle; shrinks the font until the text fits the width.
void centredText(QPainter& p, const QRectF& r, const QString& text, int pixels, const QColor& colour, bool bold = true)
{
    QFont f = font(pixels, bold);
    // Two pixels of the width are kept free. The loop stops at 6 pixels even if the text is still
    // too wide, so it ends for any caption.
    while (pixels > 6 && QFontMetricsF(f).horizontalAdvance(text) > r.width() - 2)
        f = font(--pixels, bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// A negative key means that there is no transparent colour and matches nothing. Alpha is not
// compared.
bool isKey(QRgb c, int key)
{
    return key >= 0 && qRed(c) == (key & 0xFF) && qGreen(c) == ((key >> 8) & 0xFF) && qBlue(c) == ((key >> 16) & 0xFF);
}

// Opaque pixels must never match a key colour the game uses, or they would turn transparent.
QRgb avoidKeys(QRgb c)
{
    // Flipping the lowest blue bit changes the colour by a single step, too little to see, but the
    // pixel no longer equals the key it was compared with.
    for (int key : {kKeyPanel, kKeyFlat, kKeyDice[0], kKeyDice[1], kKeyDice[2]})
        if (isKey(c, key))
            return qRgb(qRed(c), qGreen(c), qBlue(c) ^ 1);
    return c;
}

// A new QImage holds undefined pixels, so the canvas has to be cleared before anything is blended
// onto it. finishMasked() later reads the coverage from the alpha built up here.
QImage transparentCanvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage finishMasked(const QImage& drawn, int key)
{
    // Leaving the premultiplied format restores the full colour of partly covered edge pixels.
    // Without this step they would become a dark rim once they are made opaque.
    QImage img = drawn.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = fromColorref(key).rgb();
    // Alpha 127 becomes the key, 128 stays as an opaque pixel. Only the pixels that stay go
    // through avoidKeys(); running it over the key colour as well would break the mask.
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qAlpha(line[x]) < 128 ? keyRgb : avoidKeys(qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])));
    }
    // RGB32 carries no alpha, so from here on transparency is expressed by the key colour alone.
    return img.convertToFormat(QImage::Format_RGB32);
}

// Used where no key is cut out. The colours are still moved off the keys, because the 3D felt is
// painted from the very colour the dice are keyed with and exact matches can occur there.
QImage finishOpaque(const QImage& drawn)
{
    QImage img = drawn.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = avoidKeys(line[x]);
    }
    return img;
}

// The corners must follow the outline in order, or the polygon crosses itself.
QPolygonF quad(QPointF a, QPointF b, QPointF c, QPointF d)
{
    return QPolygonF({a, b, c, d});
}

// ---------------------------------------------------------------------------------------------
// Boards

struct BoardColours {
    QColor frame;  // the wood of the frame
    QColor field;  // the playing surface
    QColor pointA; // odd points
    QColor pointB; // even points
    QColor strip;  // number strips
    QColor digits;
    QColor plate; // light plate under the option boxes
};

// 3D boards; the field colour is the one the 3D dice are keyed with.
const BoardColours kBoards3D[kBoards] = {
    {QColor(74, 40, 22), fromColorref(kKeyDice[0]), QColor(232, 214, 170), QColor(150, 32, 28), QColor(36, 22, 14),
     QColor(240, 226, 190), QColor(236, 226, 200)},
    {QColor(46, 54, 68), fromColorref(kKeyDice[1]), QColor(34, 56, 108), QColor(168, 72, 46), QColor(24, 28, 38),
     QColor(226, 232, 240), QColor(232, 234, 238)},
    {QColor(58, 42, 28), fromColorref(kKeyDice[2]), QColor(238, 230, 204), QColor(116, 30, 42), QColor(30, 24, 16),
     QColor(236, 232, 210), QColor(230, 232, 214)},
};

// Only kBoards3D takes its field colours from the dice keys; here they are plain values. Each row
// follows the member order of BoardColours, and its position in the table is the board index.
const BoardColours kBoardsFlat[kBoards] = {
    {QColor(96, 58, 30), QColor(34, 112, 64), QColor(236, 228, 208), QColor(184, 40, 36), QColor(40, 26, 14),
     QColor(244, 232, 200), QColor(236, 228, 206)},
    {QColor(52, 54, 62), QColor(44, 86, 140), QColor(226, 228, 234), QColor(22, 34, 68), QColor(26, 28, 34),
     QColor(226, 230, 240), QColor(228, 232, 238)},
    {QColor(84, 54, 32), QColor(204, 176, 126), QColor(124, 70, 34), QColor(44, 40, 38), QColor(40, 28, 18),
     QColor(240, 228, 200), QColor(238, 230, 212)},
};

// Wood: a vertical shade with fine grain lines.
void paintWood(QPainter& p, const QRectF& r, const QColor& base, quint32 seed)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(118));
    g.setColorAt(0.5, base);
    g.setColorAt(1, base.darker(118));
    p.fillRect(r, g);
    Noise n(seed);
    p.save();
    // The lines run up to 8 units past the right edge and swing above and below their row, so the
    // clip is needed to keep them inside the wood.
    p.setClipRect(r);
    // Each row takes its tone, strength, pen width, wave height, phase and wave length from the
    // generator in this order; the distance to the next row, 1.5 to 4 units, comes last.
    for (double y = r.top(); y < r.bottom(); y += 1.5 + n.next() * 2.5) {
        const bool light = n.next() < 0.5;
        QColor c = light ? base.lighter(135) : base.darker(140);
        c.setAlpha(18 + int(n.next() * 30));
        p.setPen(QPen(c, 0.6 + n.next()));
        QPainterPath path;
        const double amp = 0.6 + n.next() * 1.6;
        const double phase = n.next() * 6.28;
        const double period = 60 + n.next() * 140;
        path.moveTo(r.left(), y);
        for (double x = r.left(); x <= r.right() + 8; x += 8)
            path.lineTo(x, y + amp * std::sin(phase + x / period * 6.28));
        p.drawPath(path);
    }
    p.restore();
}

// Felt: the colour with a faint speckle and a light falling from the top.
void paintFelt(QPainter& p, const QPolygonF& area, const QColor& base, quint32 seed, bool perspective)
{
    const QRectF r = area.boundingRect();
    // In perspective the far upper edge is darker and the near one lighter. Flat boards are shaded
    // the other way round.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, perspective ? base.darker(112) : base.lighter(104));
    g.setColorAt(1, perspective ? base.lighter(106) : base.darker(106));
    // Pen and brush are set before save(), so they stay on the painter after the call: no outline,
    // and the felt gradient as fill. Code that follows has to set its own before it draws a shape.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPolygon(area);
    p.save();
    QPainterPath clip;
    clip.addPolygon(area);
    p.setClipPath(clip);
    Noise n(seed);
    // One speckle for about six square units of the bounding box: a flat half of 245 x 404 gets
    // 16496. In a slanted area the ones that fall outside the outline are removed by the clip.
    const int dots = int(r.width() * r.height() / 6);
    for (int i = 0; i < dots; ++i) {
        QColor c = n.next() < 0.5 ? base.lighter(112) : base.darker(112);
        c.setAlpha(40);
        p.fillRect(QRectF(r.left() + n.next() * r.width(), r.top() + n.next() * r.height(), 1, 1), c);
    }
    p.restore();
}

// A shadow inside the top and left edges of a sunken area.
void innerShadow(QPainter& p, const QPolygonF& area, double depth)
{
    p.save();
    QPainterPath clip;
    clip.addPolygon(area);
    p.setClipPath(clip);
    p.setBrush(Qt::NoBrush);
    // Each pass moves the outline one unit further right and down and paints it fainter; with
    // depth 4 the alphas are 90, 67, 45 and 22. The lower and right edges are pushed outside the
    // clip, so the shadow shows at the top and left only.
    for (int i = 0; i < int(depth); ++i) {
        p.setPen(QPen(QColor(0, 0, 0, int(90 * (1.0 - i / depth))), 1));
        p.drawPolygon(area.translated(i + 0.5, i + 0.5));
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    // The closing outline is drawn after restore(), because the clip would cut its outer half
    // away.
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawPolygon(area);
}

// A raised edge: light on top and left, dark on bottom and right.
void bevel(QPainter& p, const QRectF& r, int width, int strength = 70)
{
    // The rings go from the outside in and grow weaker: width 3 at strength 80 gives light alphas
    // of 80, 53 and 26, with 20 more on the dark sides. Strength must not exceed 235, or the dark
    // alpha would leave the range up to 255.
    for (int i = 0; i < width; ++i) {
        const QRectF e = r.adjusted(i + 0.5, i + 0.5, -i - 0.5, -i - 0.5);
        const int a = strength * (width - i) / width;
        p.setPen(QPen(QColor(255, 255, 255, a), 1));
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(QPen(QColor(0, 0, 0, a + 20), 1));
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    }
}

// Serves points in both directions, since the shading runs from the middle of the base to the
// apex, wherever that lies. The apex may be off centre, which is how the 3D boards lean their
// points. Both base corners must have the same y, because only that of baseLeft is used for the
// shading and the ridge.
void paintPoint(QPainter& p, QPointF baseLeft, QPointF baseRight, QPointF apex, const QColor& colour)
{
    const QPolygonF tri({baseLeft, baseRight, apex});
    QLinearGradient g(QPointF((baseLeft.x() + baseRight.x()) / 2, baseLeft.y()), apex);
    g.setColorAt(0, colour.lighter(108));
    g.setColorAt(1, colour.darker(112));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(150), 1));
    p.drawPolygon(tri);
    // A fine line down the middle gives the point a slight ridge.
    QColor ridge = colour.lighter(125);
    ridge.setAlpha(90);
    p.setPen(QPen(ridge, 1));
    p.drawLine(QPointF((baseLeft.x() + baseRight.x()) / 2, baseLeft.y()), apex);
}

// Draws the digits only. The caller must have filled the dark band before, or the light digits
// land on bare wood.
void paintStrip(QPainter& p, const BGSlotRect& r, const QString& text, const BoardColours& c, int pixels)
{
    const QRectF rect(r.x, r.y, r.w, r.h);
    centredText(p, rect, text, pixels, c.digits);
}

void paintPlate(QPainter& p, const QRectF& r, const QColor& colour)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(104));
    g.setColorAt(1, colour.darker(108));
    p.fillRect(r, g);
    bevel(p, r, 2, 60);
}

// The plain fill goes down first and the shadow, 3 units deep, on top of it, so the area looks cut
// into the frame.
void paintRecess(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.fillRect(r, colour);
    innerShadow(p, QPolygonF(r), 3);
}

QImage board3D(int b)
{
    const BoardColours& c = kBoards3D[b];
    // The pixels are undefined until paintWood() has covered the full image with opaque colour, so
    // that call has to come before the rest of the drawing.
    QImage img(kBoard3DWidth, kBoard3DHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintWood(p, QRectF(img.rect()), c.frame, 31 + b);

    // The playing field in perspective: the far (upper) edge is narrower.
    const QPolygonF left = quad({102, 19}, {350, 19}, {337, 377}, {42, 377});
    const QPolygonF right = quad({392, 19}, {637, 19}, {686, 377}, {391, 377});
    const QPolygonF bar = quad({350, 19}, {392, 19}, {391, 377}, {337, 377});
    // A darker rim of the frame around the field.
    p.setPen(QPen(c.frame.darker(160), 5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(quad({100, 17}, {639, 17}, {688, 379}, {40, 379}));
    paintFelt(p, left, c.field, 7 + b, true);
    paintFelt(p, right, c.field, 9 + b, true);

    using namespace BGGeometry;
    // The near points have bases 46 units wide on the lower edge and tips at y 214. The far points
    // in the next loop are narrower, 38 units, with tips at y 166, which supports the perspective.
    // The lean tables shift only the tips sideways, so that the points follow the slant of the
    // field.
    for (int n = 1; n <= 12; ++n) {
        const double x = kPointX3D[n];
        const QColor& colour = (n % 2) ? c.pointA : c.pointB;
        paintPoint(p, {x - 3, 376.5}, {x + 43, 376.5}, {x + 20 + 4.4 * kLowerLean3D[n], 214}, colour);
    }
    for (int n = 13; n <= 24; ++n) {
        const double x = kPointX3D[n];
        const QColor& colour = (n % 2) ? c.pointA : c.pointB;
        paintPoint(p, {x, 19.5}, {x + 38, 19.5}, {x + 19 + 1.15 * upperLean3D(n, 4), 166}, colour);
    }
    // The shadow goes on after the points, so that it falls across them as well as on the felt.
    innerShadow(p, left, 6);
    innerShadow(p, right, 6);

    // The bar, raised above the field, with its hinges.
    {
        QLinearGradient g(337, 0, 392, 0);
        g.setColorAt(0, c.frame.darker(130));
        g.setColorAt(0.3, c.frame.lighter(135));
        g.setColorAt(0.7, c.frame.lighter(115));
        g.setColorAt(1, c.frame.darker(140));
        p.setBrush(g);
        p.setPen(QPen(c.frame.darker(180), 1));
        p.drawPolygon(bar);
        for (double y : {70.0, 300.0}) {
            // Follows the slanting left edge of the bar, which moves 13 units to the left over the
            // 358 units of field height, and stays 8 units inside it. At y 70 this gives 350 -
            // 1.85 + 8 = 356.15, at y 300 about 347.8.
            const double xl = 350 - (y - 19) * 13 / 358 + 8;
            const QRectF hinge(xl, y, 392 - xl - 8 + (y - 19) * 1 / 358, 14);
            QLinearGradient h(hinge.topLeft(), hinge.bottomLeft());
            h.setColorAt(0, QColor(235, 215, 150));
            h.setColorAt(1, QColor(140, 110, 50));
            p.setBrush(h);
            p.setPen(QPen(QColor(90, 70, 30), 1));
            p.drawRoundedRect(hinge, 2, 2);
        }
    }

    // Trays for the borne-off checkers, to the right of the field; the cube rests between them.
    const QPolygonF oppTray = quad({643, 39}, {713, 39}, {726, 148}, {660, 148});
    const QPolygonF ownTray = quad({669, 189}, {750, 189}, {760, 318}, {692, 318});
    paintFelt(p, oppTray, c.field.darker(135), 13 + b, true);
    paintFelt(p, ownTray, c.field.darker(135), 17 + b, true);
    innerShadow(p, oppTray, 5);
    innerShadow(p, ownTray, 5);

    // Number strips: dark bands with light digits; highlighting inverts them.
    p.fillRect(QRectF(40, 377, 650, 17), c.strip);
    p.fillRect(QRectF(100, 0, 540, 12), c.strip);
    p.fillRect(QRectF(Slot_Number[0].x, Slot_Number[0].y, Slot_Number[0].w, Slot_Number[0].h), c.strip);
    // The numbers 13 to 24 belong to the narrower far edge and are drawn smaller, 11 pixels
    // against 13.
    for (int n = 1; n <= 24; ++n)
        paintStrip(p, Slot_Number[n], QString::number(n), c, n <= 12 ? 13 : 11);
    paintStrip(p, Slot_Number[0], QStringLiteral("OFF"), c, 12);

    // The plate under the option boxes, and the recesses of the names and scores.
    paintPlate(p, QRectF(0, 0, 88, 97), c.plate);
    const QColor recess = c.frame.darker(170);
    paintRecess(p, QRectF(72, 428, 126, 46), recess);
    paintRecess(p, QRectF(306, 428, 163, 46), recess);
    paintRecess(p, QRectF(574, 428, 126, 46), recess);
    bevel(p, QRectF(img.rect()), 3, 80);
    // The painter has to let go of the image before its pixels are converted and read.
    p.end();
    return finishOpaque(img);
}

QImage boardFlat(int b)
{
    const BoardColours& c = kBoardsFlat[b];
    // As with the 3D boards, nothing clears this image; the wood painted over its whole area does
    // that job.
    QImage img(kBoardFlatWidth, kBoardFlatHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintWood(p, QRectF(img.rect()), c.frame, 51 + b);

    // Both halves are 245 by 404 and leave the 44 units between x 285 and 329 to the bar. The
    // point bases, the bar and the tray column below repeat these edges as plain numbers, so a
    // change here has to be carried through.
    const QRectF left(40, 34, 245, 404);
    const QRectF right(329, 34, 245, 404);
    paintFelt(p, QPolygonF(left), c.field, 3 + b, false);
    paintFelt(p, QPolygonF(right), c.field, 5 + b, false);
    for (int n = 1; n <= 24; ++n) {
        // The points are placed from the slot table: the base reaches from one unit left of the
        // slot's x to 37 right of it, and the tip sits at 18, the exact middle. Changing an x in
        // the table moves the painted point with it.
        const BGSlotRect& s = Slot_Coord_Flat[n];
        const QColor& colour = (n % 2) ? c.pointA : c.pointB;
        if (n <= 12)
            paintPoint(p, {s.x - 1.0, 437.5}, {s.x + 37.0, 437.5}, {s.x + 18.0, 272}, colour);
        else
            paintPoint(p, {s.x - 1.0, 34.5}, {s.x + 37.0, 34.5}, {s.x + 18.0, 200}, colour);
    }
    innerShadow(p, QPolygonF(left), 5);
    innerShadow(p, QPolygonF(right), 5);

    // The bar between the halves.
    {
        const QRectF bar(285, 34, 44, 404);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, c.frame.darker(130));
        g.setColorAt(0.35, c.frame.lighter(130));
        g.setColorAt(1, c.frame.darker(140));
        p.fillRect(bar, g);
        p.setPen(QPen(c.frame.darker(180), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
    }

    // The tray column: two wells for the borne-off checkers, the cube between and beside them.
    const QRectF trays(577, 34, 53, 404);
    p.fillRect(trays, c.frame.darker(125));
    bevel(p, trays, 2, 60);
    // Each well is 50 by 116. The upper one ends at y 196 and the lower one starts at 280, which
    // leaves 84 units between them.
    const QRectF oppWell(578, 80, 50, 116);
    const QRectF ownWell(578, 280, 50, 116);
    paintFelt(p, QPolygonF(oppWell), c.field.darker(130), 11 + b, false);
    paintFelt(p, QPolygonF(ownWell), c.field.darker(130), 13 + b, false);
    innerShadow(p, QPolygonF(oppWell), 4);
    innerShadow(p, QPolygonF(ownWell), 4);

    // Number strips.
    p.fillRect(QRectF(40, 15, 534, 17), c.strip);
    p.fillRect(QRectF(40, 441, 534, 17), c.strip);
    p.fillRect(QRectF(Slot_Number_Flat[0].x, Slot_Number_Flat[0].y, Slot_Number_Flat[0].w, Slot_Number_Flat[0].h),
               c.strip);
    for (int n = 1; n <= 24; ++n)
        paintStrip(p, Slot_Number_Flat[n], QString::number(n), c, 13);
    paintStrip(p, Slot_Number_Flat[0], QStringLiteral("OFF"), c, 12);

    // The side panel: a recess for names and scores, a plate under the option boxes.
    const QColor recess = c.frame.darker(170);
    paintRecess(p, QRectF(640, 38, 146, 44 - 6), recess);
    paintPlate(p, QRectF(647, 72, 142, 62), c.plate);
    paintRecess(p, QRectF(640, 210, 146, 58), recess);
    paintRecess(p, QRectF(640, 414, 146, 42), recess);
    bevel(p, QRectF(img.rect()), 3, 80);
    p.end();
    return finishOpaque(img);
}

// ---------------------------------------------------------------------------------------------
// Checkers

const QColor kStoneColours3D[kStones3D] = {QColor(238, 230, 210), QColor(48, 46, 50),  QColor(182, 30, 30),
                                           QColor(40, 82, 172),   QColor(30, 128, 62), QColor(212, 170, 48)};
// An entry's position is the distance of a picture's id from the first id of its group. The face
// and the tray edge of a checker look up the same table, so their colours agree. The first six
// entries follow the order of hues in the 3D table.
const QColor kStoneColoursFlat[kStonesFlat] = {QColor(246, 244, 238), QColor(44, 42, 48),  QColor(200, 36, 36),
                                               QColor(46, 96, 202),   QColor(36, 150, 70), QColor(236, 200, 42),
                                               QColor(132, 60, 172),  QColor(236, 130, 32)};

// A checker seen from above at an angle: the top face over its rim.
QImage stone3D(int w, int h, int faceHeight, const QColor& colour)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF top(0.5, 0.5, w - 1, faceHeight);
    // The lower ellipse is the upper one moved down by the thickness of the checker, h -
    // faceHeight - 1. The rectangle added below joins the two at the height of their centres.
    const QRectF bottom(0.5, h - faceHeight - 0.5, w - 1, faceHeight);
    QPainterPath rim;
    rim.addEllipse(bottom);
    rim.addRect(QRectF(0.5, top.center().y(), w - 1, bottom.center().y() - top.center().y()));
    // With the winding rule the overlap of ellipse and rectangle is filled and not left as a hole.
    // simplified() then merges them into one outline, so no inner edge is stroked.
    rim.setFillRule(Qt::WindingFill);
    QLinearGradient side(0, 0, w, 0);
    side.setColorAt(0, colour.darker(150));
    side.setColorAt(0.35, colour.darker(112));
    side.setColorAt(1, colour.darker(190));
    p.setPen(QPen(colour.darker(260), 1));
    p.setBrush(side);
    p.drawPath(rim.simplified());
    // The centre of the gradient sits at 35 percent of the width and 30 percent of the height,
    // which puts the light at the upper left.
    QRadialGradient face(top.left() + top.width() * 0.35, top.top() + top.height() * 0.3, w * 0.7);
    face.setColorAt(0, colour.lighter(135));
    face.setColorAt(0.6, colour);
    face.setColorAt(1, colour.darker(125));
    p.setBrush(face);
    p.setPen(QPen(colour.darker(220), 1));
    p.drawEllipse(top);
    // The groove of the face.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour.darker(140), 1.2));
    p.drawEllipse(top.adjusted(w * 0.17, faceHeight * 0.17, -w * 0.17, -faceHeight * 0.17));
    QColor shine = colour.lighter(160);
    shine.setAlpha(150);
    p.setPen(QPen(shine, 1));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // starts at 40 degrees and spans 100, so it passes over the top and ends at 140.
    p.drawArc(top.adjusted(w * 0.2, faceHeight * 0.2 + 1, -w * 0.2, -faceHeight * 0.2 + 1), 40 * 16, 100 * 16);
    p.end();
    return img;
}

// A checker on its edge, as it lies in the tray.
QImage stoneEdge(int w, int h, const QColor& colour)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(140));
    g.setColorAt(0.45, colour);
    g.setColorAt(1, colour.darker(170));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(250), 1));
    // A corner radius of half the height turns the ends into half circles; the line drawn next
    // runs only between their centres.
    p.drawRoundedRect(r, h / 2.0, h / 2.0);
    p.setPen(QPen(colour.darker(135), 1));
    p.drawLine(QPointF(h / 2.0, h / 2.0 + 0.5), QPointF(w - h / 2.0, h / 2.0 + 0.5));
    p.end();
    return img;
}

// A flat checker: a disc with a raised rim and a light from the top left.
QImage stoneFlat(int w, int h, const QColor& colour)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The diameter follows the shorter side, less one for the outline, so the disc stays round and
    // centred in a frame that is not square.
    const double d = std::min(w, h) - 1;
    const QRectF disc((w - d) / 2, (h - d) / 2, d, d);
    QRadialGradient g(disc.left() + d * 0.35, disc.top() + d * 0.3, d * 0.75);
    g.setColorAt(0, colour.lighter(140));
    g.setColorAt(0.55, colour);
    g.setColorAt(1, colour.darker(150));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(260), 1));
    p.drawEllipse(disc);
    const QRectF inner = disc.adjusted(d * 0.2, d * 0.2, -d * 0.2, -d * 0.2);
    // The inner disc is shaded against the outer one, dark at the top left and light at the bottom
    // right, which makes the middle look sunken.
    QLinearGradient ig(inner.topLeft(), inner.bottomRight());
    ig.setColorAt(0, colour.darker(118));
    ig.setColorAt(1, colour.lighter(118));
    p.setBrush(ig);
    p.setPen(QPen(colour.darker(160), 1));
    p.drawEllipse(inner);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------
// Dice

struct DieColours {
    QColor body;
    QColor pips;
};
// Index 0 is a light die with dark pips, index 1 a red one with light pips. draw() works the index
// out from the picture id.
const DieColours kDiceSets[2] = {{QColor(246, 242, 230), QColor(16, 16, 18)},
                                 {QColor(158, 22, 28), QColor(250, 250, 246)}};

// value indexes the table and must lie between 0 and 6; 0 draws nothing. Each pair is a column and
// a row on a grid at 25, 50 and 75 percent of the face. Value 3, for instance, takes (0,0), (1,1)
// and (2,2), the diagonal from the top left.
void paintPips(QPainter& p, const QRectF& face, int value, const QColor& colour)
{
    static const double kPos[3] = {0.25, 0.5, 0.75};
    static const int kPips[7][7][2] = {
        {},
        {{1, 1}},
        {{0, 0}, {2, 2}},
        {{0, 0}, {1, 1}, {2, 2}},
        {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
        {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}},
    };
    const double r = face.width() * 0.095;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < value; ++i) {
        const QPointF c(face.left() + face.width() * kPos[kPips[value][i][0]],
                        face.top() + face.height() * kPos[kPips[value][i][1]]);
        QRadialGradient g(c + QPointF(-r * 0.3, -r * 0.3), r * 1.3);
        // Only dark pips get a lighter spot. On a light pip this stop is the pip's own colour, so
        // it stays even.
        g.setColorAt(0, colour.lightness() > 128 ? colour : colour.lighter(300));
        g.setColorAt(0.5, colour);
        g.setColorAt(1, colour);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
}

// A die seen from above the middle of the board: its face, its top and the side facing the
// middle (the left side for a die on the right half). Value 0 is a used die: greyed, no pips.
void paintDie3D(QPainter& p, const QRectF& box, bool rightHalf, int value, const DieColours& dc)
{
    const double depthX = box.width() * 0.17;
    const double depthY = box.height() * 0.21;
    // The depth is taken off first, so that front, top and side fit into the box together. In the
    // 48 by 53 box the depths are 8.16 and 11.13, and the face is min(39.84, 41.87) - 1 = 38.84
    // units square.
    const double size = std::min(box.width() - depthX, box.height() - depthY) - 1;
    // The face is pushed to the outer edge of the box to leave room for the side: to the right
    // edge on the right half, to the left edge otherwise. sx below carries the same choice as a
    // sign, so the two must stay in step.
    const double fx = rightHalf ? box.right() - size - 0.5 : box.left() + 0.5;
    const double fy = box.bottom() - size - 0.5;
    const QRectF face(fx, fy, size, size);
    const double sx = rightHalf ? -depthX : depthX;
    // Sixty percent of the way to mid grey: the light body (246, 242, 230) becomes (175, 174,
    // 169).
    QColor body = value == 0 ? mix(dc.body, QColor(128, 128, 128), 0.6) : dc.body;
    const QColor edge = body.darker(250);

    const QPolygonF top({face.topLeft(), face.topRight(), face.topRight() + QPointF(sx, -depthY),
                         face.topLeft() + QPointF(sx, -depthY)});
    const QPointF e0 = rightHalf ? face.topLeft() : face.topRight();
    const QPointF e1 = rightHalf ? face.bottomLeft() : face.bottomRight();
    const QPolygonF side({e0, e1, e1 + QPointF(sx, -depthY), e0 + QPointF(sx, -depthY)});
    p.setPen(QPen(edge, 1));
    p.setBrush(body.lighter(108));
    p.drawPolygon(top);
    p.setBrush(body.darker(135));
    p.drawPolygon(side);
    // The front face is painted last, so it covers the seams it shares with the top and the side.
    QLinearGradient g(face.topLeft(), face.bottomRight());
    g.setColorAt(0, body.lighter(104));
    g.setColorAt(1, body.darker(112));
    p.setBrush(g);
    p.drawRoundedRect(face, size * 0.12, size * 0.12);
    if (value > 0)
        paintPips(p, face.adjusted(1, 1, -1, -1), value, dc.pips);
}

QImage die3D(bool rightHalf, bool half, int set, int value)
{
    QImage img = transparentCanvas(48, 53);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, 48, 53);
    // The half-used face of a double: a smaller die in the same frame, resting on the same spot.
    if (half)
        box = QRectF(6, 13, 36, 40);
    // Both boxes end at y 53, so the smaller die stands on the same line as the full one; its face
    // is 28.88 units wide against 38.84.
    paintDie3D(p, box, rightHalf, value, kDiceSets[set]);
    p.end();
    return img;
}

QImage dieFlat(int set, int value)
{
    QImage img(38, 38, QImage::Format_ARGB32_Premultiplied);
    const DieColours& dc = kDiceSets[set];
    const QColor body = value == 0 ? mix(dc.body, QColor(128, 128, 128), 0.6) : dc.body;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The dark fill covers the whole uncleared image first and remains visible as a border one
    // unit wide around the face. A flat die is thus a full opaque square, and draw() returns it
    // without a masking step.
    p.fillRect(img.rect(), body.darker(230));
    const QRectF face(1, 1, 36, 36);
    QLinearGradient g(face.topLeft(), face.bottomRight());
    g.setColorAt(0, body.lighter(112));
    g.setColorAt(1, body.darker(115));
    p.fillRect(face, g);
    bevel(p, face, 2, 90);
    if (value > 0)
        paintPips(p, face.adjusted(2, 2, -2, -2), value, dc.pips);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------
// Cubes

const QColor kCubeBody(244, 238, 222);
const QColor kCubeInk(26, 26, 30);

// For an owned cube draw() splits the id offset: a third of it is the shift, the remainder the
// board. Offset 7 gives 2 << 2 = 8 on board 1, and the 18 offsets cover the values 2 to 64. The
// middle cube shows 64, as a cube that nobody has turned does in backgammon.
QImage cube3D(int w, int h, int value, int board)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A fifth of the width goes to the side face and 22 percent of the height to the top face; the
    // front takes the rest.
    const double dx = w * 0.2;
    const double dy = h * 0.22;
    const QRectF face(0.5, dy, w - dx - 1, h - dy - 0.5);
    // The board index affects the outline only: the colour lies four fifths of the way from the
    // cube's body to the frame, and is then darkened.
    const QColor edge = mix(kCubeBody, kBoards3D[board].frame, 0.8).darker(150);
    p.setPen(QPen(edge, 1));
    p.setBrush(kCubeBody.darker(106));
    p.drawPolygon(QPolygonF({face.topLeft(), QPointF(face.left() + dx, 0.5), QPointF(w - 0.5, 0.5), face.topRight()}));
    p.setBrush(kCubeBody.darker(140));
    p.drawPolygon(
        QPolygonF({face.topRight(), QPointF(w - 0.5, 0.5), QPointF(w - 0.5, h - dy - 0.5), face.bottomRight()}));
    QLinearGradient g(face.topLeft(), face.bottomRight());
    g.setColorAt(0, kCubeBody.lighter(104));
    g.setColorAt(1, kCubeBody.darker(110));
    p.setBrush(g);
    p.drawRoundedRect(face, 3, 3);
    // The size follows the height of the face; centredText() makes it smaller if a number with two
    // digits would be too wide.
    centredText(p, face, QString::number(value), int(face.height() * 0.62), kCubeInk);
    p.end();
    return img;
}

QImage cubeFlat(int w, int h, int value)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Three units are left free on the right and at the bottom. The shadow, shifted by 2, then
    // ends half a unit inside the picture. Its alpha of 160 is above the limit of 128 in
    // finishMasked(), so when a key is used it stays as a solid black edge and is not cut away.
    const QRectF face(0.5, 0.5, w - 3, h - 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(face.translated(2, 2), 4, 4);
    QLinearGradient g(face.topLeft(), face.bottomRight());
    g.setColorAt(0, kCubeBody.lighter(104));
    g.setColorAt(1, kCubeBody.darker(115));
    p.setBrush(g);
    p.setPen(QPen(kCubeBody.darker(250), 1));
    p.drawRoundedRect(face, 4, 4);
    centredText(p, face, QString::number(value), int(face.height() * 0.6), kCubeInk);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------
// Buttons, boxes and the match-start panel

void paintButton(QPainter& p, const QRectF& r, const QColor& colour, const QString& caption, int pixels)
{
    // A third of the height, but at most 6. The button 18 units high has a body of 17 and gets
    // 5.67; the others drawn here get 6.
    const double radius = std::min(r.height() / 3.0, 6.0);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, colour.darker(140));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(250), 1));
    p.drawRoundedRect(r, radius, radius);
    QColor shine(255, 255, 255, 70);
    p.setPen(QPen(shine, 1));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    // A dark copy under the caption keeps it legible on light buttons.
    centredText(p, r.translated(0.8, 0.8), caption, pixels, QColor(0, 0, 0, 140));
    centredText(p, r, caption, pixels, Qt::white);
}

QImage button(int w, int h, const QColor& colour, const QString& caption, int pixels)
{
    QImage img = transparentCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a unit puts the outline, one unit wide, on whole pixels and keeps it
    // inside the picture.
    paintButton(p, QRectF(0.5, 0.5, w - 1, h - 1), colour, caption, pixels);
    p.end();
    return img;
}

const QColor kRed(172, 40, 34);
const QColor kGreen(40, 132, 56);
const QColor kBlue(44, 88, 160);
const QColor kSlate(78, 92, 112);

QImage answerBox()
{
    QImage img = transparentCanvas(146, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The two buttons share one picture; the 3 units between x 69.5 and 72.5 are left undrawn and
    // stay transparent.
    paintButton(p, QRectF(0.5, 0.5, 69, 29), kGreen, QStringLiteral("Accept"), 14);
    paintButton(p, QRectF(72.5, 0.5, 73, 29), kRed, QStringLiteral("Reject"), 14);
    p.end();
    return img;
}

QImage cancelOk()
{
    QImage img = transparentCanvas(146, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Cancel is 24 units high and OK 22, so the lowest rows of the 30 unit picture stay
    // transparent, unlike in answerBox().
    paintButton(p, QRectF(0.5, 0.5, 72, 24), kRed, QStringLiteral("Cancel"), 14);
    paintButton(p, QRectF(75.5, 0.5, 70, 22), kGreen, QStringLiteral("OK"), 14);
    p.end();
    return img;
}

// A check box; `state` 0 empty, 1 ticked, 2 unavailable (grey).
void paintCheck(QPainter& p, const QRectF& r, int state, double pen)
{
    const QColor frame = state == 2 ? QColor(150, 150, 150) : QColor(10, 10, 10);
    p.setPen(QPen(frame, pen));
    p.setBrush(state == 2 ? QColor(226, 226, 226) : QColor(255, 255, 255));
    p.drawRect(r);
    if (state == 1) {
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
        tick.lineTo(r.left() + r.width() * 0.84, r.top() + r.height() * 0.2);
        // The stroke grows with the box, 2.56 for a side of 16, but is kept from falling below 1.6
        // so that the tick stays readable in a small one.
        p.setPen(QPen(QColor(10, 10, 10), std::max(1.6, r.width() * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

QImage checkBox(int state)
{
    QImage img = transparentCanvas(12, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintCheck(p, QRectF(0.5, 2.5, 10, 10), state, 1);
    p.end();
    return img;
}

// A row of the match-start panel: boxes with white captions, for the dark green panel.
QImage optionRow(int w, const QVector<QPair<QString, bool>>& items, const QVector<int>& starts)
{
    QImage img = transparentCanvas(w, 27);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // starts must have an entry for each item. A caption runs from 26 units right of its start to
    // just before the next item, or to the right edge for the last one. With width 254 and starts
    // 0 and 134 the captions span 26 to 133 and 160 to 253. The font is not shrunk here, so a
    // longer caption needs other starts.
    for (int i = 0; i < items.size(); ++i) {
        const double x = starts[i];
        paintCheck(p, QRectF(x + 3.5, 5.5, 16, 16), items[i].second ? 1 : 0, 1.2);
        const double end = i + 1 < items.size() ? starts[i + 1] : w;
        QFont f = font(15);
        p.setFont(f);
        p.setPen(QColor(20, 30, 20));
        const QRectF text(x + 26, 0, end - x - 27, 27);
        p.drawText(text.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft, items[i].first);
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, items[i].first);
    }
    p.end();
    return img;
}

QImage presetBox(bool ticked)
{
    QImage img = transparentCanvas(21, 21);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintCheck(p, QRectF(1.5, 1.5, 17, 17), ticked ? 1 : 0, 1.2);
    p.end();
    return img;
}

QImage arrow(bool up)
{
    QImage img = transparentCanvas(31, 18);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners are written out for each direction, so the light part of the gradient is at the
    // top in both pictures.
    const QPolygonF tri = up ? QPolygonF({QPointF(15.5, 1.5), QPointF(28.5, 16.5), QPointF(2.5, 16.5)})
                             : QPolygonF({QPointF(2.5, 1.5), QPointF(28.5, 1.5), QPointF(15.5, 16.5)});
    QLinearGradient g(0, 0, 0, 18);
    g.setColorAt(0, QColor(255, 236, 140));
    g.setColorAt(1, QColor(214, 160, 30));
    p.setBrush(g);
    p.setPen(QPen(QColor(70, 50, 10), 1.2));
    p.drawPolygon(tri);
    p.end();
    return img;
}

// The notice boxes' icon: a sailing boat, a white sail with a blue band. The boxes write their
// text from 33 units right of the icon's corner, so the boat keeps to the left 32 units and the
// rest of the picture stays transparent.
QImage boat()
{
    QImage img = transparentCanvas(110, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Water.
    QPainterPath sea;
    // The surface is a low sine wave of 1.2 units around y 52. The hull is drawn later and reaches
    // down to 53, so the boat sits a little in the water.
    sea.moveTo(1, 52);
    for (int x = 1; x <= 31; x += 2)
        sea.lineTo(x, 52 + 1.2 * std::sin(x / 3.0));
    sea.lineTo(31, 58);
    sea.lineTo(1, 58);
    sea.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 110, 196));
    p.drawPath(sea);
    // Hull.
    QPainterPath hull;
    hull.moveTo(3, 44);
    hull.lineTo(30, 44);
    hull.lineTo(26, 53);
    hull.lineTo(7, 53);
    hull.closeSubpath();
    p.setBrush(QColor(120, 62, 30));
    p.setPen(QPen(QColor(60, 30, 12), 1));
    p.drawPath(hull);
    // Mast and sails.
    p.setPen(QPen(QColor(70, 40, 20), 1.5));
    p.drawLine(QPointF(16, 4), QPointF(16, 44));
    const QPolygonF mainSail({QPointF(17.5, 5), QPointF(17.5, 41), QPointF(30, 41)});
    const QPolygonF jib({QPointF(14.5, 10), QPointF(14.5, 41), QPointF(4, 41)});
    p.setPen(QPen(QColor(110, 120, 140), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(mainSail);
    p.drawPolygon(jib);
    p.save();
    QPainterPath sails;
    // Both sails form one clip, so a single rectangle paints the band on each of them and leaves
    // the gap at the mast free.
    sails.addPolygon(mainSail);
    sails.addPolygon(jib);
    p.setClipPath(sails);
    p.fillRect(QRectF(2, 24, 30, 6), QColor(36, 84, 178));
    p.restore();
    // Pennant.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(23, 5.5), QPointF(16, 8)}));
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------------

QImage draw(const BGPictureSpec& spec)
{
    const int id = spec.id;
    // The range is half open: first itself counts, first + count does not. The tests below run in
    // order and the first match wins, so the id groups must not overlap.
    auto in = [id](int first, int count) { return id >= first && id < first + count; };
    QImage img;
    // Boards come back already finished and must not pass through the last line of this function,
    // which would convert them a second time.
    if (in(kBoard3D, kBoards))
        return board3D(id - kBoard3D);
    if (in(kBoardFlat, kBoards))
        return boardFlat(id - kBoardFlat);
    // The two kinds of 3D checker share their colours and differ in the height of the face, 30 or
    // 28 units; what is left of the picture's height shows as the rim.
    if (in(kStone3D, kStones3D))
        img = stone3D(spec.width, spec.height, 30, kStoneColours3D[id - kStone3D]);
    else if (in(kStoneTop3D, kStones3D))
        img = stone3D(spec.width, spec.height, 28, kStoneColours3D[id - kStoneTop3D]);
    else if (in(kStoneTray3D, kStones3D))
        img = stoneEdge(spec.width, spec.height, kStoneColours3D[id - kStoneTray3D]);
    else if (in(kStoneFlat, kStonesFlat))
        img = stoneFlat(spec.width, spec.height, kStoneColoursFlat[id - kStoneFlat]);
    else if (in(kStoneTrayFlat, kStonesFlat))
        img = stoneEdge(spec.width, spec.height, kStoneColoursFlat[id - kStoneTrayFlat]);
    else if (in(kDiceRight, 42) || in(kDiceLeft, 42) || in(kDiceRightHalf, 42) || in(kDiceLeftHalf, 42)) {
        const int base = in(kDiceRight, 42)       ? kDiceRight
                         : in(kDiceLeft, 42)      ? kDiceLeft
                         : in(kDiceRightHalf, 42) ? kDiceRightHalf
                                                  : kDiceLeftHalf;
        // Each base covers 42 ids: two dice sets of 21, each with three runs of seven values. The
        // run does not change the drawing, so pictures that differ only in the run can differ only
        // through spec.key. Offset 30 is set 30 / 21 = 1 and value 30 % 7 = 2, in run 1.
        const int offset = id - base;
        const bool right = base == kDiceRight || base == kDiceRightHalf;
        const bool half = base == kDiceRightHalf || base == kDiceLeftHalf;
        img = die3D(right, half, offset / 21, offset % 7);
    } else if (in(kDiceFlat, 14))
        return dieFlat((id - kDiceFlat) / 7, (id - kDiceFlat) % 7);
    else if (in(kCubeMiddle, kBoards))
        img = cube3D(spec.width, spec.height, 64, id - kCubeMiddle);
    else if (in(kCubeOwn, 18))
        img = cube3D(spec.width, spec.height, 2 << ((id - kCubeOwn) / 3), (id - kCubeOwn) % 3);
    else if (in(kCubeOpp, 18))
        img = cube3D(spec.width, spec.height, 2 << ((id - kCubeOpp) / 3), (id - kCubeOpp) % 3);
    else if (id == kCubeFlatMiddle)
        img = cubeFlat(spec.width, spec.height, 64);
    else if (in(kCubeFlatOwn, 6))
        img = cubeFlat(spec.width, spec.height, 2 << (id - kCubeFlatOwn));
    else if (in(kCubeFlatOpp, 6))
        img = cubeFlat(spec.width, spec.height, 2 << (id - kCubeFlatOpp));
    else {
        // The sizes used in these cases are fixed and must agree with the spec of the same id,
        // because main() compares the two and stops on a difference.
        switch (id) {
        case 3571:
            img = button(68, 32, kRed, QStringLiteral("Resign"), 15);
            break;
        case 3573:
            img = button(68, 32, kBlue, QStringLiteral("Undo"), 15);
            break;
        case 3574:
            img = button(68, 32, kGreen, QStringLiteral("Roll"), 15);
            break;
        case 3575:
            img = button(53, 22, kGreen, QStringLiteral("Done"), 13);
            break;
        case 3576:
            img = answerBox();
            break;
        case 3577:
            img = button(63, 18, kRed, QStringLiteral("Reject"), 12);
            break;
        case 3578:
        case 3583:
            img = button(49, 20, kSlate, QStringLiteral("Stone1"), 11);
            break;
        case 3579:
        case 3584:
            img = button(49, 20, kSlate, QStringLiteral("Stone2"), 11);
            break;
        case 3580:
        case 3585:
            img = button(49, 20, kSlate, QStringLiteral("Board"), 11);
            break;
        case 3581:
            img = button(49, 20, kSlate, QStringLiteral("Make 2D"), 11);
            break;
        case 3582:
            img = button(49, 20, kSlate, QStringLiteral("Make 3D"), 11);
            break;
        case 1583:
            img = boat();
            break;
        case 5000:
            img = checkBox(1);
            break;
        case 5001:
            img = checkBox(0);
            break;
        case 5002:
            img = checkBox(2);
            break;
        case 160:
        case 161:
            // The two ids are the two states of one row: 160 ticks the first box and 161 the
            // second, so exactly one is ticked. 164 and 165 below work the same way.
            img = optionRow(254, {{QStringLiteral("Play Human"), id == 160}, {QStringLiteral("Play Bot"), id == 161}},
                            {0, 134});
            break;
        case 162:
        case 163:
            img = optionRow(154, {{QStringLiteral("No Hit Active"), id == 162}}, {0});
            break;
        case 164:
        case 165:
            img = optionRow(340,
                            {{QStringLiteral("Random Timer"), id == 164}, {QStringLiteral("Match Clock"), id == 165}},
                            {0, 178});
            break;
        case 166:
        case 167:
            img = presetBox(id == 166);
            break;
        case 168:
        case 169:
            img = optionRow(159, {{QStringLiteral("Match Clock"), id == 168}}, {0});
            break;
        case 3800:
            img = arrow(false);
            break;
        case 3801:
            img = arrow(true);
            break;
        case 3804:
            img = button(75, 23, kGreen, QStringLiteral("OK"), 14);
            break;
        case 3805:
            img = cancelOk();
            break;
        default:
            // An unknown id gives a null image. Its size of 0 x 0 does not match the spec, so
            // main() reports the id and stops instead of writing a file.
            return QImage();
        }
    }
    // A negative key in the spec means that the picture has no transparent colour.
    return spec.key < 0 ? finishOpaque(img) : finishMasked(img, spec.key);
}

bool writeQrc(const QString& path, const QStringList& files)
{
    // The list is first written under a .tmp name and then moved into place, so a run broken off
    // while writing leaves no half list under the real name.
    QFile f(path + ".tmp");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/res\">\n";
    // The alias is the bare id: pictures/3571.png becomes 3571, which together with the prefix is
    // found as :/res/3571. The path itself is relative, and the resource compiler looks it up from
    // the folder of the list.
    for (const QString& file : files)
        out << "    <file alias=\"" << QFileInfo(file).completeBaseName() << "\">" << file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    // The stream has a buffer of its own, which must be emptied before the file is closed under
    // it.
    out.flush();
    f.close();
    // QFile::rename() does not replace an existing file, so the list of an earlier run has to go
    // first.
    QFile::remove(path);
    return f.rename(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs a QGuiApplication. It also takes Qt's own options, such as -platform, out
    // of argc and argv, which is why the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bg_picgen OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath() also succeeds when the folder is already there, so the tool can be run again over
    // its own output; pictures of the same name are replaced.
    if (!out.mkpath(QStringLiteral("pictures"))) {
        std::fprintf(stderr, "bg_picgen: cannot create %s/pictures\n", argv[1]);
        return 1;
    }
    QStringList files;
    for (const BGPictureSpec& spec : BGPictures::all()) {
        const QImage img = draw(spec);
        const QString name = QStringLiteral("pictures/%1.png").arg(spec.id);
        // The size test comes before saving, so a null image or a drawing that disagrees with its
        // spec does not reach the disk. The first failure ends the run with status 1; status 2 is
        // kept for a wrong call.
        if (img.size() != QSize(spec.width, spec.height) || !img.save(out.filePath(name), "PNG")) {
            std::fprintf(stderr, "bg_picgen: cannot draw or write picture %d\n", spec.id);
            return 1;
        }
        files << name;
    }
    // The list is written last, once the pictures it names have all been saved.
    if (!writeQrc(out.filePath(QStringLiteral("bgpictures.qrc")), files)) {
        std::fprintf(stderr, "bg_picgen: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
