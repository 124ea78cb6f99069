#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// GNU Backgammon as an outside check: its path, an environment with a home of its own, and the
// import script that reads ".mat" files ("MAT <file>" lines) or evaluates Position IDs ("EVAL
// <id>" lines) and checks every imported move against gnubg's own list of legal plays.
class BGGnubgRun
{
public:
    static const char* const importScript;
    // Empty when gnubg is not installed.
    static QString path();
    // gnubg keeps its settings in ~/.gnubg: each process gets a home of its own.
    static QProcessEnvironment environment(const QString& home);
    // Runs the import script (or another script reading QVL_GNUBG_IN and writing QVL_GNUBG_OUT) in dir
    // over the given input lines; the lines gnubg wrote (the import script's last is "END" when it
    // finished) and its console output. False when gnubg did not finish.
    static bool run(const QString& dir, const QByteArray& input, QStringList* lines, QByteArray* console,
                    const char* script = importScript);
};
