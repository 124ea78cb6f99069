// The window base against the loopback test server on 127.0.0.1: it connects and is polled every
// 200 ms; the comm's reports reach it as posted events handled after the poll, in order; the
// re-initialise message is handled inside the call; every lobby-initialised event sends one
// am-now-in-lobby command; a stop that arrives inside a modal box opened by a callback leaves
// the comm object alive until the outer poll has returned, with no command handled inside the box;
// and the ticks inside such a box keep the link alive.
#include "QVL_ClientComm.h"
#include "QVL_ConnTestKit.h"
#include "QVL_StderrCapture.h"
#include "QVL_TestServer.h"
#include "support/TestClientWindow.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace
{

const char* const kPassword = "pw-marker-7Qx";

QVL_TestScenario loadScenario(const char* name)
{
    QVL_TestScenario scenario;
    QString error;
    const QString path = QStringLiteral(QVL_WINDOW_SCENARIOS "/%1").arg(QLatin1String(name));
    if (!QVL_TestScenario::Load(path, &scenario, &error))
        qFatal("scenario %s: %s", name, qPrintable(error));
    return scenario;
}

// A client role that reports its own destruction.
class ObservedComm : public QVL_ClientComm
{
public:
    ObservedComm(QVL_ClientCallback* callback, std::function<void()> onDelete)
        : QVL_ClientComm(callback), onDelete(std::move(onDelete))
    {
    }
    ~ObservedComm() override
    {
        if (onDelete)
            onDelete();
    }

private:
    std::function<void()> onDelete;
};

// What the window saw of one comm report.
struct Report {
    QString text;
    int poll;     // serial number of the poll it arrived in
    bool polling; // whether a poll was on the stack
};

// The window as the lobby builds it: it enters the room when the room information is in and, in
// modal mode, shows messages at once in a modal box, inside the poll.
class LoopbackWindow : public TestClientWindow
{
public:
    bool modalMessages = false;
    int polls = 0;
    int ticksInsidePoll = 0;
    QList<qint64> pollTimes;
    QElapsedTimer clock;
    QList<Report> messages;
    QList<Report> disconnects;
    QList<bool> reInitializedInside; // per Msg_ReInitialize: ReInitializeLobby ran before it returned
    QList<int> eventsInsidePoll;
    int boxDepth = 0;
    int deepestBox = 0;
    std::function<void(const QString&)> onModalBox; // runs as the box opens

    LoopbackWindow() { clock.start(); }

    void InitializeLobby() override
    {
        TestClientWindow::InitializeLobby();
        if (comm)
            comm->Snd_Ask2EnterRoom(0);
    }
    void Msg_ReInitialize() override
    {
        const int before = reinitializations;
        TestClientWindow::Msg_ReInitialize();
        reInitializedInside << (reinitializations == before + 1 && isPolling());
    }
    void Msg_Disconnect(const char* text, const char* caption) override
    {
        disconnects << Report{qvlEventText(text), polls, isPolling()};
        TestClientWindow::Msg_Disconnect(text, caption);
    }
    void Msg_ShowMessageBox(const char* text, const char* caption) override
    {
        const QString message = qvlEventText(text);
        messages << Report{message, polls, isPolling()};
        if (!modalMessages) {
            TestClientWindow::Msg_ShowMessageBox(text, caption);
            return;
        }
        ++boxDepth;
        deepestBox = std::max(deepestBox, boxDepth);
        if (onModalBox)
            onModalBox(message);
        showMessageToUser(ModalMessage, qvlEventText(caption), message);
        --boxDepth;
    }

protected:
    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() == commTimerId && comm) {
            if (isPolling()) {
                ++ticksInsidePoll;
            } else {
                ++polls;
                pollTimes << clock.elapsed();
            }
        }
        TestClientWindow::timerEvent(e);
    }
    bool event(QEvent* e) override
    {
        const int type = int(e->type());
        if (type >= 1500 && type <= 1507 && isPolling())
            eventsInsidePoll << type;
        return TestClientWindow::event(e);
    }
};

// When the window's comm object went, and whether a poll was on the stack then.
struct CommWatch {
    bool deleted = false;
    bool deletedInsidePoll = true;
};

