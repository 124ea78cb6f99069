// The menu action ids the pages and the table index share.
#include "MenuOptions.h"

#include <QtTest>

// Pins the numbers and names of the menu action ids. A table of sample ids checks that an
// enumerator has its expected number and that actionName turns this number back into the
// enumerator's spelling. A second test checks that a MenuOptions object lists 0 to 103, each at
// its own index.
class TestMenuOptions : public QObject
{
    Q_OBJECT

private slots:
    void ids_data();
    void ids();
    void everyEntryHoldsItsIndex();
};

void TestMenuOptions::ids_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    const struct {
        int id, number;
        const char* name;
    } rows[] = {
        {MenuOptions::ID_EDIT_COPY, 0, "ID_EDIT_COPY"},
        {MenuOptions::ID_WHEREIS, 4, "ID_WHEREIS"},
        {MenuOptions::ID_UNGAG, 27, "ID_UNGAG"},
        {MenuOptions::ID_QVFGAG5, 28, "ID_QVFGAG5"},
        {MenuOptions::ID_QVFGAGFOREVER, 34, "ID_QVFGAGFOREVER"},
        {MenuOptions::ID_QVFUNGAG, 35, "ID_QVFUNGAG"},
        {MenuOptions::ID_SOFTBOOT, 36, "ID_SOFTBOOT"},
        {MenuOptions::ID_SETWINNER_VELMORLIGHTS, 52, "ID_SETWINNER_VELMORLIGHTS"},
        {MenuOptions::ID_SETWINNER_QVL_TOC, 53, "ID_SETWINNER_QVL_TOC"},
        {MenuOptions::ID_PROMOTE_ENGINEER2, 74, "ID_PROMOTE_ENGINEER2"},
        {MenuOptions::ID_SETMODERATE, 88, "ID_SETMODERATE"},
        {MenuOptions::ID_GAME_SOUNDS, 99, "ID_GAME_SOUNDS"},
        {MenuOptions::ID_SITE_BROADCAST, 103, "ID_SITE_BROADCAST"},
    };
    // The name is both the row's tag and the expected text, so a failing row names its id.
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.id << r.number << QString::fromLatin1(r.name);
}

void TestMenuOptions::ids()
{
    QFETCH(int, id);
    QFETCH(int, number);
    QCOMPARE(id, number);
    QTEST(QString::fromLatin1(MenuOptions::actionName(number)), "name");
}

void TestMenuOptions::everyEntryHoldsItsIndex()
{
    MenuOptions options;
    // Checked before the loop, because QCOMPARE leaves the test on failure and the indexing below
    // relies on the size.
    QCOMPARE(int(options.ids().size()), 104);
    QCOMPARE(options.ids().front(), 0);
    QCOMPARE(options.ids().back(), 103);
    for (int i = 0; i < MenuOptions::kActionCount; ++i)
        QCOMPARE(options.ids()[size_t(i)], i);
    // Just outside 0 to 103 the result is a null pointer, not an empty text.
    QVERIFY(!MenuOptions::actionName(-1));
    QVERIFY(!MenuOptions::actionName(104));
}

QTEST_GUILESS_MAIN(TestMenuOptions)
#include "tst_menuoptions.moc"
