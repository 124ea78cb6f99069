// The site HTTP client against the fake site: headers and form bodies, login with the
// cookie-carrying follow-up, reply text, time-outs, stale replies and the cost of waiting.
#include "FakeSite.h"
#include "PythonForm.h"
#include "SitePaths.h"
#include "TraceRecorder.h"
#include "networkConnect.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

using Form = QList<QPair<QString, QString>>;
// Registers Form with Qt's meta-type system, which addColumn and QFETCH need for table columns.
Q_DECLARE_METATYPE(Form)

namespace
{
const QByteArray& loginPath = SitePaths::login;
const QByteArray& listingPath = SitePaths::listing;
const QByteArray& statusPath = SitePaths::status;
const QByteArray& blockPath = SitePaths::block;
QTemporaryDir* configHome = nullptr;
// Compared byte for byte with what the client sends, so a change to the client's header must be
// made here too.
const QByteArray userAgent = "Mozilla/5.0 (X11; U; Linux x86_64; en-US; rv:1.9.1.3) Gecko/20091020 Ubuntu/9.10 "
                             "(karmic) Firefox/3.5.3 GTB7.0";
} // namespace

// The tests share one fake site and one trace recorder, made in initTestCase. Scripted replies
// stay in force from test to test, so each test sets the ones it depends on; clients are made per
// test and start with no request behind them.
class tst_networkConnect : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the redirected folders are
    // in place before the tests read settings.
    static void initMain()
    {
        // The site address may come from the settings: keep the user's own out of the suite.
        configHome = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(configHome->filePath("data")));
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formBody_data();
    void formBody();
    void requestsCarryHeadersAndExactForm_data();
    void requestsCarryHeadersAndExactForm();
    void loginErrorStillSendsFollowUp();
    void finalReplyText_data();
    void finalReplyText();
    void statusRequestSentAgainOnceAfterAFailure_data();
    void statusRequestSentAgainOnceAfterAFailure();
    void timeoutAbortsRequest();
    void lateReplyIsNotTakenByNextRequest();
    void nestedRequestCancelsOuterWait();
    void newRequestCancelsPendingLoginFollowUp();
    void defaultSiteIsHttps();
    void deletionInsideTheWait_data();
    void deletionInsideTheWait();

private:
    void checkHeaders(const FakeSiteRequest& request);
    void checkForm(const FakeSiteRequest& request, const Form& expected);

    std::unique_ptr<TraceRecorder> traces;
    std::unique_ptr<FakeSite> site;
    // A test that sends a password adds it here; cleanupTestCase then searches the whole run's
    // traces for it.
    QStringList passwordsUsed;
};

void tst_networkConnect::initTestCase()
{
    traces.reset(new TraceRecorder);
    site.reset(new FakeSite);
    QVERIFY(site->start());
    qputenv(networkConnect::siteBaseUrlEnv, site->baseUrl().toUtf8());
    QCOMPARE(networkConnect::siteBaseUrl(), site->baseUrl());
}

void tst_networkConnect::init()
{
    // Only the record is cleared, so indexes such as requests()[0] count from the start of the
    // current test or data row.
    site->clearRequests();
}

void tst_networkConnect::cleanupTestCase()
{
    // No trace line may hold a password, in clear or as sent in the form.
    for (const QString& pw : qAsConst(passwordsUsed)) {
        QVERIFY2(traces->linesContaining(pw).isEmpty(), qPrintable(pw));
        // The form carries the password percent-encoded, so the plain search alone would miss it:
        // "p&w=1&uname=evil" is sent as "p%26w%3D1%26uname%3Devil".
        QVERIFY2(traces->linesContaining(QString::fromLatin1(QUrl::toPercentEncoding(pw))).isEmpty(), qPrintable(pw));
    }
    traces.reset();
    delete configHome;
    configHome = nullptr;
}

