// The site's status reply applied to the main page and the settings, and the two alert entries.
#include "PageRootRig.h"
#include "QVLMobileLobby.h"
#include "QVLSettings.h"
#include "QVLTableIndex.h"
#include "TraceRecorder.h"

#include <QApplication>
#include <QtTest>

// Feeds status lists to the table index's handleLoginStatus and compares what reaches the page,
// the stored identifiers and the alert list with expected texts. Before each test, init stores
// recognisable identifiers and builds a fresh page, lobby and index, which cleanup deletes, so
// page state does not carry over between rows. The data table covers the keywords with full and
// short lists; the other tests cover repeated calls, an empty list and the two alert calls. The
// program's main points the settings at a temporary directory before the tests run.
class TestLoginStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusList_data();
    void statusList();
    void staffFlagStaysSet();
    void everyCallClearsTheUpdateNotice();
    void emptyListTouchesNothing();
    void alerts();

private:
    PageRootRig* page = nullptr;
    QVLMobileLobby* lobby = nullptr;
    QVLTableIndex* index = nullptr;
};

namespace
{

// Start values that no reply in the table carries, so an untouched setting can be told from one
// that was overwritten, even with 0.
const char kUnsetUuid[] = "unset";
const int kUnsetOriginalId = -99;

// The page's state as one comparable text.
QString pageState(const PageRootRig& page)
{
    // Each arg call fills the lowest-numbered marker left, so the calls must follow the order of
    // %1 to %7. Flags come out as 0 or 1. Row texts must hold no marker of their own such as %7,
    // since a later call would fill it.
    return QStringLiteral("banner=%1 text=%2 size=%3 behavior=%4 about=%5 update=%6 staff=%7")
        .arg(page.property("bannerVisible").toBool())
        .arg(page.property("loginMessageText").toString())
        .arg(page.property("loginMessagePointSize").toInt())
        .arg(page.property("loginBehaviorIndex").toInt())
        .arg(page.property("aboutMobileString").toString())
        .arg(page.property("sendUpdateMessage").toBool())
        .arg(page.property("staffOrTBX").toBool());
}

// The page before a reply has changed it. It has to match the format in pageState letter for
// letter, including the empty value after about=.
const char kUntouched[] = "banner=1 text=Logging In ... size=48 behavior=0 about= update=0 staff=0";

} // namespace

void TestLoginStatus::init()
{
    settings.setAnyValue(QStringLiteral("UUID"), QString::fromLatin1(kUnsetUuid));
    settings.setAnyValue(QStringLiteral("OriginalID"), kUnsetOriginalId);
    page = new PageRootRig;
    QVERIFY2(page->root, qPrintable(page->errors));
    lobby = new QVLMobileLobby;
    index = new QVLTableIndex(2);
    index->connectMobileLobby(lobby);
}

void TestLoginStatus::cleanup()
{
    // Reverse order of creation: the index goes before the lobby it was connected to.
    delete index;
    delete lobby;
    delete page;
}

// Once a list is long enough for its keyword, its last entry is expected in UUID. OriginalID is
// the third entry from the end for current and updatepreferred, but the next to last for
// updateonly. An entry that is not a number gives 0, as in the row with current, About, u.
void TestLoginStatus::statusList_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<int>("originalId");
    QTest::addColumn<QStringList>("alerts");

    const QString unset = QString::fromLatin1(kUnsetUuid);
    QTest::newRow("server failure") << QStringList{"serverFailure"} << kUntouched << unset << kUnsetOriginalId
                                    << QStringList{};
    // The staff flag does not depend on the keyword: the last entry is 1, so staff turns on while
    // the rest of the page and the settings stay as they were.
    QTest::newRow("request failed") << QStringList{"Failure", "x", "1"}
                                    << "banner=1 text=Logging In ... size=48 behavior=0 about= update=0 staff=1"
                                    << unset << kUnsetOriginalId << QStringList{};
    // Keywords are matched with their case, so Current changes nothing although the list is long
    // enough for current.
    QTest::newRow("other letter case") << QStringList{"Current", "About", "x", "12", "u"} << kUntouched << unset
                                       << kUnsetOriginalId << QStringList{};
    QTest::newRow("current, staff") << QStringList{"current", "<b>About</b>", "i2", "4711", "abc", "1"}
                                    << "banner=0 text=Logging In ... size=48 behavior=0 about=<b>About</b> update=0 "
                                       "staff=1"
                                    << "1" << 4711 << QStringList{};
    QTest::newRow("current, three items") << QStringList{"current", "About", "u"}
                                          << "banner=0 text=Logging In ... size=48 behavior=0 about=About update=0 "
                                             "staff=0"
                                          << "u" << 0 << QStringList{};
    // The text joins the fifth and sixth entries, then a line break and the fourth. The page keeps
    // the \r\n, while the alert has a space in place of \n, which leaves \r and a space.
    // OriginalID is read from "Last." and so becomes 0.
    QTest::newRow("update preferred, six items")
        << QStringList{"updatepreferred", "About", "i2", "Last.", "First ", "Second."}
        << "banner=0 text=First Second.\r\nLast. size=24 behavior=0 about=About update=1 staff=0"
        << "Second." << 0 << QStringList{"Attention|First Second.\r Last."};
    // With nine entries the identifiers no longer overlap the message: 321 is third from the end
    // and uuid-7 is last, while the text still comes from entries four to six.
    QTest::newRow("update preferred, identifiers")
        << QStringList{"updatepreferred", "About", "i2", "Last.", "First ", "Second.", "321", "x", "uuid-7"}
        << "banner=0 text=First Second.\r\nLast. size=24 behavior=0 about=About update=1 staff=0"
        << "uuid-7" << 321 << QStringList{"Attention|First Second.\r Last."};
    QTest::newRow("update only, five items") << QStringList{"updateonly", "i1", "i2", "55", "Get the new one"}
                                             << "banner=1 text=Get the new one\r\n55 size=24 behavior=1 about= "
                                                "update=0 staff=0"
                                             << "Get the new one" << 55 << QStringList{};
    QTest::newRow("not allowed, three items") << QStringList{"notallowed", "Not here", "u9"}
                                              << "banner=1 text=Not here size=24 behavior=1 about= update=0 staff=0"
                                              << "u9" << 0 << QStringList{};
    // Lists shorter than their keyword reads change nothing but the staff flag.
    QTest::newRow("current, too short") << QStringList{"current", "1"}
                                        << "banner=1 text=Logging In ... size=48 behavior=0 about= update=0 staff=1"
                                        << unset << kUnsetOriginalId << QStringList{};
    // Five entries are one short of the sixth that the message needs, and no part of the list is
    // applied.
    QTest::newRow("update preferred, too short") << QStringList{"updatepreferred", "About", "i2", "Last.", "First "}
                                                 << kUntouched << unset << kUnsetOriginalId << QStringList{};
    QTest::newRow("update only, too short")
        << QStringList{"updateonly", "i1", "i2", "55"} << kUntouched << unset << kUnsetOriginalId << QStringList{};
    QTest::newRow("not allowed, too short")
        << QStringList{"notallowed", "Not here"} << kUntouched << unset << kUnsetOriginalId << QStringList{};
    QTest::newRow("keyword alone") << QStringList{"current"} << kUntouched << unset << kUnsetOriginalId
                                   << QStringList{};
}

