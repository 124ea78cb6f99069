#include "LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace LocalFiles
{

bool writeAtomic(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool read(const QString& path, QByteArray* data, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return false;
    *data = file.readAll();
    return true;
}

} // namespace LocalFiles
