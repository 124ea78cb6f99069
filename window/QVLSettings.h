#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

// The persisted settings: login nick and password (the password only in protected form), the save
// and auto-login switches, the room picked last, window geometry, game options and the site's
// identifiers. Every operation opens the store, reads or writes one value and closes it again, so
// any number of instances, in any number of processes, see the same data.
class QVLSettings : public QObject
{
    Q_OBJECT
public:
    static const char kOrganisation[]; // "QuorvelGames, LP": where the store lives
    static const char kApplication[];  // "Quorvel Games"

    QVLSettings();

    QString username();
    QString password();
    bool saveUserOption();
    bool autoLogin();
    int portToInit();
    QString addressToInit();
    QString friendsAppPath();
    QVariant anyValue(QString key, int defaultValue);

    void setUsername(QString nick);
    void setPassword(QString password);
    void setSaveUserOption(bool save);
    void setAutoLogin(bool autoLogin);
    void setPortToInit(int port);
    void setAddressToInit(QString address);
    void setFriendsAppPath(QString path);
    void setAnyValue(QString key, QVariant value);

    void saveMainWindowSettings(QString group, QSize size, QPoint pos);
    QSize restoreMainWindowSize(QString group);
    QPoint restoreMainWindowPos(QString group);

    // The path of the settings file.
    static QString storePath();
};

// The process-wide store, built before main.
extern QVLSettings settings;
