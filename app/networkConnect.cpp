#include "networkConnect.h"

#include "QVLSettings.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

const char* const networkConnect::defaultSiteBaseUrl = "https://quorvelgames.com/";
const char* const networkConnect::siteBaseUrlKey = "SiteBaseURL";
const char* const networkConnect::siteBaseUrlEnv = "QVL_SITE_URL";

namespace
{
const char* const userAgent = "Mozilla/5.0 (X11; U; Linux x86_64; en-US; rv:1.9.1.3) Gecko/20091020 Ubuntu/9.10 "
                              "(karmic) Firefox/3.5.3 GTB7.0";
} // namespace

struct networkConnect::Waiter {
    enum State { Pending, Done, Cancelled };
    quint64 serial;
    QEventLoop* loop;
    State state;
    QString text;
};

networkConnect::networkConnect(QObject* parent)
    : QObject(nullptr), manager(new QNetworkAccessManager(parent ? parent : this)), cookieJar(new QNetworkCookieJar)
{
    // Without an owner for the manager, the client owns it.
    manager->setCookieJar(cookieJar); // the manager owns the jar
    connect(manager, &QNetworkAccessManager::finished, this, &networkConnect::replyFinished);
    // The manager's owner may delete it (and its replies) while a wait runs: that wait ends.
    connect(manager, &QObject::destroyed, this, [this] {
        m_reply = nullptr;
        followUpUrl.clear();
        m_retryUrl.clear();
        m_waiting = false;
        finishWaiters(false);
    });
}

networkConnect::~networkConnect()
{
    // A wait still running ends as cancelled; it finds this object gone when its loop returns.
    finishWaiters(false);
    if (manager)
        manager->disconnect(this);
    if (m_reply)
        m_reply->abort();
}

QString networkConnect::siteBaseUrl()
{
    QString url = qEnvironmentVariable(siteBaseUrlEnv).trimmed();
    if (url.isEmpty()) {
        const QVariant stored = settings.anyValue(QLatin1String(siteBaseUrlKey), 0);
        if (stored.userType() == QMetaType::QString) // absent: the int default
            url = stored.toString().trimmed();
    }
    if (url.isEmpty())
        url = QLatin1String(defaultSiteBaseUrl);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QByteArray networkConnect::formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty())
            body += '&';
        body += field.first.toUtf8();
        body += '=';
        body += QUrl::toPercentEncoding(field.second);
    }
    return body;
}

void networkConnect::loginConnection(QString url, QString uname, QString pword)
{
    beginRequest();
    followUpUrl = url;
    const QString requestUrl = siteBaseUrl() + QLatin1String("login/login.php");
    qDebug() << "Post request" << requestUrl << followUpUrl;
    // Plain http only comes from the user's own setting (or a test site on this machine).
    if (QUrl(requestUrl).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        qDebug() << "Site login over plain http: the password travels unencrypted";
    post(requestUrl, formBody({{QStringLiteral("uname"), uname}, {QStringLiteral("pword"), pword}}));
}

void networkConnect::requestInfo(QString mn, QString mv, QString un, QString mc, int id)
{
    beginRequest();
    m_retryUrl = siteBaseUrl() + QLatin1String("xx2008xx/mv200804.php");
    m_retryBody = formBody({{QStringLiteral("mn"), mn},
                            {QStringLiteral("mv"), mv},
                            {QStringLiteral("un"), un},
                            {QStringLiteral("mc"), mc},
                            {QStringLiteral("id"), QString::number(id)},
                            {QStringLiteral("os"), QStringLiteral("3")}});
    post(m_retryUrl, m_retryBody);
}

void networkConnect::requestBlockedInfo(int route, QString un)
{
    beginRequest();
    post(siteBaseUrl() + QLatin1String("login/checkBlocked.php"),
         formBody({{QStringLiteral("route"), QString::number(route)}, {QStringLiteral("un"), un}}));
}

void networkConnect::connectToURL(QString url)
{
    beginRequest();
    post(url, QByteArray());
}

void networkConnect::beginRequest()
{
    // The request still pending is cancelled: its waits end and its reply, should one still come, is stale.
    if (m_reply) {
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->abort();
    }
    followUpUrl.clear();
    m_retryUrl.clear();
    m_retryBody.clear();
    finishWaiters(false);
    ++m_serial;
    m_waiting = true;
    m_replied = false;
    m_replyText.clear();
}

void networkConnect::post(const QString& url, const QByteArray& body)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Referer", "Mobile App");
    request.setRawHeader("User-Agent", userAgent);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!manager) { // its owner has gone: the request fails at once
        m_waiting = false;
        finishWaiters(false);
        return;
    }
    m_reply = manager->post(request, body);
}

