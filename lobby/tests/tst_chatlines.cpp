// The room and table chat lines, byte for byte, under the reader's option word and font key; the
// room model's trim; clearing one table's chat; the line estimate.
#include "ChatTracker.h"
#include "support/LobbyTestKit.h"

#include <QFontMetrics>
#include <QSignalSpy>

namespace
{

// The body comes in with its picture tag already made and is expected back unchanged, whereas the
// nick is escaped.
const QString kPicture = QStringLiteral("hi <img src=\"qrc:/10001.png\" width=\"24\" />");
const QString kDelimiter = QStringLiteral("<img src=\"qrc:/ico_Nick_Delimiter.png\" >");

// Returns an opening tag only. The expected tail closes it after the name, or in a plain line the
// closing tag at the very end does.
QString nameSpan(int pt, const char* colour)
{
    return QStringLiteral("<span style='font-family:Arial;font-size:%1pt;color:%2;'>").arg(pt).arg(colour);
}

// This second span wraps the text alone, which is why style and weight appear here and not in the
// name's span.
QString fontSpan(const QString& face, int pt, const QString& colour, const char* style, const char* weight)
{
    return QStringLiteral("<span style='font-family:%1;font-size:%2pt;color:%3;font-style:%4;font-weight:%5;'>")
        .arg(face)
        .arg(pt)
        .arg(colour, QLatin1String(style), QLatin1String(weight));
}

} // namespace

// A test sets the reader's font key and option word through Rcv_SetChatOptions, adds lines to the
// room or a table, and compares the returned HTML with the rows in the models. The options must be
// set first, since a line is formatted when it is added. A new LobbyFixture per test keeps options
// and rows from leaking between them.
class TestChatLines : public QObject
{
    Q_OBJECT

private slots:
    void byteExactLine();
    void lineForms_data();
    void lineForms();
    void roomTrim();
    void tableTrim();
    void clearTableChat();
    void nickEscapedOnce();
    void numberOfLines();
};

void TestChatLines::byteExactLine()
{
    LobbyFixture f;
    // The low four bits choose the size, here index 2 for 20pt. Neither 0x0400 nor 0x0800 is set,
    // so the sender's key 0x80FF00FF has no effect and the text stays black and normal. Without
    // 0x0200 the time passed in is not shown.
    f.lobby.Rcv_SetChatOptions(0, 0x0012);
    // The second ">" after the closing bold tag is visible text that separates the name from the
    // message.
    const QByteArray expected =
        "<span style='font-family:Arial;font-size:20pt;color:#000000;'><img src=\"qrc:/ico_Nick_Delimiter.png\" >"
        "<img src=\"qrc:/5.png\" width=\"24\"><b>bob</b>></span> <span style='font-family:Arial;font-size:20pt;"
        "color:#000000;font-style:normal;font-weight:normal;'>hi <img src=\"qrc:/10001.png\" width=\"24\" />"
        "</span><br />\n";
    const QString line = f.index.addtoLobbyChatList(9, "bob", kPicture, 0x80FF00FFu, 5, 1704110400, false);
    QCOMPARE(line.toUtf8(), expected);
    QCOMPARE(f.index.lobbyChat.rowCount(), 1);
    QCOMPARE(f.index.lobbyChat.data(f.index.lobbyChat.index(0, 0), lobbyChatList::LobbyChatLine).toString(), line);
    QCOMPARE(f.index.retrieveAllLobbyChatList(), line);

    // The same event at a table: the name is not bold.
    const QString table = f.index.addtoTableChatList(4, 9, "bob", kPicture, 0x80FF00FFu, 5, 1704110400, false);
    QCOMPARE(table.toUtf8(), QByteArray(expected).replace("<b>bob</b>", "bob"));
    QCOMPARE(f.index.tableChat.data(f.index.tableChat.index(0, 0), tableChatList::TableNumber).toInt(), 4);
}

