// The site index against the fake site: site login and listing, the listing model with its
// group headers, the status request and the block check. A model tester watches throughout.
#include "FakeSite.h"
#include "PasswordVault.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "SitePaths.h"
#include "TraceRecorder.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace
{
const QByteArray& loginPath = SitePaths::login;
const QByteArray& listingPath = SitePaths::listing;
const QByteArray& statusPath = SitePaths::status;
const QByteArray& blockPath = SitePaths::block;
// Both credentials hold characters that need escaping in a form body: "&" would split the field,
// "=" and the broken escape "%2s" could be misread, and the non-ASCII letters depend on UTF-8. The
// form comparisons below fail if any of them is sent unescaped.
const QString nick = QString::fromUtf8("Zoë & Co");
const QString password = QString::fromUtf8("s3cr&t=pä%2ss word");
QTemporaryDir* configHome = nullptr;
} // namespace

// The site, the trace recorder and the stored settings last for the whole run, while init() and
// cleanup() give each test, and each data row, a new model and tester. Replies set on the site are
// not cleared by init(), so a test sets the ones its result depends on.
class tst_QVLSiteIndex : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this static function before it creates the application object, and so before
    // initTestCase().
    static void initMain()
    {
        // Keep the suite's settings (and the password's key file) away from the user's own.
        configHome = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(configHome->filePath("data")));
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listingRows_data();
    void listingRows();
    void largeListingKeepsTheRule();
    void rowArgumentPastTheEndEmptiesModel();
    void addSiteLineAnnouncesInserts();
    void dataOutsideRowsAndRoles();
    void loadListingsWithStoredCredentials();
    void loadListingsWithGivenCredentials();
    void loadListingsFailures();
    void statusReplies_data();
    void statusReplies();
    void blockCheck_data();
    void blockCheck();
    void roomPickAndCredentials();
    void siteBaseUrlFromEnvironmentOrSetting();

private:
    QStringList rows() const;

    // Members are destroyed in reverse order, so if a run ends early the tester still goes before
    // the model it watches, and the recorder goes last.
    std::unique_ptr<TraceRecorder> traces;
    std::unique_ptr<FakeSite> site;
    std::unique_ptr<QVLSiteIndex> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void tst_QVLSiteIndex::initTestCase()
{
    // Created before the password is stored, so that traces written while storing it are covered
    // by the search in cleanupTestCase().
    traces.reset(new TraceRecorder);
    PasswordVault::setCredentialStoreEnabled(false); // no desktop keyring in the test run
    site.reset(new FakeSite);
    QVERIFY(site->start());
    // From here on networkConnect::siteBaseUrl() yields the fake site's address, which
    // siteBaseUrlFromEnvironmentOrSetting() relies on and checks.
    qputenv(networkConnect::siteBaseUrlEnv, site->baseUrl().toUtf8());
    settings.setUsername(nick);
    settings.setPassword(password);
}

void tst_QVLSiteIndex::init()
{
    // Tests read requests() by position from 0, so requests left from an earlier test would shift
    // what they compare.
    site->clearRequests();
    model.reset(new QVLSiteIndex);
    // Deadlines far beyond a loopback answer, even on a busy machine under the sanitizers; only
    // the silent cases wait them out.
    model->setTimeouts(5000, 5000, 5000);
    // Attached while the model is still empty, so it follows every change from the first row on.
    // In QtTest mode an inconsistency in the model fails the running test.
    tester.reset(new QAbstractItemModelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
}

void tst_QVLSiteIndex::cleanup()
{
    // The tester refers to the model and is therefore destroyed first.
    tester.reset();
    model.reset();
}

void tst_QVLSiteIndex::cleanupTestCase()
{
    // The password is searched for in two forms because a logged request body would hold it
    // escaped, as s3cr%26t%3Dp%C3%A4%252ss%20word, which the plain text would not match. Both
    // searches have to run before the recorder is released.
    QVERIFY(traces->linesContaining(password).isEmpty());
    QVERIFY(traces->linesContaining(QString::fromLatin1(QUrl::toPercentEncoding(password))).isEmpty());
    traces.reset();
    // The settings file and the password's key file go with their folder.
    delete configHome;
    configHome = nullptr;
}

// Each row as "index|gamename|roomname|gametype|ipaddress|roomtype|numpeople|roomparams", read through the roles.
QStringList tst_QVLSiteIndex::rows() const
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList fields;
        // Stepping through the roles relies on their values being consecutive: 257 to 264 gives
        // eight fields, so a row text has seven bars plus any inside its values.
        for (int role = QVLSiteIndex::IdRole; role <= QVLSiteIndex::RoomParamsRole; ++role)
            fields << model->data(model->index(r, 0), role).toString();
        out << fields.join('|');
    }
    return out;
}

