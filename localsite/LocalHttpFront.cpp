/*
 * Accepts loopback HTTP connections, collects each request until it is whole, and only then gives
 * it to a worker thread, so a slow sender never occupies a worker. One front thread runs the poll
 * loop and alone touches m_Waiting; workers take connections from two queues, plain and costly,
 * and hand kept-alive ones back through m_Returned. The queues and the stop flag are shared under
 * m_Mutex, and an eventfd wakes the loop when a worker has something for it. Framing errors,
 * missed deadlines and a full costly queue are answered here without reaching the serve callback.
 * Start must succeed before anything runs, and Stop joins all threads before it frees what is
 * left.
 */
#include "LocalHttpFront.h"

#include <QString>
#include <QtGlobal>

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// One client connection. It has one holder at a time: m_Waiting, one of the two queues, the worker
// serving it, or m_Returned. Whoever holds it may read or free it, so it needs no lock of its own.
struct LocalHttpFront::Conn {
    int fd = -1;
    std::string buf;    // arrived and not yet answered; may hold the start of the next request
    size_t scanned = 0; // the head's end is looked for from here on
    size_t need = 0;    // the whole request's size once its head is read (0: not yet)
    int64_t deadline = 0;
    int64_t lastByte = 0; // when the last bytes arrived
    bool begun = false;   // the current request has begun to arrive
    bool costly = false;  // the current request's
    int served = 0;
};

namespace
{
// A connection that has sent nothing for this long may be closed to make room, as one that sent nothing.
constexpr int64_t kStalledMs = 1000;
// Descriptors the rest of the process may need (its other servers, gnubg's pipes, files).
constexpr rlim_t kOtherDescriptors = 64;
// Stands for "no wake-up due"; as the largest value it loses every std::min against a real time.
constexpr int64_t kNever = INT64_MAX;

// Monotonic time, so a change of the system clock neither expires connections nor keeps them
// alive.
int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which bytes above 0x7F would be
    // where char is signed.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Method and path of the request line for the log, printable and short.
std::string requestName(const std::string& buf)
{
    // "GET /a?x=1 HTTP/1.1" becomes "GET /a": the query is cut first, then the version. Without a
    // line end yet, the name is "? ?".
    const size_t eol = buf.find("\r\n");
    if (eol == std::string::npos)
        return "? ?";
    std::string line = buf.substr(0, std::min<size_t>(eol, 200));
    const size_t query = line.find('?', line.find(' ') == std::string::npos ? 0 : line.find(' '));
    if (query != std::string::npos)
        line.erase(query);
    const size_t version = line.find(" HTTP/");
    if (version != std::string::npos)
        line.erase(version);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return line;
}

// The socket of one answered request: reads come from the request as it arrived, writes go out with a
// time-out.
class RequestStream : public httplib::Stream
{
public:
    // Takes its own copy of the request, so the connection's buffer can be trimmed while this one
    // is served. The descriptor is borrowed and is not closed here.
    RequestStream(int fd, std::string request, int writeTimeoutMs)
        : m_Fd(fd), m_Request(std::move(request)), m_WriteTimeoutMs(writeTimeoutMs)
    {
    }
    bool is_readable() const override { return m_Pos < m_Request.size(); }
    bool is_writable() const override
    {
        // The socket is non-blocking, so waiting for room to write happens here. The time-out
        // applies to each wait, not to the whole answer, and starts anew after a signal.
        pollfd p{m_Fd, POLLOUT, 0};
        int r;
        do
            r = ::poll(&p, 1, m_WriteTimeoutMs);
        while (r < 0 && errno == EINTR);
        return r > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
    ssize_t read(char* ptr, size_t size) override
    {
        // At the end of the request n is 0, which the reader sees as the end of the stream; bytes
        // of a following request are never visible to it.
        const size_t n = std::min(size, m_Request.size() - m_Pos);
        std::memcpy(ptr, m_Request.data() + m_Pos, n);
        m_Pos += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // could end the process.
        const ssize_t n = ::send(m_Fd, ptr, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_Fd; }

private:
    void address(bool peer, std::string& ip, int& port) const
    {
        // On failure, or for an address that is not IPv4, ip and port keep the values the caller
        // gave them.
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if ((peer ? ::getpeername(m_Fd, reinterpret_cast<sockaddr*>(&a), &len)
                  : ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len)) != 0 ||
            a.sin_family != AF_INET)
            return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(a.sin_port);
    }

    int m_Fd;
    std::string m_Request;
    size_t m_Pos = 0;
    int m_WriteTimeoutMs;
};

const char* statusText(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    default:
        // The remaining status in use is 431; a new status passed to Answer needs its own case, or
        // it gets this text.
        return "Request Header Fields Too Large";
    }
}
} // namespace

