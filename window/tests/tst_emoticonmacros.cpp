// The emoticon macro table as shipped, its loading rules, and the macro search: the prefix-tree
// search must give exactly the answers of the plain one-macro-at-a-time search.
#include "ChatTracker.h"
#include "IconMacroTable.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Loaded on first use and then shared by the tests, read-only through the const reference. If a
// load leaves it empty, the next call tries again.
const IconMacroTable& shipped()
{
    static IconMacroTable table;
    if (table.isEmpty())
        table.loadFromResource();
    return table;
}

QByteArray shippedText()
{
    QFile f(":/text/iconInfo.txt");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when this function returns, so the content is complete before a caller loads
// it. The same name again replaces the old content.
QString writeTemp(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    return f.fileName();
}

} // namespace

class TestEmoticonMacros : public QObject
{
    Q_OBJECT

private slots:
    void shippedTableHoldsEveryIcon();
    void loadsCrLfAndLfAlike();
    void loadSkipsMalformedLinesAndKeepsTheLast();
    void missingFileLeavesTheTable();
    void findNext_data();
    void findNext();
    void fastSearchEqualsPlainSearch();
    void editsKeepTheSearchInStep();
    void returnEmotIndex_data();
    void returnEmotIndex();
};

void TestEmoticonMacros::shippedTableHoldsEveryIcon()
{
    const IconMacroTable& table = shipped();
    QCOMPARE(table.size(), 1969);
    QSet<int> numbers;
    int prefixes = 0;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        numbers.insert(it.value());
        const QString& m = it.key();
        QVERIFY2(m.size() >= 2 && m.size() <= 11, qPrintable(m));
        QCOMPARE(m, m.toLower());
        for (QChar c : m)
            QVERIFY2(c.unicode() > 0x20 && c.unicode() < 0x7F, qPrintable(m));
        // Counts the macros that are the beginning of a longer one, each once thanks to the break.
        // These are the ones where the search has to prefer the longer macro.
        for (auto other = table.constBegin(); other != table.constEnd(); ++other) {
            if (other.key() != m && other.key().startsWith(m)) {
                ++prefixes;
                break;
            }
        }
    }
    // 1969 different numbers between 10001 and 11969 fill that range exactly, so there is neither
    // a gap nor a duplicate.
    QCOMPARE(numbers.size(), 1969);
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 10001);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 11969);
    QCOMPARE(prefixes, 14);

    const QList<QPair<int, QString>> fixed = {
        {10001, ":)"},       {10002, ":cl"},     {10003, ":d"},    {10005, ":))"},
        {10058, ":\\'ouch"}, {10065, ":\\'*"},   {10066, ":\\'("}, {10080, "(dj)"},
        {10081, "n:)"},      {10307, "(cowhd)"}, {11245, "<:)"},   {11441, ":-)"},
        {11545, ":''("},     {11873, ":thmbp)"}, {11953, "<:-d"},  {11969, "(afk)"}};
    for (const auto& pair : fixed)
        QCOMPARE(table.value(pair.second, -1), pair.first);

    // The file itself: numbers in order, one line each, every line ended by CR LF.
    const QByteArray text = shippedText();
    // Equal counts mean that no line feed stands without its carriage return.
    QCOMPARE(text.count("\r\n"), 1969);
    QCOMPARE(text.count('\n'), 1969);
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 1970); // the last line end leaves one empty part
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 1969; ++i)
        QVERIFY(lines.at(i).startsWith(QByteArray::number(10001 + i) + ','));
}

void TestEmoticonMacros::loadsCrLfAndLfAlike()
{
    QTemporaryDir dir;
    const QByteArray crlf = shippedText();
    QByteArray lf = crlf;
    lf.replace("\r\n", "\n");
    for (const QByteArray& content : {lf, crlf}) {
        IconMacroTable table;
        QVERIFY(table.load(writeTemp(dir, "table.txt", content)));
        QCOMPARE(table.size(), 1969);
        // Compares every macro with its number; a carriage return left at the end of a macro would
        // show up here.
        QCOMPARE(table.hash(), shipped().hash());
    }
}

