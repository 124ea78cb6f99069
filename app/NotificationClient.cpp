/*
 * Holds a notification text for the pages and turns the machine's hardware addresses and serial
 * number into plain strings. Both identity getters gather raw bytes and pass them through
 * cleanIdentText for the trimming. Nothing is cached: addresses and serial are read anew at each
 * call.
 */
#include "NotificationClient.h"

#include <QFile>
#include <QNetworkInterface>

const char* const NotificationClient::serialPath = "/sys/class/dmi/id/product_serial";

NotificationClient::NotificationClient(QObject* parent) : QObject(parent)
{
    connect(this, &NotificationClient::notificationChanged, this, &NotificationClient::updateAndroidNotification);
}

void NotificationClient::setNotification(QString notification)
{
    m_notification = notification;
    emit notificationChanged();
}

void NotificationClient::updateAndroidNotification() {}

QString NotificationClient::cleanIdentText(const QByteArray& raw)
{
    const int nul = raw.indexOf('\0');
    QString text = QString::fromLatin1(nul < 0 ? raw : raw.left(nul));
    text.remove(QLatin1Char('"'));
    // Matches the two characters backslash and n; real line breaks go in the next step.
    text.remove(QLatin1String("\\n"));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString NotificationClient::getMacID() const
{
    QByteArray raw;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // A six-byte address prints as 17 characters, 12 hex digits and 5 colons, which the size
        // test below relies on.
        const QString address = iface.hardwareAddress().toLower();
        // Only Ethernet-style addresses; an all-zero one (loopback, tunnels) identifies nothing.
        if (address.size() != 17 || address == QLatin1String("00:00:00:00:00:00"))
            continue;
        raw += address.toLatin1();
        raw += '\n';
    }
    // Takes the separators out again: two accepted interfaces give 34 characters.
    return cleanIdentText(raw);
}

QString NotificationClient::getSerialID(QString /*gameName*/) const
{
    return serialFromFile(QLatin1String(serialPath));
}

QString NotificationClient::serialFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString(); // usually readable by root only
    return cleanIdentText(file.read(4096));
}
