// The window base without a server: the serial fold, the option words, the chat colour, the
// blockers, the window events and their routing, and the connecting box.
#include "ChatFontTables.h"
#include "QVL_ClientComm.h"
#include "support/TestClientWindow.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpServer>
#include <QtTest>

namespace
{

// A comm object that is never connected; enough for the parts of the window that read it.
class IdleComm : public QVL_ClientComm
{
public:
    // Takes the callback exactly as the base does. The tests pass the window itself here, so comm
    // and window point at each other.
    explicit IdleComm(QVL_ClientCallback* callback) : QVL_ClientComm(callback) {}
};

// Counts its own deletions, so a test sees when (and how often) the window frees it.
class CountedComm : public QVL_ClientComm
{
public:
    // The counter belongs to the test and is written in the destructor, so it must outlive the
    // object.
    CountedComm(QVL_ClientCallback* callback, int* deletions) : QVL_ClientComm(callback), deletions(deletions) {}
    ~CountedComm() override { ++*deletions; }

private:
    int* deletions;
};

// The fold written the long way: signed bytes, 64-bit sums, reduced at the end.
quint32 referenceFold(const QByteArray& serial)
{
    // Byte i has the weight 256 to the power i % 4, so the fifth byte is back at weight 1: "ABCDE"
    // gives 0x44434241 + 69. The 64-bit sum keeps carries and negative bytes exact until the end.
    qint64 sum = 0;
    const QByteArray withZero = serial + '\0';
    for (int i = 0; i < withZero.size(); ++i)
        sum += qint64(qint8(withZero.at(i))) * (qint64(1) << (8 * (i % 4)));
    // A negative sum wraps modulo 2^32 here: the single byte 0xFF counts as -1 and becomes
    // 0xFFFFFFFF.
    return quint32(quint64(sum) & 0xFFFFFFFFu);
}

// Reduces the fixture's record of handled events to their type numbers, in handling order, so one
// comparison checks both which events came and in what sequence.
QList<int> types(const TestClientWindow& w)
{
    QList<int> list;
    for (const auto& e : w.handled)
        list << e.type;
    return list;
}

} // namespace

class TestClientWindowBase : public QObject
{
    Q_OBJECT

private slots:
    void foldSerial_data();
    void foldSerial();
    void startsIdle();
    void initWithoutCommStartsNothing();
    void systemOptions_data();
    void systemOptions();
    void chatOptions_data();
    void chatOptions();
    void sampleTextColour_data();
    void sampleTextColour();
    void blockedBy();
    void smallServices();
    void iconMacros();
    void messagesArePostedInOrder();
    void payloadsAreLatin1();
    void reInitializeIsDeliveredAtOnce();
    void closeEventsStopAndClose_data();
    void closeEventsStopAndClose();
    void lobbyInitializedWithoutComm();
    void passedOnEventsChangeNothing();
    void connectingBox();
    void disconnectClosesTheConnectingBoxAtOnce();
    void stopTwiceIsHarmless();
    void closeQueuedBeforeLoginWait_data();
    void closeQueuedBeforeLoginWait();
    void ownerDeletedInsideModalBox();
};

// The short rows state their results by hand, so they also check referenceFold. Bytes from 0x80 up
// are the delicate ones, because they count as negative and borrow from the bytes above them.
void TestClientWindowBase::foldSerial_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<quint32>("folded");
    QTest::newRow("empty") << QByteArray("") << 0u;
    QTest::newRow("A") << QByteArray("A") << 65u;
    QTest::newRow("ABCD") << QByteArray("ABCD") << 0x44434241u;
    QTest::newRow("ABCDE") << QByteArray("ABCDE") << 0x44434241u + 69u;
    QTest::newRow("0xFF first") << QByteArray("\xFF") << 0xFFFFFFFFu;
    // 65 - 128 * 256 is -32703, which wraps to 0xFFFF8041.
    QTest::newRow("0x80 second") << QByteArray("A\x80") << quint32(65 - 128 * 256);
    // The fourth byte counts as -1 * 0x1000000; added to 0x030201 it wraps to 0xFF030201.
    QTest::newRow("0xFF fourth") << QByteArray("\x01\x02\x03\xFF") << quint32(0x030201u - 0x1000000u);
    // Here the expected value comes from referenceFold itself, so only the comparison with the
    // window's own fold tests anything in this row.
    QTest::newRow("long serial") << QByteArray("C02XK1ZZJGH5-serial-\xE9\xFFtail")
                                 << referenceFold("C02XK1ZZJGH5-serial-\xE9\xFFtail");
}