void TestEmoticonMacros::loadSkipsMalformedLinesAndKeepsTheLast()
{
    QTemporaryDir dir;
    IconMacroTable table;
    // Nine parts, four entries: the line without a comma and the blank line are dropped, ":)"
    // appears twice but is one key, and "7," stores the empty macro beside ":x" and ":q".
    QVERIFY(table.load(writeTemp(dir, "t.txt", "10001,:)\nno comma here\n\n12,:x,extra\nabc,:q\n10009,:)\r\n7,")));
    QCOMPARE(table.value(":)", -1), 10009); // the later line wins
    QCOMPARE(table.value(":x", -1), 12);    // parts after the second are ignored
    QCOMPARE(table.value(":q", -1), 0);     // a number that does not read gives 0
    QVERIFY(table.contains(""));            // kept, but never matched
    QCOMPARE(table.size(), 4);
    int pos = 0, len = 0;
    // An empty macro would fit at any position with length 0, so the search has to pass over it.
    QCOMPARE(table.findNext("abc", 0, &pos, &len), -1);
}

void TestEmoticonMacros::missingFileLeavesTheTable()
{
    IconMacroTable table;
    // The entry is there before the failing load, so a load that cleared the table before opening
    // the file would be noticed.
    table.insert(":)", 5);
    QVERIFY(!table.load("/nonexistent/iconInfo.txt"));
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.value(":)"), 5);
}

// The earliest start wins, and among macros at the same start the longest. Without a match the
// result is -1 with position 401 and length 0. As 401 is also the last start that is searched, a
// caller must judge by the icon, not the position.
void TestEmoticonMacros::findNext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("len");
    const QString pad400(400, ' ');
    QTest::newRow("no macro") << "hello there" << 0 << -1 << 401 << 0;
    QTest::newRow("empty text") << "" << 0 << -1 << 401 << 0;
    QTest::newRow("longest at a tie") << ":)))" << 0 << 10010 << 0 << 4;
    QTest::newRow(":)) not :)") << "hi :))!" << 0 << 10005 << 3 << 3;
    QTest::newRow(":) and one more") << ":)x" << 0 << 10001 << 0 << 2;
    QTest::newRow("upper case input") << "well :D ok" << 0 << 10003 << 5 << 2;
    QTest::newRow("upper case code") << "a (COWHD) b" << 0 << 10307 << 2 << 7;
    QTest::newRow("earliest wins") << "(afk) :)" << 0 << 11969 << 0 << 5;
    QTest::newRow("from skips") << "(afk) :)" << 1 << 10001 << 6 << 2;
    // The macro starts at 2, before the search does, so its remaining characters must not count as
    // a match.
    QTest::newRow("from past the only one") << "x :cl y" << 3 << -1 << 401 << 0;
    QTest::newRow("from beyond the end") << ":)" << 5 << -1 << 401 << 0;
    QTest::newRow("negative from reads as 0") << ":)" << -3 << 10001 << 0 << 2;
    QTest::newRow("start 400") << pad400 + ":)" << 0 << 10001 << 400 << 2;
    QTest::newRow("start 401 found") << pad400 + " :)" << 0 << 10001 << 401 << 2;
    QTest::newRow("start 402 never") << pad400 + "  :)" << 0 << -1 << 401 << 0;
    QTest::newRow("backslash macro") << "ow :\\'(( x" << 0 << 10066 << 3 << 4;
    // ":)" alone would match at 3, but the longer macro starts at 0 and so comes first.
    QTest::newRow("hat smiley over its :)") << "pir:)" << 0 << 10082 << 0 << 5;
    // This capital letter becomes two characters in lower case, so a position taken from a
    // lower-cased copy would be 3 instead of 2.
    QTest::newRow("start indexes the caller's text") << QString::fromUtf8("\u0130 :)") << 0 << 10001 << 2 << 2;
}

void TestEmoticonMacros::findNext()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, icon);
    QFETCH(int, pos);
    QFETCH(int, len);
    // Neither expected position nor length is ever -7, so an output that a search forgot to write
    // is caught.
    int p = -7, l = -7;
    QCOMPARE(ChatTracker::FindNextEmot(text, from, &p, &l, shipped()), icon);
    QCOMPARE(p, pos);
    QCOMPARE(l, len);
    p = l = -7;
    QCOMPARE(shipped().findNextPlain(text, from, &p, &l), icon);
    QCOMPARE(p, pos);
    QCOMPARE(l, len);
}

