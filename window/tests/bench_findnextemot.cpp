// Lines per second through the emoticon search, walked the way the chat models walk a line:
// from 0, then on after every macro found, until none is left.
#include "ChatTracker.h"
#include "IconMacroTable.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace
{

const IconMacroTable& table()
{
    static IconMacroTable macros;
    if (macros.isEmpty())
        macros.loadFromResource();
    return macros;
}

// A 400-character line of words with `count` macros spread over it.
QString chatLine(int count)
{
    const QStringList macros = table().hash().keys();
    QRandomGenerator rng(uint(count) + 1);
    QStringList words;
    static const char* vocabulary[] = {"nice", "roll", "double", "again", "well", "played", "thanks", "the", "board"};
    for (int i = 0; i < 120; ++i)
        words << QString::fromLatin1(vocabulary[rng.bounded(9)]);
    for (int i = 0; i < count; ++i)
        words.insert(int(rng.bounded(words.size() + 1)), macros.at(int(rng.bounded(macros.size()))));
    QString line = words.join(QLatin1Char(' '));
    if (line.size() > 400) {
        // Keep every macro: trim words from the end only where no macro follows.
        while (line.size() > 400 && !words.isEmpty()) {
            const int last = words.size() - 1;
            if (table().contains(words.at(last)))
                words.move(last, 0);
            else
                words.removeLast();
            line = words.join(QLatin1Char(' '));
        }
    }
    return line.leftJustified(400, QLatin1Char(' '), true);
}

template <bool Plain> void searchLine(benchmark::State& state)
{
    const QString line = chatLine(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        int from = 0, pos = 0, len = 0;
        found = 0;
        while ((Plain ? table().findNextPlain(line, from, &pos, &len)
                      : ChatTracker::FindNextEmot(line, from, &pos, &len, table())) != -1) {
            from = pos + len;
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["macros"] = found;
    state.SetItemsProcessed(state.iterations()); // items per second = lines per second
}

} // namespace

BENCHMARK_TEMPLATE(searchLine, false)->Arg(0)->Arg(5)->Arg(20);
BENCHMARK_TEMPLATE(searchLine, true)->Arg(0)->Arg(5)->Arg(20);
BENCHMARK_MAIN();
