// The emoticon catalogue against the shipped macro table, and the picker's two models.
#include "iconGrid.h"
#include "iconTab.h"

#include "QvlResources.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

class TestIconCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tabs_data();
    void tabs();
    void everyPairIsInTheMacroTable();
    void telltaleRows();
    void masterListIsIdempotent();
    void gridFollowsTheTab();
    void gridRoles();
    void tabModel();
};

namespace
{

// "number,macro" per line of the table the chat matcher loads.
QHash<int, QString> shippedTable()
{
    QHash<int, QString> table;
    QFile f(QStringLiteral(":/text/iconInfo.txt"));
    // A missing table gives an empty hash, which the size check in everyPairIsInTheMacroTable
    // reports.
    if (!f.open(QIODevice::ReadOnly))
        return table;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int comma = line.indexOf(',');
        // Blank lines, and lines with no comma or nothing before it, are skipped. Only the first
        // comma separates, so a macro may itself contain commas. A repeated number would replace
        // the earlier entry and make the table smaller than expected.
        if (comma > 0)
            table.insert(line.left(comma).toInt(), QString::fromLatin1(line.mid(comma + 1)));
    }
    return table;
}

} // namespace

void TestIconCatalogue::initTestCase()
{
    // Qt Test calls this slot once before the others. The macro table and the emoticon images are
    // read from ":/" paths, so the resources must be registered by then.
    qvlInitResources();
}

void TestIconCatalogue::tabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstNumber");
    QTest::addColumn<QString>("firstMacro");
    QTest::addColumn<int>("lastNumber");
    QTest::addColumn<QString>("lastMacro");
    // The position of a row is its tab number, so the order must match the catalogue. Other tests
    // rely on the same numbers: 8 is Hidden, 9 Holidays, 12 Letters1, 16 Misc3 and 21 Smileys1.
    // The first and last numbers do not mean that a tab is continuous: Christmas1 spans 103
    // numbers but holds 80.
    const struct {
        const char* name;
        int count, first;
        const char* firstMacro;
        int last;
        const char* lastMacro;
    } rows[] = {
        {"Animals1", 80, 10307, "(cowhd)", 10388, "(pelican2)"},
        {"Animals2", 82, 10389, "(pelican)", 11817, "(lizard)"},
        {"Beach", 81, 10171, "(feet)", 11884, "(shell88)"},
        {"Celebrations", 100, 10286, "(rib)", 11885, "(grad3)"},
        {"Christmas1", 80, 11245, "<:)", 11347, "(poin7)"},
        {"Christmas2", 68, 11348, "(carolr)", 11941, "(xcand4)"},
        {"Food/Drink", 116, 10548, "(apl)", 11968, "(fpan2)"},
        {"Games/Cars", 83, 11078, "(club)", 11963, "(taxi)"},
        {"Hidden", 14, 11441, ":-)", 11953, "<:-d"},
        {"Holidays", 120, 10128, "(4h)", 11957, "(2018d)"},
        {"Home1", 80, 10436, "(iglo)", 10517, "(drum)"},
        {"Home2", 67, 10518, "(drum2)", 11839, "(marac)"},
        {"Letters1", 81, 10638, "(clra)", 11364, "(bigc)"},
        {"Letters2", 61, 11365, "(bigd)", 11425, "(rquote)"},
        {"Misc1", 100, 10129, "(l)", 11613, "(barrr)"},
        {"Misc2", 100, 10222, "(baby)", 11843, "(heven)"},
        {"Misc3", 80, 10305, "(shot)", 11969, "(afk)"},
        {"Nature1", 80, 10421, "(bfly)", 10789, "(worldt)"},
        {"Nature2", 57, 10790, "(ast)", 11895, "(hsplnt)"},
        {"Nautical1", 80, 10535, "(bblz)", 10900, "(fish13)"},
        {"Nautical2", 58, 10901, "(ff2)", 11964, "(raft)"},
        {"Smileys1", 80, 10001, ":)", 10080, "(dj)"},
        {"Smileys2", 73, 10081, "n:)", 11873, ":thmbp)"},
        {"Sports/Winter1", 80, 11007, "(base)", 11313, "(mitl)"},
        {"Sports/Winter2", 68, 11314, "(mitr)", 11933, "(emuffs)"},
    };
    // A failed comparison leaves this function before any row is added, so the table and the
    // catalogue cannot drift apart in length unnoticed.
    QCOMPARE(int(sizeof rows / sizeof rows[0]), kIconCatalogueTabCount);
    int t = 0;
    for (const auto& r : rows) {
        QTest::newRow(r.name) << t++ << QString::fromLatin1(r.name) << r.count << r.first
                              << QString::fromLatin1(r.firstMacro) << r.last << QString::fromLatin1(r.lastMacro);
    }
}

