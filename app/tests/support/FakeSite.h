#ifndef FAKESITE_H
#define FAKESITE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

// One request as the fake site received it.
struct FakeSiteRequest {
    QByteArray method;
    QByteArray target;                            // path with query, as sent
    QByteArray path;                              // without the query
    QByteArray query;                             // after "?", still encoded
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;
    QList<QPair<QString, QString>> form; // the body decoded as a form, in order

    QByteArray header(const QByteArray& name) const; // case-insensitive; "" when absent
    QByteArray cookie(const QByteArray& name) const; // from the Cookie header; "" when absent
    QStringList formKeys() const;
    QString formValue(const QString& key) const;
};

// A scripted reply for one path.
struct FakeSiteReply {
    int status = 200;
    QByteArray body;
    QList<QByteArray> setCookies; // each a Set-Cookie header value
    int delayMs = 0;
    bool neverAnswer = false;

    static FakeSiteReply text(const QByteArray& body, int status = 200);
    static FakeSiteReply silent();
    static FakeSiteReply delayed(const QByteArray& body, int delayMs);
};
Q_DECLARE_METATYPE(FakeSiteReply)

// A small HTTP/1.1 server on 127.0.0.1 that answers per path from a script and records
// every request. Unknown paths get 404 with an empty body.
class FakeSite : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<FakeSiteReply(const FakeSiteRequest&)>;

    explicit FakeSite(QObject* parent = nullptr);
    ~FakeSite() override;

    bool start(); // listens on 127.0.0.1, a free port
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/"

    void setReply(const QByteArray& path, const FakeSiteReply& reply);
    void setHandler(const QByteArray& path, Handler handler);

    const QList<FakeSiteRequest>& requests() const { return m_requests; }
    QList<FakeSiteRequest> requestsTo(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }
    int closedConnections() const { return m_closed; }

    // Runs a nested event loop until `count` requests have been recorded, at most timeoutMs.
    bool waitForRequests(int count, int timeoutMs);

    static QList<QPair<QString, QString>> decodeForm(const QByteArray& body);

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const FakeSiteRequest& request);
    static void send(QTcpSocket* socket, const FakeSiteReply& reply);

    QTcpServer* m_server;
    QHash<QByteArray, Handler> m_handlers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<FakeSiteRequest> m_requests;
    int m_closed = 0;
};

#endif // FAKESITE_H
