#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QApplication;
class QObject;
class QQmlApplicationEngine;
class QVLMobileFriends;
class QVLMobileLobby;
class QVLSiteIndex;
class QVLTableIndex;

// What start-up made, for callers that look at it while the client runs (tests, benchmarks).
struct QVLClientParts
{
    QQmlApplicationEngine* engine = nullptr;
    QObject* root = nullptr;
    QVLMobileLobby* lobby = nullptr;
    QVLMobileFriends* friends = nullptr;
    QVLSiteIndex* site = nullptr;
    QVLTableIndex* tables = nullptr;
    QString friendsLogin; // the friends login's result
    QString statusField;  // the first field of the site's status reply, if it was asked
    QString loginResult;  // the site login's result, if it was run
};

struct QVLClientOptions
{
    QUrl mainPage{QStringLiteral("qrc:/main.qml")};
    // Called once the page is wired, before the friends login's result is acted on.
    std::function<void(QVLClientParts&)> onPageReady;
    // Called just before the event loop runs.
    std::function<void(QVLClientParts&)> onEventLoop;
    // Called when start-up is over (after the event loop, or instead of it), before close-down.
    std::function<void(QVLClientParts&)> onFinished;
};

// The pages are still pictures and lists: Qt Quick's software scene graph draws them for a fraction of
// the memory a software OpenGL stack keeps (llvmpipe alone holds some 100 MB), and on X11 the GLX
// integration is then not loaded at all. QT_QUICK_BACKEND and QT_XCB_GL_INTEGRATION, when set, still
// choose. Call before the application is made; qvlRunClient takes the choice back out of the
// environment once its window exists, so that programs the client starts (a browser) do not inherit it.
void qvlChooseRendering();

// The client's start-up on an application the caller made: the friends login, the objects the
// pages see, the main page, the site's status, the site login and the listing, then the event
// loop. Returns the process exit code. The objects it made are gone when it returns.
int qvlRunClient(QApplication& app, const QVLClientOptions& options = QVLClientOptions());
