// A full board redraw as the backgammon game does it (about 300 masked pictures, 50 fills and 40
// texts on a 788x514 canvas) and the page reload that follows. Goal: at most 3 ms per redraw.
#include "QVLImageProvider.h"
#include "VelmorGame.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Records the page's imageSource changes and asks the provider for the picture each time, as
// the game page's Image does.
class PageRoot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString imageSource READ imageSource WRITE setImageSource)

public:
    QString imageSource() const { return source; }
    void setImageSource(const QString& s)
    {
        source = s;
        served = qvlImageProvider->requestPixmap(s.mid(int(strlen("image://qvlGameImage/"))) + "/1", nullptr, QSize());
    }
    QPixmap served;

private:
    QString source;
};

// Checkers, dice and panels: square pictures on a magenta background that the mask removes.
std::vector<QPixmap> makePictures()
{
    std::vector<QPixmap> pics;
    for (int i = 0; i < 12; ++i) {
        const int side = 24 + 4 * i;
        QPixmap pic(side, side);
        pic.fill(QColor(255, 0, 255));
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(QColor::fromHsv(30 * i, 200, 220));
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, side - 3, side - 3);
        p.end();
        pic.setMask(pic.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
        pics.push_back(pic);
    }
    return pics;
}

struct Fixture {
    QVLImageProvider provider;
    PageRoot root;
    VelmorGame game;
    std::vector<QPixmap> pics = makePictures();

    Fixture()
    {
        qvlImageProvider = &provider;
        provider.setRootObject(&root);
        game.tableNumber = 1;
        qvlGame.insert(1, &game);
        game.SetGameSize(788, 514);
    }
    ~Fixture()
    {
        qvlGame.clear();
        qvlImageProvider = nullptr;
    }

    void redraw()
    {
        game.RemoveAllHotSpots();
        for (int i = 0; i < 50; ++i) {
            game.SetForegroundColor(0x102030 * (i + 1));
            game.FillRectangle((i * 37) % 700, (i * 53) % 450, 60, 40);
        }
        for (int i = 0; i < 300; ++i) {
            const QPixmap& pic = pics[size_t(i) % pics.size()];
            game.DrawPic(pic, (i * 29) % 740, (i * 17) % 470);
            if (i < 26)
                game.DefineHotSpot(100 + i, (i * 29) % 740, 0, 50, 200, 0);
        }
        game.SetForegroundColor(0xFFFFFF);
        game.SetFont("Verdana", 14, true, false, false);
        for (int i = 0; i < 40; ++i)
            game.DrawString(QStringLiteral("Pips : %1").arg(i * 3), (i * 41) % 700, (i * 23) % 480, 100);
        game.CheckHotSpot();
    }
};

void BM_FullRedraw(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        f.redraw();
        f.game.UpdateScreen();
        benchmark::DoNotOptimize(f.root.served.cacheKey());
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_UpdateScreen(benchmark::State& state)
{
    Fixture f;
    f.redraw();
    for (auto _ : state) {
        // A primitive between reloads makes the canvas detach from the picture the page holds.
        f.game.FillRectangle(0, 0, 1, 1);
        f.game.UpdateScreen();
        benchmark::DoNotOptimize(f.root.served.cacheKey());
    }
}
BENCHMARK(BM_UpdateScreen)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_gameredraw.moc"
