#pragma once
// Small file helpers of the local site's data folder.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace LocalFiles
{
// Writes through a temporary file that replaces the old one only when complete; the file is the
// user's only (0600), and so is a folder made for it (0700).
bool writeAtomic(const QString& path, const QByteArray& data);
// At most maxBytes; false when the file cannot be read or is larger.
bool read(const QString& path, QByteArray* data, qint64 maxBytes = 16 * 1024 * 1024);
} // namespace LocalFiles
