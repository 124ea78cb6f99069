// The link menus fed by the server's menu lines, the friends menu, opening their addresses, and
// the hand-history model.
#include "handHistory.h"
#include "showMenu.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QtTest>

// Stands in for the desktop's URL handler.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses are kept in the order they arrive, so a test can check both how many were opened
    // and which one.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the name passed to setUrlHandler, so renaming it means
    // changing the string "open" in openWebPage too; the compiler does not check that link.
    void open(const QUrl& url) { opened.append(url); }
};

class TestLinkMenus : public QObject
{
    Q_OBJECT

private slots:
    void menuLines_data();
    void menuLines();
    void linesAppend();
    void resetKeepsTheTitle();
    void friendsMenuReplaces();
    void openWebPage_data();
    void openWebPage();
    void handHistoryRows();
    void handHistoryOddKeys();
};

namespace
{

// Reads one role down column 0 in row order, so a whole menu compares against one list. An invalid
// variant turns into an empty string here, so a missing value looks the same as an empty one.
QStringList texts(const showMenu& menu, int role)
{
    QStringList out;
    for (int r = 0; r < menu.rowCount(); ++r)
        out << menu.data(menu.index(r), role).toString();
    return out;
}

} // namespace

// A line is a title followed by text and address pairs, all separated by "|". The two expected
// lists hold the halves of those pairs in the same order.
void TestLinkMenus::menuLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("links") << "Lobby Links|A|https://a|B|https://b"
                           << "Links" << QStringList{"A", "B"} << QStringList{"https://a", "https://b"};
    QTest::newRow("tours") << "Tournaments/Events|T|http://t"
                           << "Tours" << QStringList{"T"} << QStringList{"http://t"};
    // Pins the shortening of titles to the exact case: "Lobby Links" becomes "Links", while this
    // spelling is left whole.
    QTest::newRow("other case stays") << "lobby links|A|x"
                                      << "lobby links" << QStringList{"A"} << QStringList{"x"};
    QTest::newRow("title only") << "Help"
                                << "Help" << QStringList{} << QStringList{};
    QTest::newRow("empty fields kept") << "M||https://e|F|"
                                       << "M" << QStringList{"", "F"} << QStringList{"https://e", ""};
    QTest::newRow("text without address") << "M|A|https://a|B"
                                          << "M" << QStringList{"A"} << QStringList{"https://a"};
    QTest::newRow("empty title") << "|A|https://a"
                                 << "" << QStringList{"A"} << QStringList{"https://a"};
}

void TestLinkMenus::menuLines()
{
    QFETCH(QString, line);
    showMenu menu;
    // The tester follows the model's signals and, in this mode, turns a breach of the item model
    // contract into a test failure.
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&menu, &QAbstractItemModel::rowsInserted);
    menu.setupMenu(line);
    QTEST(menu.getMenuName(), "title");
    QTEST(texts(menu, showMenu::MenuTextRole), "entries");
    QTEST(texts(menu, showMenu::MenuActionRole), "actions");
    // All pairs of a line arrive in one insertion. A line with only a title must not announce one,
    // since there is no row range to report.
    QCOMPARE(inserted.count(), menu.rowCount() > 0 ? 1 : 0);
    for (int r = 0; r < menu.rowCount(); ++r) {
        QCOMPARE(menu.data(menu.index(r), showMenu::IdRole).toInt(), r);
        QCOMPARE(menu.data(menu.index(r), showMenu::MenuStatusRole).toBool(), true);
    }
}

void TestLinkMenus::linesAppend()
{
    showMenu menu;
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
    menu.setupMenu("Lobby Links|A|https://a|B|https://b");
    menu.setupMenu("Lobby Links|A|https://a|B|https://b");
    // Two pairs sent twice give four rows: lines add up and duplicates are not merged.
    QCOMPARE(menu.rowCount(), 4);
    QCOMPARE(menu.getMenuName(), QStringLiteral("Links"));
    QCOMPARE(texts(menu, showMenu::MenuTextRole), (QStringList{"A", "B", "A", "B"}));
    menu.setupMenu(QString());
    QCOMPARE(menu.rowCount(), 4);
    QCOMPARE(menu.columnCount(), 3);
    const QHash<int, QByteArray> roles = menu.roleNames();
    // The role numbers are written out because they start at Qt::UserRole + 1, which is 257;
    // reordering the enum would shift them and fail here.
    QCOMPARE(roles.value(257), QByteArray("IdRole"));
    QCOMPARE(roles.value(258), QByteArray("MenuTextRole"));
    QCOMPARE(roles.value(259), QByteArray("MenuActionRole"));
    QCOMPARE(roles.value(260), QByteArray("MenuStatusRole"));
    QVERIFY(!menu.data(menu.index(0), Qt::DisplayRole).isValid());
}

void TestLinkMenus::resetKeepsTheTitle()
{
    showMenu menu;
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(&menu, &QAbstractItemModel::rowsRemoved);
    // Resetting an empty menu must stay silent, as there is no valid row range to remove.
    menu.reset();
    QCOMPARE(removed.count(), 0);
    menu.setupMenu("Tournaments/Events|A|https://a|B|https://b|C|https://c");
    menu.reset();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(menu.rowCount(), 0);
    QCOMPARE(menu.getMenuName(), QStringLiteral("Tours"));
    // With no rows left, index(0) is an invalid index. The model has to answer it with something
    // that converts to an empty string and to false.
    QCOMPARE(menu.data(menu.index(0), showMenu::MenuTextRole).toString(), QString());
    QCOMPARE(menu.data(menu.index(0), showMenu::MenuStatusRole).toBool(), false);
    menu.setMenuName("Named");
    QCOMPARE(menu.getMenuName(), QStringLiteral("Named"));
}