void tst_QVLSiteIndex::listingRows_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("expected");

    // Field 1 of the start line is the game type that setupSiteIndex(0, 0) selects, here BG.
    const QString start = "games|BG|START\n";
    // A header takes type, head count and parameters from the room that caused it: room 5003 with
    // 2|7|p3 gives the header "3|||||2|7|p3". Only the first header carries the name "Group", and
    // headers use up index numbers as rooms do.
    QTest::newRow("types 1 1 2 3") << start + "BG|Backgammon|5001|10.0.0.1|1|4|p1\n"
                                              "BG|Backgammon|5002|10.0.0.1|1|0|p2\n"
                                              "BG|Backgammon|5003|10.0.0.2|2|7|p3\n"
                                              "BG|Backgammon|5004|10.0.0.2|3|1|p4"
                                   << QStringList{"0||Group|||1|4|p1",
                                                  "1|Backgammon|5001|BG|10.0.0.1|1|4|p1",
                                                  "2|Backgammon|5002|BG|10.0.0.1|1|0|p2",
                                                  "3|||||2|7|p3",
                                                  "4|Backgammon|5003|BG|10.0.0.2|2|7|p3",
                                                  "5|||||3|1|p4",
                                                  "6|Backgammon|5004|BG|10.0.0.2|3|1|p4"};
    // A room line needs seven fields. The one for 5001 has six and is dropped; the one for 5002
    // has nine and its last two are ignored.
    QTest::newRow("other game types and short lines skipped")
        << start + "YZ|Yahtzee|6001|h|1|1|y\n"
                   "BG|Backgammon|5001|h|1|2\n"
                   "BG|Backgammon|5002|h|1|2|p|extra|fields\n"
                   "\n"
        << QStringList{"0||Group|||1|2|p", "1|Backgammon|5002|BG|h|1|2|p"};
    // The STARTER line counts as a start line, so its field 1, "Backgammon", becomes the wanted
    // game type. The 5003 line begins with BG, no longer matches and is left out, as is the
    // STARTER line itself.
    QTest::newRow("START inside a data field starts a group")
        << start + "BG|Backgammon|5001|h|1|2|p\n"
                   "BG|Backgammon|5002|h|1|2|STARTER\n"
                   "BG|Backgammon|5003|h|1|2|p"
        << QStringList{"0||Group|||1|2|p", "1|Backgammon|5001|BG|h|1|2|p"};
    // Until a start line is seen the wanted type is empty, which a line beginning with "|" matches
    // and a BG line does not.
    QTest::newRow("no start line: only an empty game type")
        << QString("BG|Backgammon|5001|h|1|2|p\n|Plain|5002|h|1|2|q")
        << QStringList{"0||Group|||1|2|q", "1|Plain|5002||h|1|2|q"};
    // Lines are split at LF alone, so the CR stays at the end of the last field and reaches both
    // the room and its header.
    QTest::newRow("CR LF lines keep the CR") << start + "BG|Backgammon|5001|h|1|2|p\r\n"
                                             << QStringList{"0||Group|||1|2|p\r", "1|Backgammon|5001|BG|h|1|2|p\r"};
    // Rooms are appended and never moved forward: with types 2, 3, 1 the last room is smaller than
    // row 0, which earns it a header, but both still go at the end.
    QTest::newRow("smaller type later goes at the end with a header")
        << start + "BG|A|5001|h|2|0|a\nBG|B|5002|h|3|0|b\nBG|C|5003|h|1|0|c"
        << QStringList{"0||Group|||2|0|a",    "1|A|5001|BG|h|2|0|a", "2|||||3|0|b",
                       "3|B|5002|BG|h|3|0|b", "4|||||1|0|c",         "5|C|5003|BG|h|1|0|c"};
    // Room 5003 has the type of row 0, and "5003" sorts before the name "Group" there. The search
    // stops at that match, so no header is added although the row just above has type 3.
    QTest::newRow("earlier type again goes at the end without a header")
        << start + "BG|A|5001|h|1|0|a\nBG|B|5002|h|3|0|b\nBG|C|5003|h|1|0|c"
        << QStringList{"0||Group|||1|0|a", "1|A|5001|BG|h|1|0|a", "2|||||3|0|b", "3|B|5002|BG|h|3|0|b",
                       "4|C|5003|BG|h|1|0|c"};
    // Type 2 stops at the type 3 header in row 2. The row before it has type 1, not 2, so a header
    // is added.
    QTest::newRow("type between two runs")
        << start + "BG|A|5001|h|1|0|a\nBG|B|5002|h|3|0|b\nBG|C|5003|h|2|0|c"
        << QStringList{"0||Group|||1|0|a",    "1|A|5001|BG|h|1|0|a", "2|||||3|0|b",
                       "3|B|5002|BG|h|3|0|b", "4|||||2|0|c",         "5|C|5003|BG|h|2|0|c"};
    // A room without a name is appended as it is, even to an empty model. Room 5002 then finds a
    // last row of its own type 1 and gets no header either, so "Group" never appears.
    QTest::newRow("empty room name: no header decision")
        << start + "BG|A||h|1|0|a\nBG|B|5002|h|1|0|b" << QStringList{"0|A||BG|h|1|0|a", "1|B|5002|BG|h|1|0|b"};
    QTest::newRow("non-numeric counts read as 0")
        << start + "BG|A|5001|h|x|many|a" << QStringList{"0||Group|||0|0|a", "1|A|5001|BG|h|0|0|a"};
}

