#ifndef NOTIFICATIONCLIENT_H
#define NOTIFICATIONCLIENT_H

#include <QObject>
#include <QString>

// Identifies the machine to the lobby and friends servers: its network hardware addresses and
// its platform serial number. Also carries a notification text for the pages.
class NotificationClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString notification READ notification WRITE setNotification NOTIFY notificationChanged)

public:
    explicit NotificationClient(QObject* parent = nullptr);

    QString notification() const { return m_notification; }
    void setNotification(QString notification);

    // Every six-byte hardware address, lower-case "xx:xx:xx:xx:xx:xx", run together in interface order.
    QString getMacID() const;
    // The platform serial number, or "" when the system does not let us read it.
    QString getSerialID(QString gameName) const;

    // Reads an identification file (at most a few KB) and cleans it as getSerialID does.
    static QString serialFromFile(const QString& path);
    // Text up to the first NUL, without double quotes, backslash-n sequences and newlines.
    static QString cleanIdentText(const QByteArray& raw);

    static const char* const serialPath;

signals:
    void notificationChanged();

public slots:
    void updateAndroidNotification();

private:
    QString m_notification;
};

#endif // NOTIFICATIONCLIENT_H