void tst_networkConnect::formBody_data()
{
    QTest::addColumn<Form>("fields");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << Form{{"uname", "Joe"}, {"pword", "abc123"}} << QByteArray("uname=Joe&pword=abc123");
    QTest::newRow("separators") << Form{{"k", "a&b=c"}} << QByteArray("k=a%26b%3Dc");
    // Each "%" becomes "%25" whatever follows it, so "%41" is sent as "%2541" and decodes to "%41"
    // again, not to "A".
    QTest::newRow("percent not decoded twice") << Form{{"k", "%2"}, {"j", "%41"}} << QByteArray("k=%252&j=%2541");
    QTest::newRow("space and plus") << Form{{"k", "a b+c"}} << QByteArray("k=a%20b%2Bc");
    QTest::newRow("unreserved kept") << Form{{"k", "Az09-._~"}} << QByteArray("k=Az09-._~");
    // Encoding works on the UTF-8 bytes: ë is C3 AB and € is E2 82 AC, so one character gives two
    // or three escapes.
    QTest::newRow("utf-8 bytes") << Form{{"k", QString::fromUtf8("Zoë€")}} << QByteArray("k=Zo%C3%AB%E2%82%AC");
    QTest::newRow("empty value") << Form{{"a", ""}, {"b", "x"}} << QByteArray("a=&b=x");
    QTest::newRow("controls") << Form{{"k", "a\r\nb\tc"}} << QByteArray("k=a%0D%0Ab%09c");
}

void tst_networkConnect::formBody()
{
    QFETCH(Form, fields);
    QFETCH(QByteArray, body);
    QCOMPARE(networkConnect::formBody(fields), body);
}

// A failing QCOMPARE in this helper marks the test as failed but returns only from the helper; the
// calling test runs on.
void tst_networkConnect::checkHeaders(const FakeSiteRequest& request)
{
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Referer"), QByteArray("Mobile App"));
    QCOMPARE(request.header("User-Agent"), userAgent);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void tst_networkConnect::checkForm(const FakeSiteRequest& request, const Form& expected)
{
    QCOMPARE(request.form, expected); // our own decoder, keys in order
    // A mistake shared by formBody and decodeForm would cancel out above, so Python decodes the
    // raw body as well. Without Python the test only warns.
    bool ok = false;
    const Form decoded = pythonParseQsl(request.body, &ok);
    if (!ok)
        qWarning("Python's form decoder is not available; only our own decoder checked the body");
    else
        QCOMPARE(decoded, expected);
}

void tst_networkConnect::requestsCarryHeadersAndExactForm_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("password");

    QTest::newRow("plain") << "Marlowe"
                           << "Tr1ckyPass";
    // Sent unencoded, this password would break up into pword=p, w=1 and a second uname field.
    QTest::newRow("separators") << "a&b=c"
                                << "p&w=1&uname=evil";
    QTest::newRow("percent") << "50%off"
                             << "pw%2%41%zz";
    QTest::newRow("plus and spaces") << "Mr Big+1"
                                     << " lead+trail ";
    QTest::newRow("non-ascii") << QString::fromUtf8("Jürgen Ærø") << QString::fromUtf8("pässwörd€字");
}