LocalHttpFront::LocalHttpFront(Serve serve, Costly costly) : m_Serve(std::move(serve)), m_Costly(std::move(costly)) {}

LocalHttpFront::~LocalHttpFront()
{
    Stop();
}

// Sets up the sockets, then the counters, and starts the threads last, since they use all of these
// at once. Returns false with the listening socket closed again if a step fails.
bool LocalHttpFront::Start(uint16_t port, const Limits& limits)
{
    m_Limits = limits;
    m_MaxOpen = std::max(1, limits.maxOpen);
    rlimit files{};
    // Lowers the limit to what the process can open: with 1024 descriptors at most 960
    // connections, with 60 only 30, as 60 is not above the reserve and half is taken instead.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        m_MaxOpen = int(std::max<rlim_t>(1, std::min<rlim_t>(rlim_t(m_MaxOpen), files.rlim_cur > kOtherDescriptors
                                                                                    ? files.rlim_cur - kOtherDescriptors
                                                                                    : files.rlim_cur / 2)));
    m_Listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_Listen < 0)
        return false;
    const int yes = 1;
    ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Bound to the loopback address, so only clients on this machine can connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_Listen, SOMAXCONN) != 0 ||
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(m_Listen);
        m_Listen = -1;
        return false;
    }
    // Read back from the socket, because with port 0 the system picks the number.
    m_Port = ntohs(a.sin_port);
    m_Wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_Wake < 0) {
        ::close(m_Listen);
        m_Listen = -1;
        return false;
    }
    // Some workers are always left for requests that are not costly.
    m_Limits.workers = std::max(1, m_Limits.workers);
    // With 4 workers and 4 allowed for costly requests this gives 3; the outer max keeps costly
    // requests from never being served.
    m_Limits.costlyWorkers = std::max(1, std::min(m_Limits.costlyWorkers, m_Limits.workers - 1));
    m_Stopping = false;
    m_Open = 0;
    m_CostlyInWork = 0;
    m_ClosedForRoom = m_RefusedBusy = 0;
    for (int i = 0; i < m_Limits.workers; ++i)
        m_Workers.emplace_back([this] { Worker(); });
    m_Thread = std::thread([this] { Run(); });
    return true;
}

// Ends the front thread first, then the workers, and frees queued connections once no thread can
// touch them. A second call, or one without a Start, returns at once because the thread is not
// joinable.
void LocalHttpFront::Stop()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        m_Stopping = true;
    }
    m_WorkReady.notify_all();
    Wake();
    m_Thread.join();
    // Requests being answered finish; those still queued are not answered.
    for (std::thread& w : m_Workers)
        w.join();
    m_Workers.clear();
    for (Conn* c : m_Queue)
        Release(c);
    for (Conn* c : m_CostlyQueue)
        Release(c);
    for (Conn* c : m_Returned)
        Release(c);
    m_Queue.clear();
    m_CostlyQueue.clear();
    m_Returned.clear();
    ::close(m_Wake);
    // The eventfd outlives the workers because they still call Wake while finishing their last
    // requests.
    m_Wake = -1;
}

// Makes the loop's poll return. Several wakes before the loop runs add up in the eventfd, and one
// read clears them all.
void LocalHttpFront::Wake()
{
    const uint64_t one = 1;
    const ssize_t n = ::write(m_Wake, &one, sizeof one);
    Q_UNUSED(n);
}