void TestIconCatalogue::tabs()
{
    QFETCH(int, tab);
    QFETCH(QString, name);
    QFETCH(int, count);
    iconGrid grid;
    iconTab names;
    // The names live in one model and the emoticons in another, with only the tab number to link
    // them. This checks that both count the tabs in the same order.
    QCOMPARE(names.data(names.index(tab), iconTab::tabRole).toString(), name);
    const QList<int>& numbers = grid.numberList(tab);
    const QStringList& macros = grid.macroList(tab);
    // The sizes are compared before first() and last() are used, since those need a list that is
    // not empty.
    QCOMPARE(numbers.size(), count);
    QCOMPARE(macros.size(), count);
    // QTEST compares the value with the named column of the current row, which saves fetching it
    // into a variable.
    QTEST(numbers.first(), "firstNumber");
    QTEST(macros.first(), "firstMacro");
    QTEST(numbers.last(), "lastNumber");
    QTEST(macros.last(), "lastMacro");
}

void TestIconCatalogue::everyPairIsInTheMacroTable()
{
    const QHash<int, QString> shipped = shippedTable();
    QCOMPARE(shipped.size(), 1969);
    iconGrid grid;
    QSet<int> numbers;
    QSet<QString> macros;
    int total = 0;
    int smallest = INT_MAX, largest = 0;
    for (int t = 0; t < kIconCatalogueTabCount; ++t) {
        const QList<int>& n = grid.numberList(t);
        const QStringList& m = grid.macroList(t);
        // The number and the macro of an emoticon are matched only by position in two lists, so
        // unequal lengths would shift or lose pairs.
        QCOMPARE(n.size(), m.size());
        total += n.size();
        smallest = qMin(smallest, int(n.size()));
        largest = qMax(largest, int(n.size()));
        for (int i = 0; i < n.size(); ++i) {
            // A number that is not in the table gives an empty string here, which differs from the
            // macro and so fails just as a wrong macro does.
            QVERIFY2(shipped.value(n.at(i)) == m.at(i),
                     qPrintable(QStringLiteral("%1 %2 table %3").arg(n.at(i)).arg(m.at(i), shipped.value(n.at(i)))));
            QVERIFY2(QFile::exists(QStringLiteral(":/%1.png").arg(n.at(i))), qPrintable(QString::number(n.at(i))));
            numbers.insert(n.at(i));
            macros.insert(m.at(i));
        }
    }
    // The three equal counts together show that no number and no macro is used twice, even in
    // different tabs: a repeat would leave a set smaller than the total.
    QCOMPARE(total, 1969);
    QCOMPARE(numbers.size(), 1969);
    QCOMPARE(macros.size(), 1969);
    // From 10001 to 11969 there are exactly 1969 numbers, so with 1969 distinct ones in the
    // catalogue the range has no gaps.
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 10001);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 11969);
    // The shortest tab is Hidden and the longest Holidays; gridFollowsTheTab switches between
    // these two.
    QCOMPARE(smallest, 14);
    QCOMPARE(largest, 120);
}

void TestIconCatalogue::telltaleRows()
{
    iconGrid grid;
    // Smileys1 keeps the backslash in front of the apostrophe as part of the macro.
    const QList<int>& smileys = grid.numberList(21);
    const QStringList& smileyMacros = grid.macroList(21);
    // In the source "\\" stands for one backslash, so the macro is a colon, a backslash, an
    // apostrophe and then the rest. Dropping the backslash would break the match with the shipped
    // table.
    QCOMPARE(smileyMacros.at(smileys.indexOf(10058)), QStringLiteral(":\\'ouch"));
    QCOMPARE(smileyMacros.at(smileys.indexOf(10065)), QStringLiteral(":\\'*"));
    QCOMPARE(smileyMacros.at(smileys.indexOf(10066)), QStringLiteral(":\\'("));
    // Letters1 follows the alphabet across a step back in the numbers.
    const QList<int>& letters = grid.numberList(12);
    const int j = letters.indexOf(11467);
    // Two entries on either side of 11467 are taken. Sorting the tab by number would move it away
    // from its place between h, i and k, l.
    QCOMPARE(letters.mid(j - 2, 5), (QList<int>{10697, 10698, 11467, 10699, 10700}));
    QCOMPARE(grid.macroList(12).mid(j - 2, 5), (QStringList{"(alphh)", "(alphi)", "(alphj)", "(alphk)", "(alphl)"}));
    // Misc3 steps back from 11931 to 11844.
    const QList<int>& misc3 = grid.numberList(16);
    // The slice starts two entries before the step back, so both sides of it are seen. The tab
    // also ends out of step, jumping from 11928 to 11969.
    const int g = misc3.indexOf(11929);
    QCOMPARE(misc3.mid(g, 5), (QList<int>{11929, 11930, 11931, 11844, 11845}));
    QCOMPARE(misc3.mid(misc3.size() - 2), (QList<int>{11928, 11969}));
    // Hidden holds the nosed smileys.
    QCOMPARE(grid.macroList(8).mid(0, 3), (QStringList{":-)", ":-b)", ":-d"}));
}

