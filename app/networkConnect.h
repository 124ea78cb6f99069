#ifndef NETWORKCONNECT_H
#define NETWORKCONNECT_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QEventLoop;

class QNetworkCookieJar;
class QNetworkReply;

// HTTP client of the site's web server. Every request is a form POST; all requests of one
// instance share one cookie jar. One request is in flight at a time: starting a new one
// cancels (aborts) the one still pending, and its late reply is never taken for the new one.
class networkConnect : public QObject
{
    Q_OBJECT

public:
    enum class WaitResult { Replied, TimedOut, Cancelled };

    // The manager is made with `parent` as its parent (the client's own when null); the client itself has none.
    explicit networkConnect(QObject* parent);
    ~networkConnect() override;

    // Site login; when its reply arrives, `url` is POSTed with the cookies the login set.
    void loginConnection(QString url, QString uname, QString pword);
    // Status request: game name, version, nick, device text, the id an earlier status reply assigned.
    // It only asks, so a failed one (a dropped connection, a request the server could not read)
    // goes once more before its failure counts.
    void requestInfo(QString mn, QString mv, QString un, QString mc, int id);
    // Lobby block check for the lobby on port `route`.
    void requestBlockedInfo(int route, QString un);
    // Plain POST of an empty body to a whole URL.
    void connectToURL(QString url);

    // Waits in a nested event loop for the final reply of the request started last, at most
    // `timeoutMs` of elapsed time. A timed-out request is aborted. `Cancelled` means a newer
    // request took over while waiting. On `Replied`, `text` gets the reply text.
    WaitResult waitForReply(int timeoutMs, QString* text = nullptr);

    // True from the start of a request until its final reply has arrived.
    bool waiting() const { return m_waiting; }
    // Body of the last final reply (empty after a network error).
    QString replyText() const { return m_replyText; }

    QString username() const { return m_userName; }
    QString password() const { return m_password; }
    bool autologin() const { return m_autoLogin; }
    void updateUsername(QString name) { m_userName = name; }
    void updatePassword(QString pword) { m_password = pword; }
    void updateAutoLogin(bool on) { m_autoLogin = on; }

    // Root of the site's web server, ending in "/": the environment variable QVL_SITE_URL,
    // else the setting "SiteBaseURL", else the built-in default (https).
    static QString siteBaseUrl();
    static const char* const defaultSiteBaseUrl;
    static const char* const siteBaseUrlKey;
    static const char* const siteBaseUrlEnv;

    // "k1=v1&k2=v2…" with every value percent-encoded (all but ASCII letters, digits and "-._~").
    static QByteArray formBody(const QList<QPair<QString, QString>>& fields);

public slots:
    void replyFinished(QNetworkReply* reply);

private:
    struct Waiter;

    void beginRequest();
    void post(const QString& url, const QByteArray& body);
    void finishWaiters(bool replied);

    QPointer<QNetworkAccessManager> manager; // its owner may be another object
    QString m_userName;
    QString m_password;
    bool m_autoLogin = false;
    QString followUpUrl;
    QString m_retryUrl; // the request started last, to send once more if it fails
    QByteArray m_retryBody;
    QNetworkCookieJar* cookieJar;
    bool m_waiting = false;
    QString m_replyText;

    bool m_replied = false;          // the request started last got its final reply
    quint64 m_serial = 0;            // serial of the request started last
    QPointer<QNetworkReply> m_reply; // the reply that request waits for; any other is stale
    QList<Waiter*> m_waiters;        // nested waits, innermost last
};

#endif // NETWORKCONNECT_H
