#pragma once
// The web server's front on 127.0.0.1: one thread accepts and reads each request whole (head and
// body) against a deadline, and only a whole request goes to a worker, so connections that are slow
// to send hold no worker; of too many of them the one that has waited longest is closed. Bodies
// need a length and stay under a limit; kept-alive connections wait for their next request on the
// front thread as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Stream;
class ThreadPool;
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
        int maxWaiting = 64; // connections whose request has not arrived whole; past it the oldest is closed
        int workers = 8;
        int writeTimeoutMs = 5000;
    };
    // Answers one whole request read from stream; false or *closed when the connection is to end.
    using Serve = std::function<bool(httplib::Stream& stream, bool closeAfter, bool* closed)>;

    explicit LocalHttpFront(Serve serve);
    ~LocalHttpFront();

    // Binds 127.0.0.1 at port (0: any free port) and serves until Stop.
    bool Start(uint16_t port, const Limits& limits);
    void Stop();
    uint16_t Port() const { return m_Port; }

private:
    struct Conn;

    void Run();
    void Accept(int64_t now);
    void MakeRoom();
    void Read(Conn* c, int64_t now);
    // Looks at what has arrived: a whole request goes to a worker, a refused one is answered and closed.
    void Advance(Conn* c, int64_t now);
    void Refuse(Conn* c, int status, const char* reason);
    void Expire(Conn* c);
    void Dispatch(Conn* c);
    void Work(Conn* c);
    void Wake();
    void Release(Conn* c);

    Serve m_Serve;
    Limits m_Limits;
    int m_Listen = -1;
    int m_Wake = -1;
    uint16_t m_Port = 0;
    std::thread m_Thread;
    std::unique_ptr<httplib::ThreadPool> m_Pool;
    std::vector<Conn*> m_Waiting;    // front thread only
    int64_t m_AcceptPausedUntil = 0; // front thread only
    std::mutex m_Mutex;
    std::vector<Conn*> m_Returned; // answered connections kept alive, back from the workers
    bool m_Stopping = false;
};
