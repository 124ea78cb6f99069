/*
 * Saves and loads a whole file in one call, with failure shown only by a false result.
 */
#include "LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace LocalFiles
{

bool writeAtomic(const QString& path, const QByteArray& data)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Permissions are narrowed before any byte is written, so the data never sits in a wider file.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool read(const QString& path, QByteArray* data, qint64 maxBytes)
{
    QFile file(path);
    // The size is checked before reading, so a refused file leaves data as it was.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return false;
    *data = file.readAll();
    return true;
}

} // namespace LocalFiles