void TestEmoticonMacros::fastSearchEqualsPlainSearch()
{
    const IconMacroTable& table = shipped();
    // Starts with a space and three capitals, then takes in every character used in a macro, so
    // random text often comes close to a macro without completing it.
    QString alphabet = " AQZ";
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        for (QChar c : it.key())
            if (!alphabet.contains(c))
                alphabet.append(c);
    }
    QStringList macros = table.hash().keys();
    QRandomGenerator rng(20240310);
    for (int round = 0; round < 10000; ++round) {
        QString text;
        // Lengths run up to 439 and a last macro may add some more, so many texts reach beyond the
        // last start position that is searched.
        const int length = int(rng.bounded(440));
        while (text.size() < length) {
            if (rng.bounded(4) == 0) // plenty of whole macros, some in upper case
                text += rng.bounded(3) ? macros.at(int(rng.bounded(macros.size())))
                                       : macros.at(int(rng.bounded(macros.size()))).toUpper();
            else
                text += alphabet.at(int(rng.bounded(alphabet.size())));
        }
        // Gives -1 up to one past the text size, so negative and too large starts are tried as
        // well.
        const int from = int(rng.bounded(text.size() + 3)) - 1;
        int p1, l1, p2, l2;
        const int fast = table.findNext(text, from, &p1, &l1);
        const int plain = table.findNextPlain(text, from, &p2, &l2);
        // Position and length are compared even when nothing was found. Both searches must
        // therefore set them in every case, as the variables have no start value.
        if (fast != plain || p1 != p2 || l1 != l2)
            QFAIL(qPrintable(QString("differs on \"%1\" from %2: %3@%4+%5 vs %6@%7+%8")
                                 .arg(text)
                                 .arg(from)
                                 .arg(fast)
                                 .arg(p1)
                                 .arg(l1)
                                 .arg(plain)
                                 .arg(p2)
                                 .arg(l2)));
    }
}

// Every insert, remove and clear must also reach the prefix tree behind findNext(). A stale tree
// would still find ":)))" after its removal or give the old number 1 after the change to 7.
void TestEmoticonMacros::editsKeepTheSearchInStep()
{
    IconMacroTable table;
    table.insert(":)", 1);
    table.insert(":)))", 3);
    table.insert("", 99);
    int pos, len;
    QCOMPARE(table.findNext("a:)))", 0, &pos, &len), 3);
    table.remove(":)))");
    QCOMPARE(table.findNext("a:)))", 0, &pos, &len), 1);
    QCOMPARE(len, 2);
    table.insert(":)", 7); // a new number for the same macro
    QCOMPARE(table.findNext("a:)))", 0, &pos, &len), 7);
    table.insert(QString::fromUtf8("\u00e9:)"), 8); // a non-ASCII first character
    // The capital letter in the text must match the small one in the macro, so ignoring case is
    // not limited to ASCII. The macro starts at 1 and so beats ":)" at 2.
    QCOMPARE(table.findNext(QString::fromUtf8("x\u00c9:)"), 0, &pos, &len), 8);
    QCOMPARE(pos, 1);
    QCOMPARE(table.findNextPlain(QString::fromUtf8("x\u00c9:)"), 0, &pos, &len), 8);
    table.clear();
    QVERIFY(table.isEmpty());
    QCOMPARE(table.findNext(":)", 0, &pos, &len), -1);
}

// A text that reads as a number is returned as it is, even if no icon has it; anything else is
// looked up as a macro regardless of case. 0 stands for nothing found.
void TestEmoticonMacros::returnEmotIndex_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("icon");
    QTest::newRow("number") << "10005" << 10005;
    QTest::newRow("number that is no icon") << "42" << 42;
    QTest::newRow("negative number") << "-5" << -5;
    QTest::newRow("macro") << ":))" << 10005;
    QTest::newRow("macro in upper case") << ":CL" << 10002;
    QTest::newRow("code in upper case") << "(COWHD)" << 10307;
    QTest::newRow("neither") << "hello" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestEmoticonMacros::returnEmotIndex()
{
    QFETCH(QString, reference);
    QFETCH(int, icon);
    QCOMPARE(ChatTracker::returnEmotIndex(reference, shipped()), icon);
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestEmoticonMacros)
#include "tst_emoticonmacros.moc"