void TestLoginStatus::statusList()
{
    QFETCH(QStringList, list);
    // The return value is the first entry as it came in, also for unknown keywords and short
    // lists. The call must come first, as the checks below read its effects.
    QCOMPARE(index->handleLoginStatus(list), list.first());
    QTEST(pageState(*page), "state");
    QTEST(settings.anyValue(QStringLiteral("UUID"), 0).toString(), "uuid");
    QTEST(settings.anyValue(QStringLiteral("OriginalID"), 0).toInt(), "originalId");
    QTEST(page->alerts(), "alerts");
}

void TestLoginStatus::staffFlagStaysSet()
{
    index->handleLoginStatus({"current", "About", "7", "x", "1"});
    QCOMPARE(page->property("staffOrTBX").toBool(), true);
    // A last entry of 0 does not take the flag back, yet the reply itself is applied: 0 becomes
    // the UUID and 7, third from the end, the OriginalID.
    index->handleLoginStatus({"current", "About", "7", "x", "0"});
    QCOMPARE(page->property("staffOrTBX").toBool(), true);
    QCOMPARE(settings.anyValue(QStringLiteral("UUID"), 0).toString(), QStringLiteral("0"));
    QCOMPARE(settings.anyValue(QStringLiteral("OriginalID"), 0).toInt(), 7);
}

void TestLoginStatus::everyCallClearsTheUpdateNotice()
{
    page->root->setProperty("sendUpdateMessage", true);
    // Even a reply that changes nothing else lowers the notice; only updatepreferred raises it
    // again below.
    QCOMPARE(index->handleLoginStatus({"serverFailure"}), QStringLiteral("serverFailure"));
    QCOMPARE(page->property("sendUpdateMessage").toBool(), false);
    index->handleLoginStatus({"updatepreferred", "About", "i2", "c", "a", "b"});
    QCOMPARE(page->property("sendUpdateMessage").toBool(), true);
    index->handleLoginStatus({"current", "About", "u"});
    QCOMPARE(page->property("sendUpdateMessage").toBool(), false);
}

void TestLoginStatus::emptyListTouchesNothing()
{
    // An empty list has no first entry to return, so the result is an empty string.
    QCOMPARE(index->handleLoginStatus({}), QString());
    QCOMPARE(pageState(*page), QString::fromLatin1(kUntouched));
    QCOMPARE(settings.anyValue(QStringLiteral("UUID"), 0).toString(), QString::fromLatin1(kUnsetUuid));
}

void TestLoginStatus::alerts()
{
    TraceRecorder trace;
    index->publicMessage(QStringLiteral("Title"), QStringLiteral("one\ntwo"));
    index->showAlertMessage(QStringLiteral("Chat at Table"), QStringLiteral("Sorry,\nthis table has been silenced."));
    // publicMessage turns the line break into a space, while showAlertMessage passes its text on
    // with the break. Only the first of them leaves a trace line with its name.
    QCOMPARE(page->alerts(), (QStringList{"Title|one two", "Chat at Table|Sorry,\nthis table has been silenced."}));
    const QStringList lines = trace.linesContaining(QStringLiteral("publicMessage"));
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(QStringLiteral("Title")));
}

int main(int argc, char** argv)
{
    // A private settings tree for the whole run.
    QTemporaryDir home;
    // Qt takes these paths from the environment on Unix, so both are set before the application
    // object exists.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    TestLoginStatus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginstatus.moc"