void TestLinkMenus::friendsMenuReplaces()
{
    showMenu menu;
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
    menu.setupFriendsMenu("Friends|a|1|b|2|c|3|d|4|e|5");
    QCOMPARE(menu.rowCount(), 5);
    // Going from five friends to two shows that the old rows are cleared first; appending, as
    // setupMenu does, would give seven.
    menu.setupFriendsMenu("Remove Friends|x|10|y|11");
    QCOMPARE(menu.rowCount(), 2);
    QCOMPARE(menu.getMenuName(), QStringLiteral("Remove Friends"));
    QCOMPARE(texts(menu, showMenu::MenuTextRole), (QStringList{"x", "y"}));
    QCOMPARE(texts(menu, showMenu::MenuActionRole), (QStringList{"10", "11"}));
    menu.setupFriendsMenu(QString());
    QCOMPARE(menu.rowCount(), 2);
    // A title without pairs empties the list, whereas the empty string above leaves rows alone.
    menu.setupFriendsMenu("Title only");
    QCOMPARE(menu.rowCount(), 0);
    QCOMPARE(menu.getMenuName(), QStringLiteral("Title only"));
}

void TestLinkMenus::openWebPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://x" << true;
    QTest::newRow("http with path") << "http://example.org/faq.php?a=1" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("other scheme") << "foo:bar" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("relative") << "/etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLinkMenus::openWebPage()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    UrlCatcher catcher;
    // Schemes that must be refused get a handler as well, so an address let through by mistake
    // lands in the catcher rather than on the desktop.
    const QStringList schemes{"http", "https", "file", "foo", ""};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    showMenu menu;
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::QtTest);
    menu.setupMenu("Lobby Links|A|" + address);
    // Created after setupMenu, so it counts only what openWebPage itself changes.
    QSignalSpy changed(&menu, &QAbstractItemModel::dataChanged);
    menu.openWebPage(menu.data(menu.index(0), showMenu::MenuActionRole).toString());
    // The handlers go before the comparisons: a failing QCOMPARE returns at once and would leave
    // the process-wide registry pointing at the destroyed catcher.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(catcher.opened.size(), opened ? 1 : 0);
    QCOMPARE(changed.count(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(catcher.opened.first(), QUrl(address, QUrl::TolerantMode));
}

void TestLinkMenus::handHistoryRows()
{
    handHistory hands;
    QAbstractItemModelTester tester(&hands, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QHash<int, QStringList> history;
    // Hands are keyed from 1, and each cell names its own hand and column, so a mix-up shows in
    // the failure text. Row 0 must therefore read h1c0, and the last column of row 2 h3c10.
    for (int h = 1; h <= 3; ++h) {
        QStringList row;
        for (int c = 0; c < 11; ++c)
            row << QStringLiteral("h%1c%2").arg(h).arg(c);
        history.insert(h, row);
    }
    hands.setUpHandHistory(history, nullptr);
    QCOMPARE(hands.rowCount(), 3);
    QCOMPARE(hands.columnCount(), 11);
    QCOMPARE(hands.data(hands.index(0), handHistory::HandRole).toString(), QStringLiteral("h1c0"));
    QCOMPARE(hands.data(hands.index(0), handHistory::Bag1Role).toString(), QStringLiteral("h1c5"));
    QCOMPARE(hands.data(hands.index(2), handHistory::Bag2Role).toString(), QStringLiteral("h3c10"));
    QCOMPARE(hands.roleNames().value(257), QByteArray("HandRole"));
    QCOMPARE(hands.roleNames().value(267), QByteArray("Bag2Role"));
    QVERIFY(!hands.data(hands.index(0), 268).isValid());
    // A shorter history replaces its hands and keeps the later ones.
    hands.setUpHandHistory({{1, {"new"}}}, nullptr);
    QCOMPARE(hands.rowCount(), 3);
    QCOMPARE(hands.data(hands.index(0), handHistory::HandRole).toString(), QStringLiteral("new"));
    // The one-cell row replaces the hand's eleven cells as a whole: its last column reads empty,
    // not the former h1c10.
    QCOMPARE(hands.data(hands.index(0), handHistory::Bag2Role).toString(), QString());
    QCOMPARE(hands.data(hands.index(1), handHistory::HandRole).toString(), QStringLiteral("h2c0"));
}

void TestLinkMenus::handHistoryOddKeys()
{
    handHistory hands;
    QAbstractItemModelTester tester(&hands, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Keys 0, -4 and 9 are not hands 1 to 3; only hand 2 is taken.
    hands.setUpHandHistory({{0, {"zero"}}, {-4, {"neg"}}, {2, {"two"}}, {9, {"nine"}}}, nullptr);
    QCOMPARE(hands.rowCount(), 1);
    // Row 0 stands for hand 1, which was not supplied, so its text is empty although one hand is
    // counted.
    QCOMPARE(hands.data(hands.index(0), handHistory::HandRole).toString(), QString());
    // An empty history is no request to clear; the count stays as it was.
    hands.setUpHandHistory({}, nullptr);
    QCOMPARE(hands.rowCount(), 1);
}

QTEST_MAIN(TestLinkMenus)
#include "tst_linkmenus.moc"