// Closes and frees the connection; the caller must already have dropped it from its list, or clear
// that list next. fetch_sub gives the count before the decrease, so with a limit of 100 going from
// 100 to 99 wakes the loop and going from 99 to 98 does not.
void LocalHttpFront::Release(Conn* c)
{
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
    delete c;
    // The front may be waiting for room.
    if (m_Open.fetch_sub(1) >= m_MaxOpen)
        Wake();
}

void LocalHttpFront::Forget(Conn* c)
{
    // The connection must be in m_Waiting: erasing the end iterator is undefined.
    m_Waiting.erase(std::find(m_Waiting.begin(), m_Waiting.end(), c));
}

// The front thread's loop. Each turn works out the next moment something is due, polls until then,
// and handles reads, expiries, returned connections and new ones in that order.
void LocalHttpFront::Run()
{
    std::vector<pollfd> fds;
    for (;;) {
        int64_t now = steadyMs();
        int64_t next = NextLog();
        for (const Conn* c : m_Waiting)
            next = std::min(next, c->deadline);
        const bool room = HasRoom(now);
        if (!room) {
            // Room comes when a worker lets a socket go (it wakes the loop) or a connection stalls.
            for (const Conn* c : m_Waiting)
                next = std::min(next, c->lastByte + kStalledMs);
        }
        // When there is no room or accepting is paused, the listening socket is polled for no
        // events; otherwise its waiting connections would make poll return at once, over and over.
        const bool accepting = room && now >= m_AcceptPausedUntil;
        if (room && !accepting)
            next = std::min(next, m_AcceptPausedUntil);
        // -1 sleeps until something happens. Other waits are kept between 0 and one hour, so the
        // value fits an int.
        const int timeout =
            next == kNever ? -1 : int(std::max<int64_t>(0, std::min<int64_t>(next - now, 60 * 60 * 1000)));
        fds.clear();
        fds.push_back({m_Wake, POLLIN, 0});
        fds.push_back({m_Listen, short(accepting ? POLLIN : 0), 0});
        for (const Conn* c : m_Waiting)
            fds.push_back({c->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (steadyMs() - m_LastErrorLog >= 1000) {
                m_LastErrorLog = steadyMs();
                qWarning("web: waiting for connections failed (%s); trying again", qPrintable(qt_error_string(error)));
            }
            if (!PauseAfterFailure())
                break;
            continue;
        }
        now = steadyMs();

        std::vector<Conn*> returned;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Leaves before the swap, so connections in m_Returned stay there for Stop to free.
            if (m_Stopping)
                break;
            returned.swap(m_Returned);
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            const ssize_t n = ::read(m_Wake, &count, sizeof count);
            Q_UNUSED(n);
        }
        // Only connections that were there when poll was set up have their results in fds.
        const std::vector<Conn*> polled = m_Waiting;
        // Read may take a connection off m_Waiting and even free it, hence the loop over a copy.
        // fds[0] is the eventfd and fds[1] the listening socket, so connection i has entry i + 2.
        for (size_t i = 0; i < polled.size(); ++i)
            if (fds[i + 2].revents)
                Read(polled[i], now);
        // Reads come first, so bytes that arrived in time still count. A pointer in polled may be
        // dead by now; it is only compared until it is found in m_Waiting.
        for (Conn* c : polled)
            if (std::find(m_Waiting.begin(), m_Waiting.end(), c) != m_Waiting.end() && now >= c->deadline)
                Expire(c);
        for (Conn* c : returned) {
            // Waits for its next request, or has its start already.
            c->need = 0;
            c->scanned = 0;
            c->begun = !c->buf.empty();
            c->deadline = now + (c->begun ? m_Limits.deadlineMs : m_Limits.keepAliveMs);
            c->lastByte = now;
            m_Waiting.push_back(c);
            // The next request may already be whole in the buffer, and poll would not report bytes
            // that were read earlier.
            Advance(c, now);
        }
        if (fds[1].revents & POLLIN)
            Accept(now);
        LogCounts(now);
    }
    LogCounts(steadyMs(), true);
    for (Conn* c : m_Waiting)
        Release(c);
    m_Waiting.clear();
    ::close(m_Listen);
    m_Listen = -1;
}