void tst_QVLSiteIndex::listingRows()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, expected);

    site->setReply(listingPath, FakeSiteReply::text(listing.toUtf8()));
    QCOMPARE(model->loadListings(true, "1"), QString("Success"));
    QCOMPARE(rows(), expected);

    // A second rebuild of the same text gives the same rows, announced as one reset.
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    // Rebuilds from the listing text the model kept, without a new request to the site.
    model->setupSiteIndex(0, 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(rows(), expected);
}

// 5,000 rooms in random order: the rows follow the same rule as a plain walk over all rows before
// each insert would give (the model itself no longer walks them).
void tst_QVLSiteIndex::largeListingKeepsTheRule()
{
    // Type and name are enough here, since the placing rule looks at nothing else.
    struct Row {
        int type;
        QString name;
    };
    QList<Row> reference;
    // Mirrors the placing rule as a plain walk: a nameless room is appended at once, the first
    // named room brings the "Group" header, and otherwise the first row that stops the walk
    // decides about a header. In every case the room itself goes at the end.
    const auto add = [&reference](int type, const QString& name) {
        const Row header{type, QString()};
        if (name.isEmpty()) {
            reference.append({type, name});
            return;
        }
        if (reference.isEmpty()) {
            reference.append({type, QStringLiteral("Group")});
            reference.append({type, name});
            return;
        }
        for (int i = 0; i < reference.size(); ++i) {
            // The first row with a larger type stops the walk, and a header is added unless the
            // row before it already has this type. With rows of types 1, 1, 3, 3 a new type 2
            // stops at row 2, finds type 1 before it and gets a header.
            if (type < reference.at(i).type) {
                if (i == 0 || reference.at(i - 1).type != type)
                    reference.append(header);
                reference.append({type, name});
                return;
            }
            // A row of the same type whose name is equal or later stops the walk without a header.
            // Headers after the first have an empty name, which a non-empty name never sorts at or
            // before, so they don't stop it here.
            if (type == reference.at(i).type && QString::compare(name, reference.at(i).name) <= 0) {
                reference.append({type, name});
                return;
            }
        }
        // Reached when no row stopped the walk. The last row then decides: the same type continues
        // its run, another type needs a header.
        if (reference.last().type != type)
            reference.append(header);
        reference.append({type, name});
    };

    // The model tester re-reads every row on each insert, which for this many rows takes minutes;
    // the rows are compared one by one below instead.
    tester.reset();
    // The fixed seed gives the same rooms on every run, so a failure can be repeated.
    QRandomGenerator rng(5000);
    for (int i = 0; i < 5000; ++i) {
        const int type = int(rng.bounded(7));
        // About one room in fifty has no name. The others are base 36 numbers up to "255r"
        // (99999), a mix of digits and letters that exercises text order rather than numeric
        // order.
        const QString name = rng.bounded(50) == 0 ? QString() : QString::number(rng.bounded(100000), 36);
        add(type, name);
        model->addSiteLine(SiteLine("Backgammon", name, "BG", "h", type, 0, "p"));
    }
    // Has to match before the loop, which uses the reference's size to index both lists.
    QCOMPARE(model->rowCount(), reference.size());
    for (int r = 0; r < reference.size(); ++r) {
        const QModelIndex at = model->index(r, 0);
        QCOMPARE(model->data(at, QVLSiteIndex::RoomTypeRole).toInt(), reference.at(r).type);
        QCOMPARE(model->data(at, QVLSiteIndex::RoomNameRole).toString(), reference.at(r).name);
    }
}