void TestClientWindowBase::foldSerial()
{
    QFETCH(QByteArray, serial);
    QFETCH(quint32, folded);
    QCOMPARE(QT_ClientWindow::foldSerial(serial.constData()), folded);
    QCOMPARE(referenceFold(serial), folded);
    QCOMPARE(QT_ClientWindow::foldSerial(nullptr), 0u);
}

void TestClientWindowBase::startsIdle()
{
    TestClientWindow window;
    QVERIFY(!window.comm);
    QCOMPARE(window.commTimerId, 0);
    QCOMPARE(window.commInitResult, 0);
    QCOMPARE(window.chatOptions, quint16(0));
    QCOMPARE(window.fontKey, 0u);
    QCOMPARE(window.systemOptions, 0u);
    QVERIFY(!window.connectingDialog);
    QVERIFY(window.iconMacros.isEmpty());
    QCOMPARE(window.pointSize, 0);
    QVERIFY(!window.loggedIn);
    QCOMPARE(window.chatTracker.getBaseParent(), &window);
    QVERIFY(window.QT_ClientWindow::currentlyChatting()); // the bare base answers true
    // The class name in front of the call switches off virtual dispatch, so the base's own answer
    // is checked even where a derived window overrides the method.
    QCOMPARE(window.QT_ClientWindow::getCurrentChatWindowIndex(), ChatIndexType(0, 0));
    QVERIFY(!window.isVisible());
}

void TestClientWindowBase::initWithoutCommStartsNothing()
{
    TestClientWindow window;
    // Without a comm object the call must give up with false before it starts the poll timer; the
    // two checks below would show a timer or a result left behind.
    QVERIFY(!window.InitializeQVLCommunications("nick", "secret", 1, "127.0.0.1", 1, nullptr, "S"));
    QCOMPARE(window.commTimerId, 0);
    QCOMPARE(window.commInitResult, 0);
}

// The rule behind the rows is (start & ~mask) | (values & mask). Setting bit 16 in 5 gives
// 0x00010005, a mask of 0 keeps the whole start word, and value bits outside the mask are dropped,
// so 0xFF under the mask 0x0F gives 0x0F.
void TestClientWindowBase::systemOptions_data()
{
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("values");
    QTest::addColumn<uint>("result");
    QTest::newRow("set bit 16") << 0x00000005u << 0x10000u << 0x10000u << 0x00010005u;
    QTest::newRow("clear bit 16") << 0x00010005u << 0x10000u << 0u << 0x00000005u;
    QTest::newRow("mask 0") << 0x12345678u << 0u << 0xFFFFFFFFu << 0x12345678u;
    QTest::newRow("values outside the mask") << 0u << 0x0Fu << 0xFFu << 0x0Fu;
}

void TestClientWindowBase::systemOptions()
{
    QFETCH(uint, start);
    QFETCH(uint, mask);
    QFETCH(uint, values);
    QFETCH(uint, result);
    TestClientWindow window;
    window.systemOptions = start;
    window.Rcv_SystemOptions(mask, values);
    QCOMPARE(window.systemOptions, result);
}