bool LocalHttpFront::PauseAfterFailure()
{
    // Waits on the workers' condition so that Stop cuts the pause short. It takes no worker's
    // notify_one, since those come from Dispatch on this same thread.
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_WorkReady.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_Stopping; });
    return !m_Stopping;
}

void LocalHttpFront::Accept(int64_t now)
{
    for (int i = 0; i < m_Limits.acceptPerTurn; ++i) {
        // Room also exists at the limit if a waiting connection can be closed. The new one is then
        // accepted first, which puts m_Open one over until MakeRoom brings it back.
        if (!HasRoom(now))
            return; // the rest wait in the listen queue
        const int fd = ::accept4(m_Listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue; // that connection is gone; the next may be fine
            // Out of descriptors or memory, or worse: the connection stays in the queue, and the listening
            // socket is not looked at for a while, so that its readiness does not keep the loop going.
            if (error != EMFILE && error != ENFILE && now - m_LastErrorLog >= 1000) {
                m_LastErrorLog = now;
                qWarning("web: taking a connection failed (%s); trying again", qPrintable(qt_error_string(error)));
            }
            m_AcceptPausedUntil = now + 100;
            return;
        }
        ++m_Open;
        Conn* c = new Conn;
        c->fd = fd;
        c->begun = true; // the first request's time runs from the connection's start
        c->deadline = now + m_Limits.deadlineMs;
        c->lastByte = now;
        m_Waiting.push_back(c);
        // A request sent at once is often whole already.
        if (Read(c, now))
            MakeRoom(now, c);
        else
            MakeRoom(now, nullptr);
    }
}

// Picks what to close for room: first a connection with no unanswered bytes, then one silent for
// kStalledMs in the middle of a request. Both passes start with the one longest on the list.
LocalHttpFront::Conn* LocalHttpFront::Closable(int64_t now, const Conn* spared) const
{
    for (Conn* c : m_Waiting)
        if (c != spared && c->buf.empty())
            return c;
    for (Conn* c : m_Waiting)
        if (c != spared && now - c->lastByte >= kStalledMs)
            return c;
    return nullptr;
}

bool LocalHttpFront::HasRoom(int64_t now) const
{
    return m_Open < m_MaxOpen || Closable(now, nullptr);
}

void LocalHttpFront::MakeRoom(int64_t now, const Conn* spared)
{
    while (m_Open > m_MaxOpen) {
        Conn* c = Closable(now, spared);
        if (!c)
            return;
        // It may have sent its request since it was last read.
        const size_t had = c->buf.size();
        // A read that fails has already removed the connection from m_Waiting, and one that
        // brought new bytes proves it alive; either way the count and the choice are made afresh.
        if (!Read(c, now) || c->buf.size() != had)
            continue;
        Forget(c);
        Release(c);
        ++m_ClosedForRoom;
    }
}

