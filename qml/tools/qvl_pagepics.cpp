// Draws the pages' login background: a dark red gradient with the two rows of long points of a
// backgammon board, faint, so that the banner's text stays readable over it.
//
//   qvl_pagepics OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace
{

QImage loginBackground()
{
    const int w = 800;
    const int h = 1000;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0.0, QColor(120, 16, 22));
    g.setColorAt(0.5, QColor(70, 10, 14));
    g.setColorAt(1.0, QColor(30, 6, 8));
    p.fillRect(img.rect(), g);

    // Twelve points along the top and twelve along the bottom, alternating light and dark.
    const qreal pw = qreal(w) / 12;
    const qreal ph = h * 0.38;
    for (int i = 0; i < 12; ++i) {
        const QColor c = (i % 2) ? QColor(255, 235, 200, 40) : QColor(0, 0, 0, 60);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath top;
        top.moveTo(i * pw, 0);
        top.lineTo((i + 1) * pw, 0);
        top.lineTo((i + 0.5) * pw, ph);
        top.closeSubpath();
        p.drawPath(top);
        p.setBrush((i % 2) ? QColor(0, 0, 0, 60) : QColor(255, 235, 200, 40));
        QPainterPath bottom;
        bottom.moveTo(i * pw, h);
        bottom.lineTo((i + 1) * pw, h);
        bottom.lineTo((i + 0.5) * pw, h - ph);
        bottom.closeSubpath();
        p.drawPath(bottom);
    }
    // The bar down the middle.
    p.fillRect(QRectF(w / 2.0 - 6, 0, 12, h), QColor(0, 0, 0, 70));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvl_pagepics OUTPUT.png\n");
        return 2;
    }
    if (!loginBackground().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "qvl_pagepics: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