void networkConnect::finishWaiters(bool replied)
{
    for (Waiter* w : qAsConst(m_waiters)) {
        if (w->state != Waiter::Pending)
            continue;
        if (replied && w->serial != m_serial)
            continue;
        w->state = replied ? Waiter::Done : Waiter::Cancelled;
        if (replied)
            w->text = m_replyText;
        w->loop->quit();
    }
}

void networkConnect::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply) {
        qDebug() << "Stale reply ignored" << reply->url().toString();
        return;
    }
    m_reply = nullptr;

    const bool failed = reply->error() != QNetworkReply::NoError;
    const QByteArray body = reply->readAll();
    if (failed)
        qDebug() << "Reply error" << reply->error() << reply->errorString() << body;
    else
        qDebug() << "Return onLogin" << followUpUrl;

    if (failed && !m_retryUrl.isEmpty()) {
        const QString url = m_retryUrl;
        m_retryUrl.clear();
        qDebug() << "Sending once more" << url;
        // On a fresh connection: the failed one may still carry the rest of the request the
        // server gave up on, which it would read as the start of the next one.
        if (manager)
            manager->clearConnectionCache();
        post(url, m_retryBody);
        return;
    }
    m_retryUrl.clear();

    if (!followUpUrl.isEmpty()) {
        // The follow-up goes whether or not the login reply was an error; its reply is the final one.
        const QString url = followUpUrl;
        followUpUrl.clear();
        post(url, QByteArray());
        return;
    }

    const int nul = body.indexOf('\0');
    m_replyText = failed ? QString() : QString::fromUtf8(nul < 0 ? body : body.left(nul));
    qDebug() << "downloadedData" << m_replyText;
    m_waiting = false;
    m_replied = true;
    finishWaiters(true);
}

networkConnect::WaitResult networkConnect::waitForReply(int timeoutMs, QString* text)
{
    if (!m_waiting) { // nothing pending: the request started last has already ended
        if (!m_replied)
            return WaitResult::TimedOut;
        if (text)
            *text = m_replyText;
        return WaitResult::Replied;
    }

    QEventLoop loop;
    Waiter w{m_serial, &loop, Waiter::Pending, QString()};
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(qMax(0, timeoutMs));

    m_waiters.append(&w);
    const QPointer<networkConnect> self(this);
    loop.exec();
    if (!self) // deleted inside the wait
        return WaitResult::Cancelled;
    m_waiters.removeAll(&w);

    if (w.state == Waiter::Done) {
        if (text)
            *text = w.text;
        return WaitResult::Replied;
    }
    if (w.state == Waiter::Cancelled)
        return WaitResult::Cancelled;

    // Deadline passed: abort the request so its reply cannot count for a later one.
    if (w.serial == m_serial && m_reply) {
        QNetworkReply* late = m_reply;
        m_reply = nullptr;
        followUpUrl.clear();
        m_retryUrl.clear();
        m_waiting = false;
        qDebug() << "Request timed out" << late->url().toString();
        late->abort();
    }
    return WaitResult::TimedOut;
}