// Runs the three kinds of request on one client, one after another, and then checks the site's
// record in order. Headers are checked on all four requests, the form on the three that have one.
void tst_networkConnect::requestsCarryHeadersAndExactForm()
{
    QFETCH(QString, nick);
    QFETCH(QString, password);
    passwordsUsed << password;

    FakeSiteReply login = FakeSiteReply::text("welcome");
    login.setCookies << "sess=abc123; Path=/";
    site->setReply(loginPath, login);
    // Answers "LISTING" only when the login's cookie came along, so the text checked below proves
    // both the follow-up and its cookie.
    site->setHandler(listingPath, [](const FakeSiteRequest& r) {
        return FakeSiteReply::text(r.cookie("sess") == "abc123" ? "LISTING" : "");
    });
    site->setReply(statusPath, FakeSiteReply::text("current|about|x|42|0"));
    site->setReply(blockPath, FakeSiteReply::text(""));

    networkConnect client(nullptr);
    const QString listingUrl = site->baseUrl() + "xx2008xx/mlisting.php?ss=1";
    client.loginConnection(listingUrl, nick, password);
    QVERIFY(client.waiting());
    QString text;
    // A single wait covers login and follow-up: the login's own text "welcome" does not show up
    // here.
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString("LISTING"));
    QVERIFY(!client.waiting());

    client.requestInfo("Backgammon", "05.05.018", nick, "02:fc:00:00:00:01", 77);
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString("current|about|x|42|0"));

    client.requestBlockedInfo(5030, nick);
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString());

    const QList<FakeSiteRequest> requests = site->requests();
    // One login makes two requests, its own and the follow-up; status and block check add one
    // each.
    QCOMPARE(requests.size(), 4);
    for (const FakeSiteRequest& r : requests)
        checkHeaders(r);

    QCOMPARE(requests[0].path, loginPath);
    checkForm(requests[0], {{"uname", nick}, {"pword", password}});

    QCOMPARE(requests[1].target, QByteArray("/xx2008xx/mlisting.php?ss=1"));
    QCOMPARE(requests[1].cookie("sess"), QByteArray("abc123"));
    QCOMPARE(requests[1].body, QByteArray());

    QCOMPARE(requests[2].path, statusPath);
    checkForm(requests[2], {{"mn", "Backgammon"},
                            {"mv", "05.05.018"},
                            {"un", nick},
                            {"mc", "02:fc:00:00:00:01"},
                            {"id", "77"},
                            {"os", "3"}});
    QCOMPARE(requests[2].cookie("sess"), QByteArray("abc123")); // one jar for every request

    QCOMPARE(requests[3].path, blockPath);
    checkForm(requests[3], {{"route", "5030"}, {"un", nick}});
}

// A login answered with status 500 does not stop the follow-up, and the wait reports the
// follow-up's reply.
void tst_networkConnect::loginErrorStillSendsFollowUp()
{
    site->setReply(loginPath, FakeSiteReply::text("server broke", 500));
    site->setReply(listingPath, FakeSiteReply::text("second reply"));

    networkConnect client(nullptr);
    const int tracedBefore = traces->lines().size();
    client.loginConnection(site->baseUrl() + "xx2008xx/mlisting.php", "nick", "Secr3tOne");
    passwordsUsed << "Secr3tOne";
    QString text;
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString("second reply"));
    // The request, the error of the first reply, then the follow-up's reply and its text.
    QStringList traced;
    // The first two words are enough to check the order. The last line is cut inside its quoted
    // text, at the space in "second reply", which is why the expected entry has an opening quote
    // only.
    for (const QString& line : traces->lines().mid(tracedBefore))
        traced << line.section(' ', 0, 1);
    // The fake site is plain http on this machine: one line says so.
    QCOMPARE(traced,
             (QStringList{"Post request", "Site login", "Reply error", "Return onLogin", "downloadedData \"second"}));
    QCOMPARE(traces->lines().mid(tracedBefore).filter("the password travels unencrypted").size(), 1);
    QCOMPARE(site->requests().size(), 2);
    QCOMPARE(site->requests()[1].path, listingPath);
    QCOMPARE(site->requests()[1].body, QByteArray());
    checkHeaders(site->requests()[1]);
}

void tst_networkConnect::finalReplyText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << 200 << QByteArray("You are blocked") << "You are blocked";
    // The length 7 is given because a plain C string would end at the NUL; it counts abc, the NUL
    // and def.
    QTest::newRow("NUL truncates") << 200 << QByteArray("abc\0def", 7) << "abc";
    QTest::newRow("empty body") << 200 << QByteArray() << "";
    QTest::newRow("utf-8 and CR kept") << 200 << QByteArray("Zo\xc3\xab|x\r\n") << QString::fromUtf8("Zoë|x\r\n");
    QTest::newRow("HTTP error gives empty") << 500 << QByteArray("error page") << "";
    QTest::newRow("not found gives empty") << 404 << QByteArray("missing") << "";
}

void tst_networkConnect::finalReplyText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    site->setReply(blockPath, FakeSiteReply::text(body, status));
    networkConnect client(nullptr);
    client.requestBlockedInfo(1, "nick");
    // A start value that no row expects shows that an empty reply text is written too, not just
    // left alone.
    QString reply = "unset";
    QCOMPARE(client.waitForReply(5000, &reply), networkConnect::WaitResult::Replied);
    QCOMPARE(reply, text);
    QCOMPARE(client.replyText(), text);
    QVERIFY(!client.waiting());
    reply = "unset";
    QCOMPARE(client.waitForReply(10, &reply), networkConnect::WaitResult::Replied); // already here
    QCOMPARE(reply, text);
}