// Does one recv and passes the bytes to Advance. True means the connection is still in m_Waiting;
// false means it was closed, refused or dispatched and must not be used again.
bool LocalHttpFront::Read(Conn* c, int64_t now)
{
    // One byte beyond maxHead lets Advance tell a head that is too long from one that just fits.
    // Once need is known, nothing past the request is read.
    const size_t limit = c->need ? c->need : m_Limits.maxHead + 1;
    char chunk[16 * 1024];
    // At least 1 byte is asked for: a recv of size 0 returns 0, which would look like a closed
    // connection.
    const size_t want = std::min(sizeof chunk, limit > c->buf.size() ? limit - c->buf.size() : size_t(1));
    const ssize_t n = ::recv(c->fd, chunk, want, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (n <= 0) {
        Forget(c);
        Release(c);
        return false;
    }
    // The first byte of a later request replaces the keep-alive deadline with the request's own.
    // Further bytes do not extend it, so sending slowly gains no time.
    if (!c->begun) {
        c->begun = true;
        c->deadline = now + m_Limits.deadlineMs;
    }
    c->lastByte = now;
    c->buf.append(chunk, size_t(n));
    return Advance(c, now);
}

// Finds the head's end, checks the framing, sets need, and dispatches once that many bytes are
// there. Returns as Read does.
bool LocalHttpFront::Advance(Conn* c, int64_t now)
{
    if (c->need == 0) {
        const size_t end = c->buf.find("\r\n\r\n", c->scanned);
        if (end == std::string::npos) {
            // The end mark may be split between two reads, so the last 3 bytes are searched again:
            // after 100 bytes without it the next search starts at 97.
            c->scanned = c->buf.size() >= 3 ? c->buf.size() - 3 : 0;
            if (c->buf.size() <= m_Limits.maxHead)
                return true;
            Refuse(c, 431, "request head too long");
            return false;
        }
        const size_t headSize = end + 4;
        if (headSize > m_Limits.maxHead) {
            Refuse(c, 431, "request head too long");
            return false;
        }
        // Only the framing is looked at here; the rest of the head is the server's to parse.
        const std::string head = c->buf.substr(0, headSize);
        const size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::string method = requestLine.substr(0, requestLine.find(' '));
        bool hasLength = false;
        uint64_t length = 0;
        const char* refusal = nullptr;
        int status = 400;
        size_t lineStart = lineEnd + 2;
        while (lineStart < end && !refusal) {
            const size_t next = head.find("\r\n", lineStart);
            const std::string line = head.substr(lineStart, next - lineStart);
            lineStart = next + 2;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = lower(trimmed(line.substr(0, colon)));
            const std::string value = trimmed(line.substr(colon + 1));
            // Chunked bodies are not taken, because the request's size must be known from its
            // head.
            if (name == "transfer-encoding") {
                refusal = "a body without a length";
                status = 411;
            } else if (name == "content-length") {
                // 18 digits always fit in 64 bits, so stoull cannot throw. A repeated length is
                // accepted only if it has the same value, since two different ones would leave the
                // request's end in doubt.
                if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos ||
                    (hasLength && std::stoull(value) != length))
                    refusal = "unreadable body length";
                else
                    length = std::stoull(value);
                hasLength = true;
            }
        }
        const bool bodyMethod =
            method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
        // A POST without Content-Length gets 411, while one with "Content-Length: 0" passes. A GET
        // without it counts as having no body.
        if (!refusal && bodyMethod && !hasLength) {
            refusal = "a body without a length";
            status = 411;
        }
        if (!refusal && length > m_Limits.maxBody) {
            refusal = "body too long";
            status = 413;
        }
        if (refusal) {
            Refuse(c, status, refusal);
            return false;
        }
        // A head of 200 bytes with a length of 50 needs 250; bytes beyond that belong to the next
        // request.
        c->need = headSize + size_t(length);
        if (m_Costly) {
            const size_t pathStart = requestLine.find(' ');
            const std::string target =
                pathStart == std::string::npos ? std::string() : requestLine.substr(pathStart + 1);
            // The callback gets the path alone: "/a?x=1 HTTP/1.1" is cut to "/a". It runs on the
            // front thread, so a slow one would hold up all connections.
            c->costly = m_Costly(method, target.substr(0, target.find_first_of(" ?")));
        }
    }
    if (c->buf.size() < c->need)
        return true;
    Dispatch(c, now);
    return false;
}

void LocalHttpFront::Refuse(Conn* c, int status, const char* reason)
{
    qWarning("web: %d for %s: %s", status, requestName(c->buf).c_str(), reason);
    Forget(c);
    Answer(c, status, reason);
}

