// The cost of one more line on a friends chat page that already shows 100, 1,000 or 5,000: the
// line as the friends window builds it (a picture every fifth line), handed to the page as the
// main page does, and the frame that shows it. Goal: the cost at 5,000 within twice that at 100.
#include "QVLMobileFriends.h"
#include "QVLTableIndex.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "showMenu.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{

struct ChatPage
{
    ChatPage()
    {
        friends.chatOptions |= ChatTracker::kShowEmoticons;
        engine.rootContext()->setContextProperty("qmlFriends", &friends);
        engine.rootContext()->setContextProperty("tableModel", &index);
        engine.rootContext()->setContextProperty("menu2", &links);
        window.resize(800, 900);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/chatScreen.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        window.show();
    }

    void addLine()
    {
        QString text = QStringLiteral("line %1: a roll of double sixes and the race is on again").arg(lines);
        if (lines % 5 == 0)
            text += QStringLiteral(" :)");
        const QString html = friends.chatLineHtml(QStringLiteral("bob"), 9, 0x00CC6633, 1700000000 + lines,
                                                  friends.chatTextToHtml(text), false);
        QMetaObject::invokeMethod(page.get(), "addChat", Q_ARG(QVariant, QStringLiteral("bob")), Q_ARG(QVariant, 42),
                                  Q_ARG(QVariant, 16), Q_ARG(QVariant, 3), Q_ARG(QVariant, 9), Q_ARG(QVariant, 0),
                                  Q_ARG(QVariant, html));
        ++lines;
    }

    QVLMobileFriends friends;
    QVLTableIndex index{2};
    showMenu links;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> page;
    int lines = 0;
};

void BM_NextLine(benchmark::State& state)
{
    ChatPage chat;
    if (!chat.page) {
        state.SkipWithError("the chat page did not load");
        return;
    }
    while (chat.lines < state.range(0))
        chat.addLine();
    chat.window.grabWindow();
    for (auto _ : state) {
        chat.addLine();
        benchmark::DoNotOptimize(chat.window.grabWindow());
    }
    state.counters["shown"] = chat.lines;
}
// A fixed number of lines per case, so that each case measures near its own length.
BENCHMARK(BM_NextLine)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QUICK_BACKEND", qgetenv("QT_QUICK_BACKEND").isEmpty() ? "software" : qgetenv("QT_QUICK_BACKEND"));
    QApplication app(argc, argv);
    qvlInitResources();
    qvlInitQmlResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