void tst_networkConnect::statusRequestSentAgainOnceAfterAFailure_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("text");
    QTest::newRow("one Bad Request") << 1 << "current|x";
    QTest::newRow("Bad Request each time") << 1000 << "";
}

void tst_networkConnect::statusRequestSentAgainOnceAfterAFailure()
{
    // The status query asks and changes nothing: a failed one goes once more, then its failure stands.
    QFETCH(int, failures);
    QFETCH(QString, text);
    // Shared, because the site keeps the handler after this test has ended and a reference to a
    // local would dangle.
    auto left = std::make_shared<int>(failures);
    site->setHandler(statusPath, [left](const FakeSiteRequest&) {
        // With failures = 1 the first request sees 1 and gets 400, the second sees 0 and gets the
        // text.
        return (*left)-- > 0 ? FakeSiteReply::text("", 400) : FakeSiteReply::text("current|x");
    });
    networkConnect client(nullptr);
    client.requestInfo("Friends", "04.01.01", "nick", "", 0);
    QString reply = "unset";
    QCOMPARE(client.waitForReply(10000, &reply), networkConnect::WaitResult::Replied);
    QCOMPARE(reply, text);
    QCOMPARE(site->requests().size(), 2);
    QCOMPARE(site->requests()[1].body, site->requests()[0].body);
    checkHeaders(site->requests()[1]);

    // Other requests are not sent again.
    site->clearRequests();
    site->setReply(blockPath, FakeSiteReply::text("", 400));
    // The same client and the same 400, yet one request only: the retry belongs to the status
    // request.
    client.requestBlockedInfo(1, "nick");
    QCOMPARE(client.waitForReply(10000, &reply), networkConnect::WaitResult::Replied);
    QCOMPARE(reply, QString());
    QCOMPARE(site->requests().size(), 1);
}

void tst_networkConnect::timeoutAbortsRequest()
{
    site->setReply(statusPath, FakeSiteReply::silent());
    // The count runs over the whole suite, so the test compares with its value at the start.
    const int closedBefore = site->closedConnections();

    networkConnect client(nullptr);
    client.requestInfo("Backgammon", "1", "nick", "", 0);
    QCOMPARE(client.waitForReply(150), networkConnect::WaitResult::TimedOut);
    QVERIFY(!client.waiting());
    // A second wait neither sends the request again nor waits for a new one; the record still
    // holds one request, so a time-out does not count as a failure to retry.
    QCOMPARE(client.waitForReply(10), networkConnect::WaitResult::TimedOut); // still no answer to it
    QCOMPARE(site->requests().size(), 1);
    // The aborted request closes its connection.
    QTRY_VERIFY_WITH_TIMEOUT(site->closedConnections() > closedBefore, 5000);
}

void tst_networkConnect::lateReplyIsNotTakenByNextRequest()
{
    // The status reply comes long after the second request has started, however slow the machine.
    site->setReply(statusPath, FakeSiteReply::delayed("late status|x", 3000));
    // The first reply is due 3000 ms after its request, the second about 50 + 3500 ms after it.
    // The stale one would thus come first, and both fall within the 5000 ms wait.
    site->setReply(blockPath, FakeSiteReply::delayed("block reply", 3500));

    networkConnect client(nullptr);
    client.requestInfo("Backgammon", "1", "nick", "", 0);
    QCOMPARE(client.waitForReply(50), networkConnect::WaitResult::TimedOut);

    client.requestBlockedInfo(1, "nick");
    QString text;
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString("block reply"));
}

