#pragma once
// The web server's front on 127.0.0.1: one thread accepts and reads each request whole (head and
// body) against a deadline, and only a whole request goes to a worker, so connections that are slow
// to send hold no worker. Bodies need a length and stay under a limit; kept-alive connections wait
// for their next request on the front thread as well.
// One bound covers every client socket, waiting, queued or being answered. To make room, only a
// connection that has sent nothing (or nothing for a second) is closed; with none, new connections
// wait in the listen queue. Costly requests (password hashes) have workers and a queue of their own
// and are answered 503 past it; every other request goes ahead of them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Stream;
} // namespace httplib

class LocalHttpFront
{
public:
    struct Limits {
        int deadlineMs = 10000; // a request's head and body must have arrived by then
        int keepAliveMs = 5000; // an answered connection waits this long for its next request (0: closed)
        int keepAliveMax = 5;   // requests on one connection
        size_t maxHead = 16 * 1024;
        size_t maxBody = 64 * 1024;
        int maxOpen = 128;      // client sockets at once; kept below the process's descriptor limit
        int acceptPerTurn = 16; // connections taken from the listen queue per turn of the loop
        int workers = 8;
        int costlyWorkers = 4; // of the workers, at most this many on costly requests at once
        int costlyQueue = 32;  // costly requests waiting for a worker; past it they get 503
        int retryAfterS = 5;
        int writeTimeoutMs = 5000;
    };
    // Answers one whole request read from stream; false or *closed when the connection is to end.
    using Serve = std::function<bool(httplib::Stream& stream, bool closeAfter, bool* closed)>;
    // Whether a request (method, path without its query) is costly to answer.
    using Costly = std::function<bool(const std::string& method, const std::string& path)>;

    explicit LocalHttpFront(Serve serve, Costly costly = Costly());
    ~LocalHttpFront();

    // Binds 127.0.0.1 at port (0: any free port) and serves until Stop.
    bool Start(uint16_t port, const Limits& limits);
    void Stop();
    uint16_t Port() const { return m_Port; }

private:
    struct Conn;

    void Run();
    // Waits after the loop's poll failed; false when the front is stopping.
    bool PauseAfterFailure();
    void Accept(int64_t now);
    // The waiting connection to close for room: the oldest that has sent nothing, else the oldest that
    // has sent nothing for a while; spared (one just taken) is not.
    Conn* Closable(int64_t now, const Conn* spared) const;
    bool HasRoom(int64_t now) const;
    // Closes waiting connections until the bound on sockets holds again.
    void MakeRoom(int64_t now, const Conn* spared);
    // Reads what has arrived; false when the connection no longer waits (answered, queued or closed).
    bool Read(Conn* c, int64_t now);
    // Looks at what has arrived: a whole request goes to a worker, a refused one is answered and closed.
    bool Advance(Conn* c, int64_t now);
    void Refuse(Conn* c, int status, const char* reason);
    // Answers a waiting connection itself and closes it.
    void Answer(Conn* c, int status, const char* reason, const std::string& extraHeaders = std::string());
    void Expire(Conn* c);
    void Dispatch(Conn* c, int64_t now);
    void Worker();
    void Work(Conn* c);
    void Wake();
    void Release(Conn* c);
    void Forget(Conn* c);
    // Closes and refusals made to keep the bounds are logged at most once a second, as counts.
    void LogCounts(int64_t now, bool force = false);
    int64_t NextLog() const;

    Serve m_Serve;
    Costly m_Costly;
    Limits m_Limits;
    int m_MaxOpen = 0;
    int m_Listen = -1;
    int m_Wake = -1;
    uint16_t m_Port = 0;
    std::thread m_Thread;
    std::vector<std::thread> m_Workers;
    std::atomic<int> m_Open{0};      // client sockets, waiting, queued or in work
    std::vector<Conn*> m_Waiting;    // front thread only, oldest first
    int64_t m_AcceptPausedUntil = 0; // front thread only
    int m_ClosedForRoom = 0;         // front thread only: since the last line of the log
    int m_RefusedBusy = 0;           // front thread only: since the last line of the log
    int64_t m_LastCountLog = 0;      // front thread only
    int64_t m_LastErrorLog = 0;      // front thread only
    std::mutex m_Mutex;
    std::condition_variable m_WorkReady;
    std::deque<Conn*> m_Queue;       // whole requests for any worker
    std::deque<Conn*> m_CostlyQueue; // whole costly requests
    int m_CostlyInWork = 0;
    std::vector<Conn*> m_Returned; // answered connections kept alive, back from the workers
    bool m_Stopping = false;
};
