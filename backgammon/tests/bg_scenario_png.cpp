// Draws named board scenarios to PNG files through the real image provider, for looking at and
// for refreshing the golden pictures.
//
//   bg_scenario_png OUTDIR [NAME...]
//
// Writes OUTDIR/<name>-3d.png and OUTDIR/<name>-flat.png for each scenario.
#include "support/BGScenarios.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bg_scenario_png OUTDIR [%s]...\n",
                     qPrintable(BGScenarios::names().join(QLatin1Char('|'))));
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    QStringList names;
    for (int i = 2; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    if (names.isEmpty())
        names = BGScenarios::names();
    for (const QString& name : names)
        for (bool flat : {false, true}) {
            const QImage img = BGScenarios::render(name, flat);
            const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(name, flat ? "flat" : "3d"));
            if (img.isNull() || !img.save(path, "PNG")) {
                std::fprintf(stderr, "bg_scenario_png: cannot draw %s\n", qPrintable(path));
                return 1;
            }
        }
    return 0;
}