void tst_networkConnect::nestedRequestCancelsOuterWait()
{
    // A page may start a request while another waits (the waits nest): each wait gets its own
    // request's answer or none, never the other's.
    site->setReply(statusPath, FakeSiteReply::delayed("status|reply", 4000));
    site->setReply(blockPath, FakeSiteReply::delayed("inner reply", 50));

    networkConnect client(nullptr);
    QString inner;
    networkConnect::WaitResult innerResult = networkConnect::WaitResult::TimedOut;
    // Fires inside the outer wait's event loop. The inner request starts at about 50 ms and is
    // answered at about 100 ms, while the outer reply is due only at 4000 ms, still inside its
    // 5000 ms limit; Cancelled therefore cannot be mistaken for a time-out.
    QTimer::singleShot(50, &client, [&] {
        client.requestBlockedInfo(1, "nick");
        innerResult = client.waitForReply(5000, &inner);
    });

    client.requestInfo("Backgammon", "1", "nick", "", 0);
    QString outer = "untouched";
    QCOMPARE(client.waitForReply(5000, &outer), networkConnect::WaitResult::Cancelled);
    QCOMPARE(outer, QString("untouched"));
    QCOMPARE(innerResult, networkConnect::WaitResult::Replied);
    QCOMPARE(inner, QString("inner reply"));
}

void tst_networkConnect::newRequestCancelsPendingLoginFollowUp()
{
    // The login reply would come at 150 ms, in the middle of the wait for the block reply at 300
    // ms. If the login were still followed up, the listing request would go out then.
    site->setReply(loginPath, FakeSiteReply::delayed("ok", 150));
    site->setReply(listingPath, FakeSiteReply::text("LISTING"));
    site->setReply(blockPath, FakeSiteReply::delayed("blocked", 300));
    site->setReply(statusPath, FakeSiteReply::text("status|x"));

    networkConnect client(nullptr);
    client.loginConnection(site->baseUrl() + "xx2008xx/mlisting.php", "nick", "Secr3tTwo");
    passwordsUsed << "Secr3tTwo";
    client.requestBlockedInfo(1, "nick");
    QString text;
    QCOMPARE(client.waitForReply(5000, &text), networkConnect::WaitResult::Replied);
    QCOMPARE(text, QString("blocked"));
    // A later request answered shows the site has seen everything sent before it.
    client.requestInfo("Backgammon", "1", "nick", "", 0);
    QCOMPARE(client.waitForReply(5000), networkConnect::WaitResult::Replied);
    QVERIFY(site->requestsTo(listingPath).isEmpty());
}

void tst_networkConnect::defaultSiteIsHttps()
{
    const QByteArray configured = qgetenv(networkConnect::siteBaseUrlEnv);
    qunsetenv(networkConnect::siteBaseUrlEnv);
    const QString url = networkConnect::siteBaseUrl();
    // Put back before the check, because a failing QCOMPARE leaves the function and later tests
    // need the address.
    qputenv(networkConnect::siteBaseUrlEnv, configured);
    QCOMPARE(QUrl(url).scheme(), QString("https"));
}

void tst_networkConnect::deletionInsideTheWait_data()
{
    QTest::addColumn<bool>("deleteClient");
    QTest::newRow("the client") << true;
    QTest::newRow("the manager's owner") << false;
}

// Whatever the wait depends on may be deleted from inside it: the wait ends as cancelled at
// once and touches nothing freed.
void tst_networkConnect::deletionInsideTheWait()
{
    QFETCH(bool, deleteClient);
    site->setReply(statusPath, FakeSiteReply::silent());
    // The owner becomes the parent of the client's network manager, not of the client, so the two
    // can be deleted separately.
    auto* owner = new QObject;
    auto* client = new networkConnect(owner);
    client->requestInfo("Backgammon", "1", "nick", "", 0);
    // A zero timer runs as soon as the wait's event loop turns, so the deletion happens inside
    // waitForReply.
    QTimer::singleShot(0, [&] {
        if (deleteClient) {
            delete client;
            // Cleared so that the two deletes at the end suit both rows: one of them then gets
            // null, which delete ignores.
            client = nullptr;
        } else {
            delete owner;
            owner = nullptr;
        }
    });
    QElapsedTimer wall;
    wall.start();
    QCOMPARE(client->waitForReply(60000), networkConnect::WaitResult::Cancelled);
    // The site stays silent, so a wait that missed the deletion would end only after 60000 ms.
    QVERIFY2(wall.elapsed() < 30000, "the wait ran to its deadline");
    delete client;
    delete owner;
}

QTEST_GUILESS_MAIN(tst_networkConnect)
#include "tst_networkconnect.moc"