void TestChatLines::lineForms_data()
{
    QTest::addColumn<int>("options"); // the reader's option word
    QTest::addColumn<uint>("ownKey"); // the reader's font key
    QTest::addColumn<uint>("senderKey");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("head"); // up to the name
    QTest::addColumn<QString>("tail"); // after the name, up to the text

    // The low three bytes hold the colour as blue, green, red, so 0x0080FF reads as #ff8000. In
    // the top byte 0xC9, 0x80 is bold, 0x40 is italic and the remaining 9 is the face.
    const uint sender = 0xC9000000u | 0x0080FFu; // bold italic, face 9, colour #ff8000
    const QString iconFive = QStringLiteral("<img src=\"qrc:/5.png\" width=\"24\">");
    // A plain line has no ">" after the name and no second span, so the text runs on in the name's
    // style and the sender's key is not used.
    QTest::newRow("entry line") << 0x0002 << 0u << sender << 5 << true
                                << nameSpan(20, "#000000") + kDelimiter + iconFive << QStringLiteral(" ");
    // A negative icon shows the picture of its absolute value, 7.png for -7, and turns the name
    // blue.
    QTest::newRow("icon -7: blue name") << 0x0002 << 0u << 0u << -7 << false
                                        << nameSpan(20, "#0000ff") + kDelimiter +
                                               QStringLiteral("<img src=\"qrc:/7.png\" width=\"24\">")
                                        << "></span> " + fontSpan("Arial", 20, "#000000", "normal", "normal");
    QTest::newRow("icon 1: no picture") << 0x0002 << 0u << 0u << 1 << false << nameSpan(20, "#000000") + kDelimiter
                                        << "></span> " + fontSpan("Arial", 20, "#000000", "normal", "normal");
    // The reader's own key decides here: 0x40000000 gives italic and 0x00FF00 green. The sender's
    // bold, face and colour are ignored.
    QTest::newRow("own font without the player bits")
        << 0x0004 << (0x40000000u | 0x00FF00u) << sender << 5 << false
        << nameSpan(24, "#000000") + kDelimiter + iconFive
        << "></span> " + fontSpan("Arial", 24, "#00ff00", "italic", "normal");
    // 0x0400 takes just the colour from the sender. The bold comes from the reader's key
    // 0x80000000, and the sender's italic does not appear.
    QTest::newRow("player colours") << 0x0400 << 0x80000000u << sender << 5 << false
                                    << nameSpan(16, "#000000") + kDelimiter + iconFive
                                    << "></span> " + fontSpan("Arial", 16, "#ff8000", "normal", "bold");
    // 0x0800 is the reverse: face, bold and italic come from the sender, and the colour stays the
    // reader's #00ff00. Size index 0 gives 16pt.
    QTest::newRow("player fonts") << 0x0800 << 0x00FF00u << sender << 5 << false
                                  << nameSpan(16, "#000000") + kDelimiter + iconFive
                                  << "></span> " + fontSpan("Times New Roman", 16, "#00ff00", "italic", "bold");
    // Both player bits are set, and the top byte 0x11 is face 17 without bold or italic, shown as
    // Arial. The colour bytes 0x123456 come out as #563412, and size index 9 gives 18pt.
    QTest::newRow("face 17 and size index 9")
        << 0x0C09 << 0u << 0x11123456u << 5 << false << nameSpan(18, "#000000") + kDelimiter + iconFive
        << "></span> " + fontSpan("Arial", 18, "#563412", "normal", "normal");
    // 0xF006 must act like 0x0006, which is 36pt with the reader's own black font.
    QTest::newRow("bits 12-15 change nothing")
        << 0xF006 << 0u << 0u << 5 << false << nameSpan(36, "#000000") + kDelimiter + iconFive
        << "></span> " + fontSpan("Arial", 36, "#000000", "normal", "normal");
}

void TestChatLines::lineForms()
{
    QFETCH(int, options);
    QFETCH(uint, ownKey);
    QFETCH(uint, senderKey);
    QFETCH(int, icon);
    QFETCH(bool, plain);
    QFETCH(QString, head);
    QFETCH(QString, tail);

    LobbyFixture f;
    f.lobby.Rcv_SetChatOptions(ownKey, quint16(options));
    const QString room = f.index.addtoLobbyChatList(9, "bob", "Enters", senderKey, short(icon), 0, plain);
    QCOMPARE(room, head + "<b>bob</b>" + tail + "Enters</span><br />\n");
    // The table version takes the icon unsigned, so -7 arrives as 65529. The same head is expected
    // as in the room, so it has to be read back as negative.
    const QString table = f.index.addtoTableChatList(2, 9, "bob", "Enters", senderKey, ushort(icon), 0, plain);
    QCOMPARE(table, head + "bob" + tail + "Enters</span><br />\n");
}