void TestClientWindowBase::chatOptions_data()
{
    QTest::addColumn<uint>("options");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("index 0") << 0x0000u << 160;
    QTest::newRow("index 6") << 0x0006u << 360;
    // The low four bits of 0x0316 are 6, so it must give the same size as plain 6; the higher bits
    // are stored but do not disturb the index.
    QTest::newRow("index 6 with other bits") << 0x0316u << 360;
    QTest::newRow("index 7") << 0x0007u << 180;
    QTest::newRow("index 15") << 0x000Fu << 180;
}

void TestClientWindowBase::chatOptions()
{
    QFETCH(uint, options);
    QFETCH(int, fontSize);
    TestClientWindow window;
    window.Rcv_SetChatOptions(0x00ABCDEFu, quint16(options));
    QCOMPARE(window.fontKey, 0x00ABCDEFu);
    QCOMPARE(window.chatOptions, quint16(options));
    // The size lands in a global, not in the window, so it outlasts this window and is shared by
    // whatever else runs in the process.
    QCOMPARE(global_FontSize, fontSize);
}

// The key holds red in its lowest byte, then green, then blue, while the text is written red
// first. 0xFF123456 therefore reads as 56, 34, 12, and the top byte plays no part. The text has
// six digits even for small values.
void TestClientWindowBase::sampleTextColour_data()
{
    QTest::addColumn<uint>("fontKey");
    QTest::addColumn<QString>("colour");
    QTest::newRow("green") << 0x0000FF00u << "00FF00";
    QTest::newRow("red") << 0x000000FFu << "FF0000";
    QTest::newRow("blue") << 0x00FF0000u << "0000FF";
    QTest::newRow("zero") << 0u << "000000";
    QTest::newRow("face bits ignored") << 0xFF123456u << "563412";
    QTest::newRow("small") << 0x00000001u << "010000";
    QTest::newRow("leading zeros") << 0x000A0000u << "00000A";
}

void TestClientWindowBase::sampleTextColour()
{
    QFETCH(uint, fontKey);
    QFETCH(QString, colour);
    TestClientWindow window;
    window.fontKey = fontKey;
    QCOMPARE(window.getSampleTextColor(), colour);
}

void TestClientWindowBase::blockedBy()
{
    TestClientWindow window;
    // With no comm object there is no list to ask, and the answer must be false rather than a
    // crash.
    QVERIFY(!window.AmIBeingBlockedBy(5));
    auto* comm = new IdleComm(&window);
    // The window owns the object from here on: StopQVLCommunications() below frees it, so the test
    // must neither delete it nor use the local pointer after that call.
    window.comm = comm;
    QVERIFY(!window.AmIBeingBlockedBy(5));
    const unsigned int ids[] = {5, 9};
    comm->Set_Blockers(2, ids);
    QVERIFY(window.AmIBeingBlockedBy(9));
    QVERIFY(window.AmIBeingBlockedBy(5));
    QVERIFY(!window.AmIBeingBlockedBy(7));
    // A count of 0 with a null list empties the blockers; the earlier ids must not linger.
    comm->Set_Blockers(0, nullptr);
    QVERIFY(!window.AmIBeingBlockedBy(9));
    window.StopQVLCommunications();
    QVERIFY(!window.comm);
}