void tst_QVLSiteIndex::rowArgumentPastTheEndEmptiesModel()
{
    // The start line has four fields, so the row argument can pick BG (0) or YZ (1). One room of
    // each type follows, and each selection gives a header and a room.
    site->setReply(listingPath, FakeSiteReply::text("x|BG|YZ|START\nBG|A|5001|h|1|0|a\nYZ|Y|6001|h|1|0|y"));
    QCOMPARE(model->loadListings(true, "1"), QString("Success"));
    QCOMPARE(model->rowCount(), 2);

    model->setupSiteIndex(0, 1); // the start line's field 2 is the key
    QCOMPARE(rows(), (QStringList{"0||Group|||1|0|y", "1|Y|6001|YZ|h|1|0|y"}));

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Row argument 3 asks for field 4, but the start line ends at field 3. The model must drop the
    // rows it had rather than keep the YZ ones.
    model->setupSiteIndex(0, 3);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(changed.count(), 0);
    model->updateModel(); // nothing to announce on an empty model
    QCOMPARE(changed.count(), 0);
}

void tst_QVLSiteIndex::addSiteLineAnnouncesInserts()
{
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    model->addSiteLine(SiteLine("Backgammon", "5001", "BG", "h", 1, 3, "p"));
    model->addSiteLine(SiteLine("Backgammon", "5002", "BG", "h", 2, 3, "p"));
    QCOMPARE(inserts.count(), 4); // header, room, header, room: one row each
    QCOMPARE(model->rowCount(), 4);

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Each of these four calls announces one dataChanged. The range of the first is checked below
    // and must span rows 0 to 3, headers included.
    model->updateModel();
    model->updateCalcModel(1, 2, 3, 4, 5);
    model->setZeroPermanently(0);
    model->clearCalcModel();
    QCOMPARE(changed.count(), 4);
    const QModelIndex topLeft = changed.at(0).at(0).value<QModelIndex>();
    const QModelIndex bottomRight = changed.at(0).at(1).value<QModelIndex>();
    QCOMPARE(topLeft.row(), 0);
    QCOMPARE(bottomRight.row(), 3);
}

void tst_QVLSiteIndex::dataOutsideRowsAndRoles()
{
    // One room makes two rows, the header and the room, so index 2 below is the first one past the
    // end.
    model->addSiteLine(SiteLine("Backgammon", "5001", "BG", "h", 1, 3, "p"));
    QCOMPARE(model->columnCount(), 5);
    QVERIFY(!model->data(model->index(0, 0), QVLSiteIndex::IdRole - 1).isValid());
    QVERIFY(!model->data(model->index(0, 0), QVLSiteIndex::RoomParamsRole + 1).isValid());
    QVERIFY(!model->data(model->index(2, 0), QVLSiteIndex::GameNameRole).isValid());
    // Pins the numbers as well as the names: 257 is Qt::UserRole + 1, and inserting a role in the
    // middle would shift the later ones and fail here.
    QCOMPARE(model->roleNames().value(257), QByteArray("IdRole"));
    QCOMPARE(model->roleNames().value(261), QByteArray("GameIPAddress"));
    QCOMPARE(model->roleNames().value(264), QByteArray("RoomParamsRole"));
}

