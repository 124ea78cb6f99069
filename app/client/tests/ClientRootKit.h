#pragma once
// What the client suites read from the running client's main page, and how they end its run.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QVariant>

// The alert boxes the main page shows, as "title|message".
inline QStringList shownAlerts(QObject* root)
{
    QStringList alerts;
    for (const QVariant& v : root->property("alertMessageObject").toList()) {
        if (QObject* popup = v.value<QObject*>())
            alerts << popup->property("alertTitle").toString() + "|" + popup->property("alertMessage").toString();
    }
    return alerts;
}

// Closing the main window ends the client's run.
inline void closeMainWindow(QObject* root)
{
    if (auto* window = qobject_cast<QQuickWindow*>(root))
        window->close();
}

// Closes the page as the member would, once the event loop runs.
inline void closePageSoon(QObject* page)
{
    QPointer<QObject> root = page;
    QTimer::singleShot(0, [root] { closeMainWindow(root); });
}