void watchComm(LoopbackWindow& window, CommWatch& watch)
{
    window.comm = new ObservedComm(&window, [&window, &watch] {
        watch.deleted = true;
        watch.deletedInsidePoll = window.isPolling();
    });
}

int countHandled(const TestClientWindow& w, int type)
{
    return int(std::count_if(w.handled.begin(), w.handled.end(),
                             [type](const TestClientWindow::HandledEvent& e) { return e.type == type; }));
}

int indexHandled(const TestClientWindow& w, int type)
{
    for (int i = 0; i < w.handled.size(); ++i)
        if (w.handled.at(i).type == type)
            return i;
    return -1;
}

// Closes the modal box in front after `ms`; used from inside the box's own event loop.
void dismissModalBoxAfter(int ms, std::function<void()> before = {})
{
    QTimer::singleShot(ms, [before] {
        if (before)
            before();
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Escape);
    });
}

} // namespace

class TestWindowLoopback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sessionEventsAndPolling();
    void stopInsideAModalBoxWaitsForTheOuterPoll();
    void aBoxOpenedByATickKeepsTheLink();

private:
    void startServer(const char* scenario, int silenceLimit = 0);

    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
    QTimer* guard = nullptr;
};

void TestWindowLoopback::init()
{
    // Never hang: a modal box still open after 30 s is rejected.
    guard = new QTimer;
    connect(guard, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });
    guard->start(30000);
}

void TestWindowLoopback::cleanup()
{
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
    delete guard;
    guard = nullptr;
}

void TestWindowLoopback::startServer(const char* scenario, int silenceLimit)
{
    QVL_TestScenario s = loadScenario(scenario);
    s.silenceLimit = silenceLimit;
    server = new QVL_TestServer(s);
    QVERIFY(server->Start(0));
    QVERIFY(server->Port() != 0);
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);
}

