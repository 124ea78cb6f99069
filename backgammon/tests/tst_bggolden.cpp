// The named scenarios drawn through the real image provider, against golden pictures. Fonts and
// antialiasing differ between machines, so a picture passes when few pixels differ visibly.
// QVL_UPDATE_GOLDEN=1 rewrites the golden pictures (then look at them before committing).
#include "support/BGScenarios.h"

#include <QDir>
#include <QImage>
#include <QtTest>

namespace
{

QString goldenPath(const QString& file)
{
    return QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath(QStringLiteral("backgammon/tests/golden/") + file);
}

constexpr int kBlock = 16;

struct Difference {
    int pixels = 0;       // pixels whose colour differs visibly
    int densestBlock = 0; // most such pixels in one 16 x 16 block
};

// Glyphs of another font differ in thin strokes spread over the text; a checker, die or cube
// in the wrong place differs in solid blocks. Both measures are needed.
Difference compare(const QImage& a, const QImage& b)
{
    const int threshold = 48;
    Difference d;
    QVector<int> blocks(((a.width() + kBlock - 1) / kBlock) * ((a.height() + kBlock - 1) / kBlock));
    const int across = (a.width() + kBlock - 1) / kBlock;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qAbs(qRed(la[x]) - qRed(lb[x])) > threshold || qAbs(qGreen(la[x]) - qGreen(lb[x])) > threshold ||
                qAbs(qBlue(la[x]) - qBlue(lb[x])) > threshold) {
                ++d.pixels;
                int& block = blocks[(y / kBlock) * across + x / kBlock];
                d.densestBlock = qMax(d.densestBlock, ++block);
            }
        }
    }
    return d;
}

} // namespace

class TestBGGolden : public QObject
{
    Q_OBJECT

private slots:
    void scenarios_data();
    void scenarios();
    void unknownScenario();
};

void TestBGGolden::scenarios_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flat");
    for (const QString& name : BGScenarios::names()) {
        QTest::newRow(qPrintable(name + QStringLiteral(" 3D"))) << name << false;
        QTest::newRow(qPrintable(name + QStringLiteral(" flat"))) << name << true;
    }
}

void TestBGGolden::scenarios()
{
    QFETCH(QString, name);
    QFETCH(bool, flat);
    const QImage drawn = BGScenarios::render(name, flat);
    QCOMPARE(drawn.size(), BGScenarios::boardSize(name, flat));
    const QString file = goldenPath(QStringLiteral("%1-%2.png").arg(name, flat ? "flat" : "3d"));
    if (qEnvironmentVariableIntValue("QVL_UPDATE_GOLDEN"))
        QVERIFY(drawn.save(file, "PNG"));
    const QImage golden = QImage(file).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!golden.isNull(), qPrintable(file));
    QCOMPARE(golden.size(), drawn.size());
    const Difference d = compare(drawn, golden);
    const QString what =
        QStringLiteral("%1 pixels differ from %2, up to %3 in one block").arg(d.pixels).arg(file).arg(d.densestBlock);
    // Text on the pictures and the canvas covers well under 2% of the board.
    QVERIFY2(d.pixels < drawn.width() * drawn.height() / 50, qPrintable(what));
    QVERIFY2(d.densestBlock < kBlock * kBlock * 7 / 10, qPrintable(what));
}

void TestBGGolden::unknownScenario()
{
    QVERIFY(BGScenarios::render(QStringLiteral("no such"), false).isNull());
}

QTEST_MAIN(TestBGGolden)
#include "tst_bggolden.moc"
