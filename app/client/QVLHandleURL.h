#pragma once

#include <QObject>
#include <QString>

// Registered for links of the "qvlbackgammon" scheme. It offers no handler method: a link must
// never make the client send the member's credentials to an address it names, so the strings
// stay empty and start-up never turns a link into a lobby login.
class QVLHandleURL : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QString lobbyAddress; // read as the lobby's address
    QString lobbyPort;    // read as the lobby's port; empty: no link to follow
    QString third;
    QString fourth;
};
