#pragma once
// Test data and outside checks shared by the file-transfer tests.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Incompressible bytes.
inline QByteArray QVL_RandomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

// Four letters at random: about two bits per byte, so zlib gets it to roughly a quarter.
inline QByteArray QVL_QuarterBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = "ACGT"[gen.bounded(4)];
    return b;
}

// Writes data to path, with a modification time when one is given (seconds since 1970).
inline void QVL_WriteFile(const QString& path, const QByteArray& data, qint64 mtime = -1)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), qint64(data.size()));
    f.flush();
    if (mtime >= 0)
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime));
}

inline QByteArray QVL_ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each piece inflates with Python's zlib, and together they give the original. Skipped when the system's
// Python is not installed.
inline void QVL_CheckPiecesWithPython(const QList<QByteArray>& pieces, const QByteArray& original)
{
    const char* python = "/usr/bin/python3";
    if (!QFile::exists(python))
        return;
    QTemporaryDir dir;
    for (int i = 0; i < pieces.size(); ++i)
        QVL_WriteFile(dir.filePath(QStringLiteral("piece%1").arg(i)), pieces[i]);
    QVL_WriteFile(dir.filePath("original"), original);
    QProcess py;
    py.start(python, {"-c",
                      "import sys, zlib\n"
                      "d = sys.argv[1]\n"
                      "out = b''.join(zlib.decompress(open('%s/piece%d' % (d, i), 'rb').read())\n"
                      "              for i in range(int(sys.argv[2])))\n"
                      "sys.exit(0 if out == open(d + '/original', 'rb').read() else 3)\n",
                      dir.path(), QString::number(pieces.size())});
    QVERIFY(py.waitForFinished(30000));
    QCOMPARE(py.exitStatus(), QProcess::NormalExit);
    QCOMPARE(py.exitCode(), 0);
}
