/*
 * Serves scripted HTTP/1.1 replies to a client under test over loopback sockets and keeps each
 * complete request for later checks. Bytes gather in one buffer per socket until a header block
 * and its body are whole; the request is then parsed, recorded, answered through the handler of
 * its path and announced by requestReceived. The work is driven by signals, so nothing is served
 * unless the thread's event loop turns, which waitForRequests does itself. Call start() before
 * baseUrl(), since the port is chosen only when listening begins.
 */
#include "FakeSite.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{
const int maxHeaderBytes = 64 * 1024;
const int maxBodyBytes = 4 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

QByteArray FakeSiteRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QByteArray FakeSiteRequest::cookie(const QByteArray& name) const
{
    // Only the first Cookie header is read. For "a=1; sess=x" the second piece is " sess=x", so
    // the name is trimmed before comparing; pieces without "=" or without a name are skipped.
    const QList<QByteArray> pairs = header("Cookie").split(';');
    for (const QByteArray& pair : pairs) {
        const int eq = pair.indexOf('=');
        if (eq > 0 && pair.left(eq).trimmed() == name)
            return pair.mid(eq + 1).trimmed();
    }
    return QByteArray();
}

QStringList FakeSiteRequest::formKeys() const
{
    QStringList keys;
    for (const auto& f : form)
        keys << f.first;
    return keys;
}

QString FakeSiteRequest::formValue(const QString& key) const
{
    for (const auto& f : form) {
        if (f.first == key)
            return f.second;
    }
    return QString();
}

FakeSiteReply FakeSiteReply::text(const QByteArray& body, int status)
{
    FakeSiteReply r;
    r.status = status;
    r.body = body;
    return r;
}

FakeSiteReply FakeSiteReply::silent()
{
    FakeSiteReply r;
    r.neverAnswer = true;
    return r;
}

FakeSiteReply FakeSiteReply::delayed(const QByteArray& body, int delayMs)
{
    FakeSiteReply r;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

FakeSite::FakeSite(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeSite::onNewConnection);
}

FakeSite::~FakeSite() = default;

bool FakeSite::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeSite::port() const
{
    return m_server->serverPort();
}

QString FakeSite::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void FakeSite::setReply(const QByteArray& path, const FakeSiteReply& reply)
{
    // The handler keeps its own copy of the reply and replaces an earlier one for this path.
    m_handlers.insert(path, [reply](const FakeSiteRequest&) { return reply; });
}

void FakeSite::setHandler(const QByteArray& path, Handler handler)
{
    m_handlers.insert(path, handler);
}

QList<FakeSiteRequest> FakeSite::requestsTo(const QByteArray& path) const
{
    QList<FakeSiteRequest> found;
    for (const FakeSiteRequest& r : m_requests) {
        if (r.path == path)
            found << r;
    }
    return found;
}

bool FakeSite::waitForRequests(int count, int timeoutMs)
{
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The count includes requests recorded before this call. The lambda uses this frame's locals;
    // with the loop as context, the connection ends when they do.
    connect(this, &FakeSite::requestReceived, &loop, [&] {
        if (m_requests.size() >= count)
            loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    return m_requests.size() >= count;
}

QList<QPair<QString, QString>> FakeSite::decodeForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> form;
    if (body.isEmpty())
        return form;
    // Fields are split before percent-decoding, so an encoded %26 or %3D stays data. Plus signs
    // are replaced before decoding as well: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c".
    const QList<QByteArray> fields = body.split('&');
    for (QByteArray field : fields) {
        field.replace('+', ' ');
        const int eq = field.indexOf('=');
        const QByteArray key = eq < 0 ? field : field.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : field.mid(eq + 1);
        form.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return form;
}

void FakeSite::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closed;
            m_buffers.remove(socket);
            // deleteLater, because this runs inside a signal of the socket and possibly below
            // onReadyRead, which still uses it.
            socket->deleteLater();
        });
    }
}

void FakeSite::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // The limit applies while the blank line is still missing. abort() may drop the buffer
            // through the disconnected handler, so the method returns at once.
            if (buffer.size() > maxHeaderBytes)
                socket->abort();
            return;
        }
        FakeSiteRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const int q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        bool ok = false;
        const int length = request.header("Content-Length").toInt(&ok);
        if (ok && (length < 0 || length > maxBodyBytes)) {
            socket->abort();
            return;
        }
        const int bodyLength = ok ? length : 0;
        // The 4 is the length of the blank-line mark: with headerEnd 100 and a 20-byte body, 124
        // bytes must be there. Until then nothing is consumed, and the next readyRead parses the
        // header again.
        if (buffer.size() < headerEnd + 4 + bodyLength)
            return; // the rest of the body is still on its way
        request.body = buffer.mid(headerEnd + 4, bodyLength);
        buffer.remove(0, headerEnd + 4 + bodyLength);
        request.form = decodeForm(request.body);
        // Recorded before it is answered, so silent and delayed replies leave a record too, and a
        // client that has its reply finds its request listed.
        m_requests.append(request);
        answer(socket, request);
        emit requestReceived();
        // Handlers and slots may have closed the socket, which removes the entry that `buffer`
        // refers to. Otherwise the loop goes on, as a second request may already be buffered.
        if (!m_buffers.contains(socket))
            return;
    }
}

void FakeSite::answer(QTcpSocket* socket, const FakeSiteRequest& request)
{
    const auto handler = m_handlers.constFind(request.path);
    const FakeSiteReply reply =
        handler == m_handlers.constEnd() ? FakeSiteReply::text(QByteArray(), 404) : (*handler)(request);
    if (reply.neverAnswer)
        return;
    if (reply.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        // With the socket as context, the timer's call is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(reply.delayMs, socket, [guard, reply] {
            if (guard)
                send(guard, reply);
        });
        return;
    }
    send(socket, reply);
}

void FakeSite::send(QTcpSocket* socket, const FakeSiteReply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    // The connection stays open, so the client finds the end of the body by this length.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const QByteArray& cookie : reply.setCookies)
        out += "Set-Cookie: " + cookie + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += reply.body;
    socket->write(out);
}