void LocalHttpFront::Answer(Conn* c, int status, const char* reason, const std::string& extraHeaders)
{
    const std::string body = std::string(reason) + "\n";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + ' ' + statusText(status) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
        extraHeaders + "Connection: close\r\n\r\n" + body;
    // Best effort: the answer is small and the socket's buffer takes it.
    const ssize_t n = ::send(c->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    Q_UNUSED(n);
    Release(c);
}

void LocalHttpFront::Expire(Conn* c)
{
    // A connection waiting between requests ends here without a log line; one with part of a
    // request is told why with a 400.
    if (c->buf.empty()) {
        Forget(c);
        Release(c); // nothing begun: closed quietly
        return;
    }
    const std::string reason = "not whole within " + std::to_string(m_Limits.deadlineMs) + " ms";
    Refuse(c, 400, reason.c_str());
}

void LocalHttpFront::Dispatch(Conn* c, int64_t now)
{
    // Off m_Waiting before it is queued: as soon as the lock is released a worker may serve and
    // free it.
    Forget(c);
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!c->costly)
            m_Queue.push_back(c);
        else if (int(m_CostlyQueue.size()) < m_Limits.costlyQueue)
            m_CostlyQueue.push_back(c);
        else
            busy = true;
    }
    if (!busy) {
        m_WorkReady.notify_one();
        return;
    }
    ++m_RefusedBusy;
    Answer(c, 503, "busy, try again later", "Retry-After: " + std::to_string(m_Limits.retryAfterS) + "\r\n");
    LogCounts(now);
}

void LocalHttpFront::Worker()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        // Any other request goes before a costly one, and some workers are always left for them.
        m_WorkReady.wait(lock, [this] {
            return m_Stopping || !m_Queue.empty() ||
                   (!m_CostlyQueue.empty() && m_CostlyInWork < m_Limits.costlyWorkers);
        });
        if (m_Stopping)
            return;
        // The wait ended with work at hand, so an empty plain queue means a costly request is
        // there and a worker may take it.
        const bool costly = m_Queue.empty();
        std::deque<Conn*>& queue = costly ? m_CostlyQueue : m_Queue;
        Conn* c = queue.front();
        queue.pop_front();
        m_CostlyInWork += costly;
        // Serving runs without the lock, or only one request could be answered at a time.
        lock.unlock();
        Work(c);
        lock.lock();
        // No notification is needed: this worker tests the condition again at once and takes the
        // next costly request itself.
        m_CostlyInWork -= costly;
    }
}

// Serves one request, then either frees the connection or returns it to the front thread for the
// next one.
void LocalHttpFront::Work(Conn* c)
{
    RequestStream stream(c->fd, c->buf.substr(0, c->need), m_Limits.writeTimeoutMs);
    c->buf.erase(0, c->need);
    ++c->served;
    // With keepAliveMax at 5 the fifth answer is the last, and the callback learns this
    // beforehand.
    const bool closeAfter = m_Limits.keepAliveMs <= 0 || c->served >= m_Limits.keepAliveMax;
    bool closed = false;
    const bool ok = m_Serve(stream, closeAfter, &closed);
    if (!ok || closed || closeAfter)
        return Release(c);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Stopping) {
            m_Returned.push_back(c);
            // Once the lock is released the front thread may use or free the connection, so the
            // null pointer marks it as handed over. When stopping, it stays here and is released
            // below.
            c = nullptr;
        }
    }
    if (c)
        Release(c);
    else
        Wake();
}

int64_t LocalHttpFront::NextLog() const
{
    // Gives the loop a time to wake for the summary even if no traffic comes; with both counts at
    // zero there is nothing to wait for.
    return m_ClosedForRoom || m_RefusedBusy ? m_LastCountLog + 1000 : kNever;
}

void LocalHttpFront::LogCounts(int64_t now, bool force)
{
    // Gathers events into at most one line a second, so a flood of connections does not flood the
    // log. force writes what is pending when the loop ends.
    if ((!m_ClosedForRoom && !m_RefusedBusy) || (!force && now < NextLog()))
        return;
    std::string line;
    if (m_ClosedForRoom)
        line = std::to_string(m_ClosedForRoom) + " waiting connections closed to make room";
    if (m_RefusedBusy)
        line += (line.empty() ? "" : ", ") + std::to_string(m_RefusedBusy) + " costly requests answered 503";
    qWarning("web: %s (since the last such line)", line.c_str());
    m_ClosedForRoom = m_RefusedBusy = 0;
    m_LastCountLog = now;
}