void TestIconCatalogue::masterListIsIdempotent()
{
    iconGrid grid;
    // The first round checks the lists as the constructor left them, the second after one more
    // call to initializeMasterList(). If that call appended instead of replacing, the tables would
    // hold 50 tabs rather than 25.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(grid.numberTable().size(), kIconCatalogueTabCount);
        QCOMPARE(grid.macroTable().size(), kIconCatalogueTabCount);
        for (int t = 0; t < kIconCatalogueTabCount; ++t) {
            QCOMPARE(grid.numberTable().value(t), grid.numberList(t));
            QCOMPARE(grid.macroTable().value(t), grid.macroList(t));
        }
        grid.initializeMasterList();
    }
}

void TestIconCatalogue::gridFollowsTheTab()
{
    iconGrid grid;
    // The tester stays attached for the whole test and checks the model's own consistency as it
    // changes, reporting problems as test failures.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(grid.getTab(0), 0);
    QCOMPARE(grid.rowCount(), 80);
    // The spy is created after the grid, so only resets caused by setTab() are counted.
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    for (int t = 0; t < kIconCatalogueTabCount; ++t) {
        grid.setTab(t);
        // getTab() takes an argument but returns the current tab whatever is passed, 0 above and 7
        // here.
        QCOMPARE(grid.getTab(7), t);
        QCOMPARE(grid.rowCount(), grid.numberList(t).size());
        const int last = grid.rowCount() - 1;
        QCOMPARE(grid.data(grid.index(last), iconGrid::numberRole).toInt(), grid.numberList(t).last());
        // One row past the end must give no value. This matters after moving to a shorter tab,
        // where rows of the previous one could otherwise still be read.
        QVERIFY(!grid.data(grid.index(last + 1), iconGrid::numberRole).isValid());
    }
    // One reset per call, including the first, which chooses tab 0 although it is already current.
    QCOMPARE(resets.count(), kIconCatalogueTabCount);
    // From the longest tab to the shortest and back.
    grid.setTab(9);
    grid.setTab(8);
    QCOMPARE(grid.rowCount(), 14);
    grid.setTab(9);
    QCOMPARE(grid.rowCount(), 120);
    // A tab beyond the catalogue empties the grid until a real one is chosen.
    grid.setTab(25);
    QCOMPARE(grid.rowCount(), 0);
    grid.setTab(-1);
    QCOMPARE(grid.rowCount(), 0);
    grid.setTab(0);
    QCOMPARE(grid.rowCount(), 80);
}

void TestIconCatalogue::gridRoles()
{
    iconGrid grid;
    grid.setTab(21);
    const QHash<int, QByteArray> roles = grid.roleNames();
    // The role numbers are written out, not taken from the enum, so that reordering the enum fails
    // here. They start at Qt::UserRole + 1, which is 257.
    QCOMPARE(roles.value(257), QByteArray("IdRole"));
    QCOMPARE(roles.value(258), QByteArray("macroRole"));
    QCOMPARE(roles.value(259), QByteArray("numberRole"));
    QCOMPARE(grid.columnCount(), 3);
    const QModelIndex first = grid.index(0);
    // The type is checked as well as the value, because toInt() would also accept a number stored
    // as text.
    QCOMPARE(grid.data(first, 259).userType(), int(QMetaType::Int));
    QCOMPARE(grid.data(first, 259).toInt(), 10001);
    QCOMPARE(grid.data(first, 258).toString(), QStringLiteral(":)"));
    // IdRole has a name in the role table but gives no value, and the same holds for the standard
    // display role. A view has to ask for the macro or number role by name.
    QVERIFY(!grid.data(first, 257).isValid());
    QVERIFY(!grid.data(first, Qt::DisplayRole).isValid());
}

void TestIconCatalogue::tabModel()
{
    iconTab names;
    QAbstractItemModelTester tester(&names, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Written as a plain number, so a change to the catalogue's tab count has to be confirmed here
    // by hand.
    QCOMPARE(names.rowCount(), 25);
    QCOMPARE(names.columnCount(), 2);
    QCOMPARE(names.roleNames().value(257), QByteArray("IdRole"));
    QCOMPARE(names.roleNames().value(258), QByteArray("tabRole"));
    QCOMPARE(names.data(names.index(1), 258).toString(), QStringLiteral("Animals2"));
    QCOMPARE(names.data(names.index(24), 258).toString(), QStringLiteral("Sports/Winter2"));
    QVERIFY(!names.data(names.index(1), 257).isValid());
    QVERIFY(!names.data(names.index(1), Qt::DisplayRole).isValid());
}

// Runs with a QCoreApplication and needs no display: the tests only check that image files exist
// and never load one.
QTEST_GUILESS_MAIN(TestIconCatalogue)
#include "tst_iconcatalogue.moc"
