#pragma once
// A member of the local site with friends: the accounts and the member's lists written before the
// site starts, and friends kept online at the site's friends server through the comm library.

#include "LocalAccounts.h"
#include "LocalFriendsStore.h"
#include "QVL_FriendsComm.h"
#include "QVL_RecordingCallbacks.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

// The member and four others (amy, bob, cat, dan) with one password; amy and bob ("Pals") and cat
// ("Work") are the member's friends, dan is blocked. False when an account or the lists cannot be
// written.
inline bool seedFriends(const QString& dataDir, const QString& member, const QByteArray& password)
{
    LocalAccounts accounts(dataDir, 1000);
    if (!accounts.load())
        return false;
    uint32_t ids[5] = {};
    const QString nicks[5] = {member, QStringLiteral("amy"), QStringLiteral("bob"), QStringLiteral("cat"),
                              QStringLiteral("dan")};
    for (int i = 0; i < 5; ++i) {
        const LocalAccounts::Result r = accounts.login(nicks[i], password, &ids[i]);
        if (r != LocalAccounts::Result::Registered && r != LocalAccounts::Result::Granted)
            return false;
    }
    LocalFriendsStore store(dataDir);
    store.load();
    LocalFriendsStore::Lists lists;
    lists.friends = {
        {ids[1], QStringLiteral("Pals")}, {ids[2], QStringLiteral("Pals")}, {ids[3], QStringLiteral("Work")}};
    lists.blocked = {ids[4]};
    return store.Set(ids[0], lists);
}

// A friend online at the local friends server, polled by its own timer.
struct OnlineFriend {
    QVL_RecordingFriendsCallback callback;
    std::unique_ptr<QVL_FriendsComm> comm{new QVL_FriendsComm(&callback)};
    QTimer poll;
    bool asked = false;

    OnlineFriend(const char* nick, const char* password, uint16_t port)
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            comm->PollComm();
            // Online once the login is through and the room entered, as the friends window does.
            if (!asked && callback.log.count("InitializeLobby") > 0) {
                asked = true;
                comm->Snd_Ask2EnterRoom(0);
            }
        });
        poll.start(10);
        comm->InitComm(nick, password, 1, "127.0.0.1", port, "", 0);
    }
    bool online() const { return comm->Get_MyOnlineStatus() == CS_ONLINE; }
};

// Waits in the event loop until pred holds or ms have passed; the result of pred.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < ms) {
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return pred();
}