void TestWindowLoopback::sessionEventsAndPolling()
{
    startServer("window_session.json");
    LoopbackWindow window;
    window.show();
    CommWatch watch;
    watchComm(window, watch);
    QVERIFY(window.InitializeQVLCommunications("tester", kPassword, 1, "127.0.0.1", server->Port(), nullptr,
                                               "SERIAL-0042"));
    QVERIFY(window.commTimerId != 0);
    QCOMPARE(window.commInitResult, 0);

    // Login refused with "log in anew" (4), granted on the second login, room entered, lobby initialised.
    QTRY_COMPARE_WITH_TIMEOUT(countHandled(window, 1505), 1, 20000);
    QCOMPARE(server->Commands("CM_LOGIN").size(), 2);
    // No hardware address: the login carries "000111"; the serial travels folded into a number.
    for (const QJsonObject& login : server->Commands("CM_LOGIN")) {
        QCOMPARE(login.value("strings").toArray().at(2).toString(), QString("000111"));
        QCOMPARE(quint32(login.value("longs").toArray().at(0).toDouble()), QT_ClientWindow::foldSerial("SERIAL-0042"));
    }
    QCOMPARE(window.reInitializedInside, QList<bool>{true});
    QCOMPARE(window.windowTitle(), QString("Quorvel Games - Window Lobby"));
    QVERIFY(!window.connectingDialog);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_AM_NOW_IN_LOBBY").size(), 1, 5000);

    // A second lobby-initialised notice: a second command, and only one.
    QVERIFY(window.comm->Snd_TimeStamp() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(countHandled(window, 1505), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_AM_NOW_IN_LOBBY").size(), 2, 5000);
    // Nothing more follows: once the events still queued are handled, a marker that the server
    // answers with nothing arrives after anything they could have sent.
    QCoreApplication::sendPostedEvents();
    const int setOptionsBefore = server->Commands("CM_CHAT_OPTIONS").size();
    QVERIFY(window.comm->Snd_SetChatOptions(0x123456, 3) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_CHAT_OPTIONS").size(), setOptionsBefore + 1, 5000);
    QCOMPARE(server->Commands("CM_AM_NOW_IN_LOBBY").size(), 2);

    // The poll timer runs every 200 ms: counted over the time measured since before it started, the
    // polls are never more than that allows (a late tick may be followed by a quick one; a busy
    // machine only makes them fewer).
    QCOMPARE(QT_ClientWindow::kPollIntervalMs, 200);
    // The login itself is polled as its packets arrive; the timer's ticks go on regardless.
    QTRY_VERIFY_WITH_TIMEOUT(window.pollTimes.size() >= 4, 5000);
    const qint64 span = window.pollTimes.last();
    QVERIFY2(window.pollTimes.size() <= span / 190 + 1,
             qPrintable(QString("%1 polls in %2 ms").arg(window.pollTimes.size()).arg(span)));

    // A message and a disconnect in one packet: both reported in one poll, handled after it, in order.
    QVERIFY(window.comm->Snd_GetPing(4242) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(watch.deleted, 5000);
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages.first().text, QString("Read this first"));
    QVERIFY(!window.disconnects.isEmpty());
    QCOMPARE(window.disconnects.first().text, QString("You were logged out"));
    QCOMPARE(window.messages.first().poll, window.disconnects.first().poll);
    QVERIFY(window.messages.first().polling && window.disconnects.first().polling);
    const int message = indexHandled(window, 1502);
    const int disconnect = indexHandled(window, 1503);
    QVERIFY(message >= 0 && disconnect > message);
    QCOMPARE(window.handled.at(message).text, QString("Read this first"));
    QCOMPARE(window.handled.at(disconnect).caption, QString("Logging Out"));
    QVERIFY(window.handled.at(message).hadComm);
    QVERIFY(window.handled.at(disconnect).hadComm);
    QVERIFY(window.eventsInsidePoll.isEmpty());
    QVERIFY(!watch.deletedInsidePoll);
    QVERIFY(!window.comm);
    QCOMPARE(window.commTimerId, 0);
    QVERIFY(!window.isVisible()); // the disconnect closed the window

    // The server's log never shows the password.
    for (const QJsonObject& entry : server->log)
        QVERIFY(!QJsonDocument(entry).toJson().contains(kPassword));
}

void TestWindowLoopback::stopInsideAModalBoxWaitsForTheOuterPoll()
{
    startServer("window_modal.json");
    LoopbackWindow window;
    window.modalMessages = true;
    window.show();
    CommWatch watch;
    watchComm(window, watch);

    bool firstBoxClosed = false;
    bool replyBeforeFirstBoxClosed = false;
    int ticksWhileFirstBoxOpen = 0;
    struct {
        bool seen = false;
        bool commGone = false;
        bool timerGone = false;
        bool polling = false;
        bool commAlive = false;
        bool windowClosed = false;
    } inside;
    window.onModalBox = [&](const QString& text) {
        if (text == "First modal box") {
            // While the box is open the server answers a request. Ticks are also delivered by hand: none of
            // them may hand the answer to the window.
            QTimer::singleShot(100, [&] { window.comm->Snd_TimeStamp(); });
            const int ticksBefore = window.ticksInsidePoll;
            QTimer::singleShot(500, [&window] {
                for (int i = 0; i < 3; ++i) {
                    QTimerEvent tick(window.commTimerId);
                    QCoreApplication::sendEvent(&window, &tick);
                }
            });
            dismissModalBoxAfter(900, [&, ticksBefore] {
                ticksWhileFirstBoxOpen = window.ticksInsidePoll - ticksBefore;
                firstBoxClosed = true;
            });
        } else if (text == "Sent while the box was open") {
            replyBeforeFirstBoxClosed = !firstBoxClosed;
            dismissModalBoxAfter(50);
        } else if (text == "Modal box over a disconnect") {
            // The disconnect posted just before this box is handled in the box's own event loop.
            dismissModalBoxAfter(500, [&] {
                inside.seen = true;
                inside.commGone = window.comm == nullptr;
                inside.timerGone = window.commTimerId == 0;
                inside.polling = window.isPolling();
                inside.commAlive = !watch.deleted;
                inside.windowClosed = !window.isVisible();
            });
        } else {
            dismissModalBoxAfter(50);
        }
    };

    QVERIFY(window.InitializeQVLCommunications("tester", kPassword, 1, "127.0.0.1", server->Port(), "0A1B2C3D4E5F",
                                               "SERIAL-7"));
    QTRY_VERIFY_WITH_TIMEOUT(countHandled(window, 1504) == 1, 20000); // in the room
    QCOMPARE(server->Commands("CM_LOGIN").first().value("strings").toArray().at(2).toString(), QString("0A1B2C3D4E5F"));

    QVERIFY(window.comm->Snd_GetPing(4343) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.messages.size(), 2, 10000);
    QVERIFY(firstBoxClosed);
    QVERIFY(!replyBeforeFirstBoxClosed);
    // The three by hand, and the timer's own while the box is open in a poll that arriving data asked
    // for; their polls inside the box only kept the link alive (the reply waited for the box to close).
    QVERIFY2(ticksWhileFirstBoxOpen >= 3, qPrintable(QString::number(ticksWhileFirstBoxOpen)));
    QCOMPARE(window.deepestBox, 1);
    QVERIFY(window.comm);

    QVERIFY(window.comm->Snd_GetPing(4343) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(watch.deleted, 10000);
    QVERIFY(inside.seen);
    QVERIFY(inside.commGone);
    QVERIFY(inside.timerGone);
    QVERIFY(inside.polling);
    QVERIFY(inside.commAlive); // stopped, but not deleted under the running poll
    QVERIFY(inside.windowClosed);
    QVERIFY(!watch.deletedInsidePoll);
    QCOMPARE(window.deepestBox, 1);
    QVERIFY(indexHandled(window, 1503) >= 0);
    QVERIFY(window.handled.at(indexHandled(window, 1503)).hadComm);
    QVERIFY(!window.comm);
    QCOMPARE(window.commTimerId, 0);
    // Nothing more polls the stopped window: a timer of the poll's own interval ticks three times.
    const int pollsBefore = window.polls;
    int ticks = 0;
    QTimer witness;
    connect(&witness, &QTimer::timeout, [&ticks] { ++ticks; });
    witness.start(QT_ClientWindow::kPollIntervalMs);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
    QCOMPARE(window.polls, pollsBefore);
    QCOMPARE(window.deepestBox, 1);
}

// A box opened by a poll of the timer's tick stays open for 30 s of comm time while the server
// drops clients that are silent for 20 s: the ticks inside it keep the link alive, and what the
// server sends meanwhile is reported once the box has closed.
void TestWindowLoopback::aBoxOpenedByATickKeepsTheLink()
{
    QVL_FakeClock clock;
    startServer("window_modal.json", 20);
    LoopbackWindow window;
    window.modalMessages = true;
    window.show();
    window.comm = new QVL_ClientComm(&window);
    QVERIFY(window.InitializeQVLCommunications("tester", kPassword, 1, "127.0.0.1", server->Port(), nullptr,
                                               "SERIAL-7"));
    // Only the timer polls from here on.
    window.comm->SetSocketActivityHook({});
    QTRY_VERIFY_WITH_TIMEOUT(countHandled(window, 1504) == 1, 20000);

    bool heldWhileOpen = false;
    QByteArray diagnostics;
    window.onModalBox = [&](const QString& text) {
        if (text != "First modal box")
            return dismissModalBoxAfter(50);
        // The answer arrives while the poll under the box still handles its packet: both stay whole.
        QVL_StderrCapture capture;
        window.comm->Snd_TimeStamp();
        QVL_PassSeconds(clock, 30, [&] {
            QList<QVL_Comm_Api*> polled{server};
            if (window.comm)
                polled << window.comm;
            return polled;
        });
        heldWhileOpen = window.messages.size() == 1;
        diagnostics = capture.take();
        dismissModalBoxAfter(50);
    };
    QVERIFY(window.comm->Snd_GetPing(4343) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(window.messages.size(), 2, 20000);
    QVERIFY(heldWhileOpen);
    QVERIFY2(!diagnostics.contains("Resend"), diagnostics.constData());
    QCOMPARE(window.messages.at(1).text, QString("Sent while the box was open"));
    QCOMPARE(window.deepestBox, 1);
    QVERIFY(window.comm);
    QCOMPARE(server->Commands("CM_LOGIN").size(), 1);
    QCOMPARE(server->Commands("CM_RELOGIN").size(), 0);
    for (const QJsonObject& entry : server->log)
        QVERIFY(entry.value("event").toString() != "silence-drop");
    window.StopQVLCommunications();
}

QTEST_MAIN(TestWindowLoopback)
#include "tst_window_loopback.moc"