void TestChatLines::roomTrim()
{
    LobbyFixture f;
    QSignalSpy inserted(&f.index.lobbyChat, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.index.lobbyChat, &QAbstractItemModel::rowsRemoved);
    QStringList all;
    for (int i = 1; i <= 100; ++i) {
        const QString line = f.index.addtoLobbyChatList(9, "bob", QString::number(i), 0, 5, 0, false);
        // A leading blank in the returned string marks a trim. Up to 100 lines the return value is
        // just the new line.
        QVERIFY(!line.startsWith(' '));
        all << line;
    }
    QCOMPARE(f.index.lobbyChat.rowCount(), 100);
    QCOMPARE(inserted.count(), 100);
    const QString trimmed = f.index.addtoLobbyChatList(9, "bob", "101", 0, 5, 0, false);
    // The return value is now the whole remaining chat, so the new line itself has to be taken
    // from the model.
    all << f.index.lobbyChat.lines.last();
    QCOMPARE(f.index.lobbyChat.rowCount(), 90);
    QCOMPARE(f.index.lobbyChat.lines, all.mid(11));
    QCOMPARE(trimmed, QLatin1Char(' ') + all.mid(11).join(QString()));
    // The rows go in one block, 0 to 10, so views hear a single removal. Arguments 1 and 2 of the
    // signal are the first and last row; argument 0 is the parent.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(removed.at(0).at(2).toInt(), 10);
    QCOMPARE(f.index.lobbyChat.data(f.index.lobbyChat.index(0, 0), lobbyChatList::LobbyChatLine).toString(),
             all.at(11));

    f.index.lobbyChat.reset();
    QCOMPARE(f.index.lobbyChat.rowCount(), 0);
    QCOMPARE(f.index.retrieveAllLobbyChatList(), QString());
}

// Each table keeps its newest lines as the room chat does; other tables keep theirs.
void TestChatLines::tableTrim()
{
    LobbyFixture f;
    QSignalSpy removed(&f.index.tableChat, &QAbstractItemModel::rowsRemoved);
    QStringList ofOne;
    for (int i = 1; i <= 100; ++i) {
        ofOne << f.index.addtoTableChatList(1, 9, "bob", QString::number(i), 0, 5, 0, false);
        QVERIFY(!ofOne.last().startsWith(' '));
        f.index.addtoTableChatList(2, 9, "ann", QString::number(i), 0, 5, 0, false);
    }
    // 200 rows stand without a trim, because the limit of 100 applies to one table's lines and not
    // to the model.
    QCOMPARE(f.index.tableChat.rowCount(), 200);
    const QString trimmed = f.index.addtoTableChatList(1, 9, "bob", "101", 0, 5, 0, false);
    ofOne << f.index.tableChat.rows.last().line;
    QCOMPARE(f.index.tableChat.rowCount(), 190);
    // The two tables' rows alternate, so the 11 oldest of table 1 do not lie next to each other
    // and are removed one at a time. That leaves 201 - 11 = 190 rows.
    QCOMPARE(removed.count(), 11);
    QCOMPARE(trimmed, QLatin1Char(' ') + ofOne.mid(11).join(QString()));
    QStringList kept;
    int ofTwo = 0;
    for (const tableChatList::Entry& e : f.index.tableChat.rows) {
        if (e.table == 1)
            kept << e.line;
        else
            ++ofTwo;
    }
    QCOMPARE(kept, ofOne.mid(11));
    QCOMPARE(ofTwo, 100);
}

void TestChatLines::clearTableChat()
{
    LobbyFixture f;
    // The two rows of table 3 are not adjacent, so clearing has to step over the row of table 5
    // between them and keep the order of the rest.
    for (int t : {3, 5, 3, 7})
        f.index.addtoTableChatList(t, 9, "bob", QStringLiteral("at %1").arg(t), 0, 5, 0, false);
    f.index.clearTableChat(3);
    QCOMPARE(f.index.tableChat.rowCount(), 2);
    QCOMPARE(f.index.tableChat.rows.at(0).table, 5);
    QCOMPARE(f.index.tableChat.rows.at(1).table, 7);
    QVERIFY(f.index.tableChat.rows.at(1).line.contains("at 7"));
    // Clearing a table that has no lines changes nothing.
    f.index.clearTableChat(9);
    QCOMPARE(f.index.tableChat.rowCount(), 2);
    // With two rows left, row 2 is just past the end and must give an invalid value.
    QVERIFY(!f.index.tableChat.data(f.index.tableChat.index(2, 0), tableChatList::TableChatLine).isValid());
    f.index.tableChat.reset();
    QCOMPARE(f.index.tableChat.rowCount(), 0);
}