void TestClientWindowBase::smallServices()
{
    TestClientWindow window;
    // The buffer is filled with non-zero bytes on purpose: the comparison below reads up to the
    // first zero, so it holds only if GetMacID() writes six characters and the terminator. A
    // caller therefore needs room for seven.
    char mac[7] = {'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    QVERIFY(QT_ClientWindow::GetMacID(mac));
    QCOMPARE(QByteArray(mac), QByteArray("000111"));
    QCOMPARE(QT_ClientWindow::GetDriveSerialNumber(), 0ul);
    QElapsedTimer t;
    t.start();
    QT_ClientWindow::qSleep(20);
    QVERIFY(t.elapsed() >= 19); // a sleep lasts at least its time, however busy the machine
    QVERIFY(!window.CheckFileChecksum("file", 1, 2, 0));
    QCOMPARE(window.VerifyTransferFileDlg(nullptr), nullptr);
    // The title bytes are read as Latin-1, so 0xE9 becomes one character. A null pointer clears
    // the title.
    window.Set_WindowText("Quorvel Games - Room \xE9");
    QCOMPARE(window.windowTitle(), QString::fromLatin1("Quorvel Games - Room \xE9"));
    window.Set_WindowText(nullptr);
    QVERIFY(window.windowTitle().isEmpty());
}

void TestClientWindowBase::iconMacros()
{
    TestClientWindow window;
    window.loadIconMacroList();
    QCOMPARE(window.iconMacros.size(), 1969);
    QCOMPARE(window.iconMacros.value(":)"), 10001);
    QCOMPARE(window.iconMacros.value(":cl"), 10002);
    // Loading again must replace the entries, not add to them; the size stays the same because the
    // macro is the key.
    window.loadIconMacroList();
    QCOMPARE(window.iconMacros.size(), 1969);
    int pos = 0;
    int len = 0;
    // The tracker finds the macro through the list its window has loaded. "hi " takes three
    // characters, so the match starts at 3.
    QCOMPARE(window.chatTracker.FindNextEmot("hi :)", 0, &pos, &len, nullptr), 10001);
    QCOMPARE(pos, 3);
    QCOMPARE(window.chatTracker.returnEmotIndex(":CL"), 10002);
}

void TestClientWindowBase::messagesArePostedInOrder()
{
    TestClientWindow window;
    window.Msg_ShowMessageBox("the message", "Caption");
    window.Msg_StartLobby();
    window.Msg_ShowFlagMessageBox("flag", "Flag caption");
    window.Msg_ShowWhiteMessageBox("white", "White caption");
    window.Msg_FileTransferError(0x80000003u, "file.txt");
    window.Msg_FileTransferComplete(77, "done.txt");
    window.Msg_LobbyInitialized();
    window.Msg_Disconnect("gone", "Logging Out");
    QVERIFY(window.handled.isEmpty()); // nothing is handled inside the call
    QCoreApplication::processEvents();
    // The numbers follow the order of the calls, not their own order: Msg_StartLobby() came second
    // and gives 1504, the transfer error came fifth and gives 1500.
    QCOMPARE(types(window), (QList<int>{1502, 1504, 1506, 1507, 1500, 1501, 1505, 1503}));
    QCOMPARE(window.handled.at(0).text, QString("the message"));
    QCOMPARE(window.handled.at(0).caption, QString("Caption"));
    QCOMPARE(window.handled.at(7).text, QString("gone"));
    QCOMPARE(window.handled.at(7).caption, QString("Logging Out"));
    QCOMPARE(window.stops, 1); // the disconnect stopped the (absent) connection
}

// The event classes turn the raw bytes into text on construction, one character per byte, and a
// null pointer into an empty string. A negative error code must come back with its sign.
void TestClientWindowBase::payloadsAreLatin1()
{
    QVLShowMessageBoxEvent box("caf\xE9", nullptr);
    QCOMPARE(box.text, QString::fromLatin1("caf\xE9"));
    QVERIFY(box.caption.isEmpty());
    QCOMPARE(int(box.type()), 1502);
    QVLFileTransferErrorEvent error(-4, nullptr);
    QCOMPARE(error.code(), -4);
    QVERIFY(error.text.isEmpty());
    QVLFileTransferCompleteEvent complete(9, "x");
    QCOMPARE(complete.id(), 9u);
    QCOMPARE(complete.text, QString("x"));
    QCOMPARE(int(QVLReInitializeEvent().type()), 1511);
    QCOMPARE(int(QVLCloseProgramEvent().type()), 1059);
    QCOMPARE(int(QVLForceCloseProgramEvent().type()), 1060);
}

void TestClientWindowBase::reInitializeIsDeliveredAtOnce()
{
    TestClientWindow window;
    // No processEvents() follows: this message is sent, not posted, so its handler has finished
    // when the call returns.
    window.Msg_ReInitialize();
    QCOMPARE(window.reinitializations, 1);
    QCOMPARE(types(window), QList<int>{1511});
}

void TestClientWindowBase::closeEventsStopAndClose_data()
{
    QTest::addColumn<bool>("force");
    QTest::newRow("normal") << false;
    QTest::newRow("force") << true;
}

void TestClientWindowBase::closeEventsStopAndClose()
{
    QFETCH(bool, force);
    TestClientWindow window;
    window.comm = new IdleComm(&window);
    // The window is shown first, since the last check would hold for a never-shown window without
    // any close.
    window.show();
    if (force)
        window.Msg_ForceCloseWindow();
    else
        window.Msg_NormalCloseWindow();
    // The close is only queued so far. Code running after the Msg_ call may still use the comm
    // object until control is back in the event loop.
    QVERIFY(window.comm);
    QCoreApplication::processEvents();
    QCOMPARE(window.stops, 1);
    QVERIFY(!window.comm);
    QVERIFY(!window.isVisible());
}

void TestClientWindowBase::lobbyInitializedWithoutComm()
{
    TestClientWindow window;
    window.Msg_LobbyInitialized();
    QCoreApplication::processEvents();
    QCOMPARE(types(window), QList<int>{1505});
    // hadComm is noted while the event is handled, so it tells what the handler met and not what
    // is left afterwards.
    QVERIFY(!window.handled.at(0).hadComm);
}

void TestClientWindowBase::passedOnEventsChangeNothing()
{
    TestClientWindow window;
    window.show();
    // These are bare QEvent objects with no text, code or id. The base window must not cast them
    // to its payload classes, or it would read past the object. 1503 is left out because handling
    // it stops the connection.
    for (int type : {1500, 1501, 1502, 1504, 1506, 1507}) {
        QEvent e{QEvent::Type(type)};
        // sendEvent() handles the event before it returns and does not take ownership, so an event
        // on the stack is fine here; a posted one would have to come from the heap.
        QCoreApplication::sendEvent(&window, &e);
    }
    QVERIFY(window.isVisible());
    QCOMPARE(window.stops, 0);
    QCOMPARE(window.reinitializations, 0);
    QVERIFY(openMessageBoxes().isEmpty());
}

void TestClientWindowBase::connectingBox()
{
    TestClientWindow window;
    window.ShowConnectingDialog();
    // A second call while the box is open must keep the first box, not stack another one on top.
    window.ShowConnectingDialog();
    QCOMPARE(openMessageBoxes().size(), 1);
    // The guarded pointer turns null when the box is destroyed, so the box can still be followed
    // after the window has let go of it.
    QPointer<QTMessageDialog> box = window.connectingDialog;
    QVERIFY(box);
    QCOMPARE(openMessageBoxes().first(), box.data());
    QCOMPARE(box->messageType(), StandardMessage);
    QCOMPARE(box->findChild<QPlainTextEdit*>()->toPlainText(), QString("Connecting---"));

    window.RemoveConnectingDialog();
    QVERIFY(!window.connectingDialog);
    QCOMPARE(window.stops, 0); // closed with the choice that keeps the comm
    // Deferred deletions wait for an event loop to take them up, so the test delivers them by
    // hand. Without this step the box could still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box.isNull());
    window.RemoveConnectingDialog(); // none open: nothing

    window.ShowConnectingDialog(); // a new one after the old one went
    QVERIFY(window.connectingDialog);
    QVERIFY(window.connectingDialog != nullptr);
    QCOMPARE(openMessageBoxes().size(), 1);
}

void TestClientWindowBase::disconnectClosesTheConnectingBoxAtOnce()
{
    TestClientWindow window;
    window.comm = new IdleComm(&window);
    window.ShowConnectingDialog();
    // A raw pointer is enough only because Msg_Disconnect() may hide the box but not destroy it
    // before returning; isHidden() is read through it right after the call.
    QTMessageDialog* box = window.connectingDialog;
    // Two things happen at different times: the box goes inside this call, while the stop of the
    // connection waits in the event queue.
    window.Msg_Disconnect("lost", "Connection");
    QVERIFY(!window.connectingDialog);
    QVERIFY(box->isHidden());
    QVERIFY(window.comm); // still there until the event is handled
    QVERIFY(window.handled.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(types(window), QList<int>{1503});
    // The handler still saw the comm object, so the stop comes with or after the handling of the
    // event and not before it.
    QVERIFY(window.handled.at(0).hadComm);
    QVERIFY(!window.comm);
}

void TestClientWindowBase::stopTwiceIsHarmless()
{
    TestClientWindow window;
    window.comm = new IdleComm(&window);
    window.StopQVLCommunications();
    // The first call freed the object and cleared the pointer; the second must find nothing and
    // leave the timer id at 0.
    window.StopQVLCommunications();
    QVERIFY(!window.comm);
    QCOMPARE(window.commTimerId, 0);
}

// In the second row a login has already succeeded, so the close has a running poll timer to stop
// as well as the comm object to free.
void TestClientWindowBase::closeQueuedBeforeLoginWait_data()
{
    QTest::addColumn<bool>("relogin");
    QTest::newRow("first login") << false;
    QTest::newRow("re-login while the poll timer runs") << true;
}

// The login waits in a nested event loop; a close already queued is handled inside that wait.
// The comm object must outlive the wait (AddressSanitizer sees any write into a freed one).
void TestClientWindowBase::closeQueuedBeforeLoginWait()
{
    QFETCH(bool, relogin);
    QTcpServer server;
    // With no port given the system picks a free one. The server only listens and sends no reply,
    // so a connection can be made but no login answer arrives.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const ushort port = server.serverPort();
    // Declared before the window, and so destroyed after it: a comm object freed as late as the
    // window's destructor could still write the counter.
    int deletions = 0;
    TestClientWindow window;
    window.comm = new CountedComm(&window, &deletions);
    if (relogin) {
        QVERIFY(window.InitializeQVLCommunications("nick", "secret", 1, "127.0.0.1", port, nullptr, "S"));
        QVERIFY(window.commTimerId != 0);
    }
    // This only queues the close. It is handled in the wait of the next call, which must then
    // notice that the connection is gone and return false.
    window.Msg_NormalCloseWindow();
    QVERIFY(!window.InitializeQVLCommunications("nick", "secret", 1, "127.0.0.1", port, nullptr, "S"));
    QCOMPARE(window.stops, 1);
    QVERIFY(!window.comm);
    QCOMPARE(window.commTimerId, 0);
    // Both the close handler and the interrupted login deal with the object: 0 would mean nobody
    // freed it, 2 that both did.
    QCOMPARE(deletions, 1);
}

// A modal box runs its own event loop; the window that opened it may be deleted meanwhile.
void TestClientWindowBase::ownerDeletedInsideModalBox()
{
    // The guarded pointer becomes null on deletion, which is how the last checks learn that the
    // window went.
    QPointer<TestClientWindow> window = new TestClientWindow;
    window->show();
    // The timer needs a running event loop, and the one that serves it is the loop of the modal
    // box opened below. The delete therefore happens while showMessageToUser() is still on the
    // stack.
    QTimer::singleShot(0, window, [window] { delete window.data(); });
    // Without its end the box would stay open for good: close it late and fail.
    bool forced = false;
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [&forced] {
        forced = true;
        for (QTMessageDialog* box : openMessageBoxes())
            box->reject();
    });
    fallback.start(10000);
    // When the box's loop ends, this member function continues in an object that no longer exists,
    // so its code after the loop must not touch the window's members.
    window->showMessageToUser(ModalMessage, QStringLiteral("Title"), QStringLiteral("Gone"));
    QVERIFY(!window);
    QVERIFY(!forced);
    QVERIFY(openMessageBoxes().isEmpty());
}

// The tests create real widgets, so they need the full application object that this macro sets up.
QTEST_MAIN(TestClientWindowBase)
#include "tst_clientwindow.moc"