void tst_QVLSiteIndex::loadListingsWithStoredCredentials()
{
    FakeSiteReply login = FakeSiteReply::text("ok");
    login.setCookies << "PHPSESSID=s1d; Path=/";
    site->setReply(loginPath, login);
    // The listing is handed out only if the login's cookie comes back with the second request.
    // Without it the reply is empty, which loadListings() reports as LoginFailure.
    site->setHandler(listingPath, [](const FakeSiteRequest& r) {
        return FakeSiteReply::text(r.cookie("PHPSESSID") == "s1d" ? "x|BG|START\nBG|A|5001|h|1|0|a" : "");
    });

    QCOMPARE(model->loadListings(true, "a b&c"), QString("Success"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(site->requests().size(), 2);
    QCOMPARE(site->requests()[0].form, (QList<QPair<QString, QString>>{{"uname", nick}, {"pword", password}}));
    // The target is compared undecoded: the space must arrive as %20 and the ampersand as %26, or
    // the search string would end at "a b".
    QCOMPARE(site->requests()[1].target, QByteArray("/xx2008xx/mlisting.php?ss=a%20b%26c"));
}

void tst_QVLSiteIndex::loadListingsWithGivenCredentials()
{
    site->setReply(loginPath, FakeSiteReply::text("ok"));
    site->setReply(listingPath, FakeSiteReply::text("x|BG|START\nBG|A|5001|h|1|0|a"));

    model->updateCredentials(nick, password);
    QCOMPARE(model->loadListings(false, "ignored"), QString("Success"));
    QCOMPARE(site->requests()[0].formValue("pword"), password);
    QCOMPARE(site->requests()[1].target, listingPath); // no search string without skipLogin
}

void tst_QVLSiteIndex::loadListingsFailures()
{
    site->setReply(loginPath, FakeSiteReply::text("ok"));
    site->setReply(listingPath, FakeSiteReply::text("x|BG|START\nBG|A|5001|h|1|0|a"));
    // Fills the model first, so the failures below can show that the old rows survive them.
    QCOMPARE(model->loadListings(true, "1"), QString("Success"));
    const QStringList before = rows();

    // An empty listing is how a failed login shows itself, so the result is LoginFailure although
    // the login request was answered with "ok".
    site->setReply(listingPath, FakeSiteReply::text(""));
    QCOMPARE(model->loadListings(true, "1"), QString("LoginFailure"));
    QCOMPARE(rows(), before);

    site->setReply(loginPath, FakeSiteReply::text("refused", 403));
    QCOMPARE(model->loadListings(true, "1"), QString("LoginFailure")); // follow-up still goes, its reply is empty

    site->setReply(loginPath, FakeSiteReply::text("ok"));
    // The site accepts the request but never answers, so this call waits until the model's
    // deadline of 5000 ms.
    site->setReply(listingPath, FakeSiteReply::silent());
    QCOMPARE(model->loadListings(true, "1"), QString("Timeout"));
    QCOMPARE(rows(), before);
}

void tst_QVLSiteIndex::statusReplies_data()
{
    QTest::addColumn<FakeSiteReply>("reply");
    QTest::addColumn<QStringList>("result");

    // "Failure" stands for no answer at all; the next three rows get an answer that can't be used
    // and expect "serverFailure".
    QTest::newRow("silent") << FakeSiteReply::silent() << QStringList{"Failure"};
    QTest::newRow("one field") << FakeSiteReply::text("current") << QStringList{"serverFailure"};
    QTest::newRow("empty") << FakeSiteReply::text("") << QStringList{"serverFailure"};
    // Three fields would split well enough, but the 500 status overrides the body.
    QTest::newRow("error") << FakeSiteReply::text("a|b|c", 500) << QStringList{"serverFailure"};
    // The empty third field has to survive the split, or the later fields would move one place to
    // the left.
    QTest::newRow("full") << FakeSiteReply::text("current|<b>about</b>||x|y|z|42|1")
                          << QStringList{"current", "<b>about</b>", "", "x", "y", "z", "42", "1"};
}

void tst_QVLSiteIndex::statusReplies()
{
    QFETCH(FakeSiteReply, reply);
    QFETCH(QStringList, result);

    // Sent as the form's "id" field, compared below as the text "4242".
    settings.setAnyValue("OriginalID", 4242);
    site->setReply(statusPath, reply);
    QCOMPARE(model->initializeConnection("Backgammon", "05.05.018", "02:fc:00:00:00:01"), result);
    // A failed status request goes once more.
    QCOMPARE(site->requests().size(), reply.status == 200 ? 1 : 2);
    // The form is compared as a list of pairs, so the order of the fields counts as well as their
    // values.
    QCOMPARE(site->requests()[0].form, (QList<QPair<QString, QString>>{{"mn", "Backgammon"},
                                                                       {"mv", "05.05.018"},
                                                                       {"un", nick},
                                                                       {"mc", "02:fc:00:00:00:01"},
                                                                       {"id", "4242"},
                                                                       {"os", "3"}}));
}

void tst_QVLSiteIndex::blockCheck_data()
{
    QTest::addColumn<FakeSiteReply>("reply");
    QTest::addColumn<QString>("result");

    QTest::newRow("may enter") << FakeSiteReply::text("") << "";
    QTest::newRow("blocked") << FakeSiteReply::text("You are blocked") << "You are blocked";
    // The result must not be empty when the site stays silent, since an empty text means the room
    // may be entered.
    QTest::newRow("silent counts as blocked") << FakeSiteReply::silent() << "T";
}

void tst_QVLSiteIndex::blockCheck()
{
    QFETCH(FakeSiteReply, reply);
    QFETCH(QString, result);

    site->setReply(blockPath, reply);
    QCOMPARE(model->requestBlockedInfo(5030), result);
    QCOMPARE(site->requests()[0].form, (QList<QPair<QString, QString>>{{"route", "5030"}, {"un", nick}}));
}

void tst_QVLSiteIndex::roomPickAndCredentials()
{
    // The return value is false even for a usable pick; what the call achieves is the port and
    // address left in the settings.
    QCOMPARE(model->callGame("5030", "Game", "10.1.2.3"), false);
    QCOMPARE(settings.portToInit(), 5030);
    QCOMPARE(settings.addressToInit(), QString("10.1.2.3"));
    // A room name that is no number must overwrite the earlier 5030 with 0 rather than leave the
    // old port in place.
    model->callGame("abc", "Game", "h");
    QCOMPARE(settings.portToInit(), 0);

    model->updateCredentials(nick, password);
    QCOMPARE(model->returnUsername(), nick);
    QCOMPARE(settings.password(), password);
    QCOMPARE(model->returnPassword(), QString()); // never handed to a page
}

void tst_QVLSiteIndex::siteBaseUrlFromEnvironmentOrSetting()
{
    // Kept so that it can be put back at the end; while the variable is unset, siteBaseUrl() no
    // longer points to the fake site.
    const QByteArray fromEnvironment = qgetenv(networkConnect::siteBaseUrlEnv);
    qunsetenv(networkConnect::siteBaseUrlEnv);
    QCOMPARE(networkConnect::siteBaseUrl(), QString(networkConnect::defaultSiteBaseUrl));
    settings.setAnyValue(networkConnect::siteBaseUrlKey, "https://example.test:8443/site");
    // A slash is added to a setting that lacks one, so that paths can be appended directly.
    QCOMPARE(networkConnect::siteBaseUrl(), QString("https://example.test:8443/site/"));
    qputenv(networkConnect::siteBaseUrlEnv, fromEnvironment); // the environment wins
    QCOMPARE(networkConnect::siteBaseUrl(), site->baseUrl());
}

QTEST_GUILESS_MAIN(tst_QVLSiteIndex)
#include "tst_siteindex.moc"