void TestChatLines::nickEscapedOnce()
{
    LobbyFixture f;
    const QString room = f.index.addtoLobbyChatList(9, "<img src=x>", "hi", 0, 5, 0, false);
    QVERIFY(room.contains("<b>&lt;img src=x&gt;</b>"));
    QVERIFY(!room.contains("<img src=x>"));
    // Escaping twice would turn "&lt;" into "&amp;lt;", so the absence of "&amp;" shows that it
    // happened once.
    QVERIFY(!room.contains("&amp;"));
    const QString table = f.index.addtoTableChatList(1, 9, "a&b", "hi", 0, 5, 0, true);
    QVERIFY(table.contains(">a&amp;b hi</span>"));
    // A null nick gives an empty name, and the line is still built.
    const QString nameless = f.index.addtoLobbyChatList(9, nullptr, "hi", 0, 5, 0, true);
    QVERIFY(nameless.contains("<b></b> hi"));

    // A time stamp stands between the delimiter and the icon.
    f.lobby.Rcv_SetChatOptions(0, 0x0200);
    const QString stamped = f.index.addtoLobbyChatList(9, "bob", "hi", 0, 5, 1704110400, false);
    const QString stamp = ChatTracker::formatDateTime(1704110400, 0x0200);
    // An empty stamp would let the next check pass with no stamp in the line at all.
    QVERIFY(!stamp.isEmpty());
    QVERIFY(stamped.contains(kDelimiter + stamp + "<img src=\"qrc:/5.png\""));
    // formatTime is given only the time, so it has to use the reader's current option word to
    // reach the same stamp.
    QCOMPARE(f.index.lobbyChat.formatTime(1704110400), stamp);
}

void TestChatLines::numberOfLines()
{
    LobbyFixture f;
    // The expected widths are measured here with 12pt Helvetica, so they hold only while the
    // estimate uses the same font and the same trailing row of X.
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    font.setFamily("Helvetica");
    const QFontMetrics metrics(font);
    const QString body = QStringLiteral("a fairly long line of chat to measure");
    const QString measured = body + "XXXXXXXXXXXXX";
    const int width = metrics.boundingRect(metrics.boundingRect(measured), 0, measured).width();
    // Keeps the widths divided below well above zero after they are cut to whole pixels.
    QVERIFY(width > 40);

    // A width of zero gives zero lines instead of a division by zero.
    QCOMPARE(f.index.calcNumberOfLines(12, body, 0), 0.0);
    // One spare pixel makes the text fit and counts as 1.3 lines. An exact fit already counts as
    // 2, and beyond that the quotient is cut down: for a text of 300 pixels, int(300 / 3.5) is 85,
    // and 300 / 85 = 3.5 gives 3.
    QCOMPARE(f.index.calcNumberOfLines(12, body, width + 1), 1.3);
    QCOMPARE(f.index.calcNumberOfLines(12, body, width), 2.0);
    QCOMPARE(f.index.calcNumberOfLines(12, body, int(width / 2.5)), 2.0);
    QCOMPARE(f.index.calcNumberOfLines(12, body, int(width / 3.5)), 3.0);
    // A picture is 24 pixels wide whatever its tag says; other tags stay in the text.
    const QString withPicture = "a fairly long line <img src=\"qrc:/7.png\" width=\"24\">of chat to measure";
    // Without its tag the text is the same as body, so the total is width + 24. That is an exact
    // fit here and hence 2; one more pixel gives 1.3.
    QCOMPARE(f.index.calcNumberOfLines(12, withPicture, width + 24), 2.0);
    QCOMPARE(f.index.calcNumberOfLines(12, withPicture, width + 25), 1.3);
    // A tag that is never closed is no picture, so its letters are measured as text and the line
    // does not fit.
    QCOMPARE(f.index.calcNumberOfLines(12, body + "<img src", width + 24), 2.0);
}

// The test class is declared in this source file, so its moc output is included at the end.
QVL_LOBBY_TEST_MAIN(TestChatLines)
#include "tst_chatlines.moc"
