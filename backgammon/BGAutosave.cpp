/*
 * Turns a match record log into one flat byte image and back, and keeps that image in a file. The
 * image is a header with two names and four little-endian counters, followed by the record blocks
 * up to the current one. write() saves what bytes() builds; read() passes the file's content to
 * load(), which runs check() before it touches the log, so a refused image leaves the log as it
 * was.
 */
#include "BGAutosave.h"

#include "BGMatchRecords.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace
{

// Two names of 25 bytes fill 0 to 49, then four 4-byte counters follow from 50; the last ends at
// 66, so HeaderSize must be at least that.
enum : int { NameSize = 25, GameAt = 50, RecordAt = 54, TurnAt = 58, BlockAt = 62 };
// A game takes at least one record, so neither count can exceed the log's records.
const int kMaxCount = BGMatchRecords::MaxBlocks * BGMatchRecords::BlockRecords;

// Does no bounds check: the caller must know that offset + 4 lies within the image.
qint32 at(const QByteArray& image, int offset)
{
    return qFromLittleEndian<qint32>(image.constData() + offset);
}

} // namespace

QByteArray BGAutosave::bytes(const BGMatchRecords& log)
{
    char head[HeaderSize] = {};
    std::memcpy(head, log.logOwnName, NameSize);
    std::memcpy(head + NameSize, log.logOppName, NameSize);
    // The 25th byte of a name is always its terminator.
    head[NameSize - 1] = '\0';
    head[2 * NameSize - 1] = '\0';
    qToLittleEndian<qint32>(log.logGameNumber, head + GameAt);
    qToLittleEndian<qint32>(log.logRecordIndex, head + RecordAt);
    qToLittleEndian<qint32>(log.logTurnCounter, head + TurnAt);
    qToLittleEndian<qint32>(log.logBlockIndex, head + BlockAt);
    QByteArray out(head, HeaderSize);
    for (int b = 0; b <= log.logBlockIndex && b < BGMatchRecords::MaxBlocks; ++b) {
        QByteArray block = log.blockBytes(b, BGMatchRecords::BlockRecords);
        // A block without data is written as zeros, because load() finds block b by its position
        // and a gap would shift the later ones.
        if (block.isEmpty())
            block = QByteArray(BGMatchRecords::BlockBytes, '\0');
        out += block;
    }
    return out;
}

// The size is tested before any field is read, and the block index before it is used to work out
// the size needed. Extra bytes at the end are accepted.
bool BGAutosave::check(const QByteArray& image, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (image.size() < HeaderSize)
        return refuse(QStringLiteral("shorter than its header"));
    if (!std::memchr(image.constData(), 0, NameSize) || !std::memchr(image.constData() + NameSize, 0, NameSize))
        return refuse(QStringLiteral("a name without its terminator"));
    const qint32 blockIndex = at(image, BlockAt);
    if (blockIndex < 0 || blockIndex >= BGMatchRecords::MaxBlocks)
        return refuse(QStringLiteral("block index %1").arg(blockIndex));
    // The index counts from 0, so block index 2 needs the header and three blocks.
    const qint64 needed = HeaderSize + qint64(BGMatchRecords::BlockBytes) * (blockIndex + 1);
    if (image.size() < needed)
        return refuse(QStringLiteral("%1 bytes where its blocks need %2").arg(image.size()).arg(needed));
    const qint32 record = at(image, RecordAt);
    if (record < -1 || record >= BGMatchRecords::BlockRecords)
        return refuse(QStringLiteral("record index %1").arg(record));
    const qint32 game = at(image, GameAt);
    if (game < -1 || game >= kMaxCount)
        return refuse(QStringLiteral("game number %1").arg(game));
    const qint32 turn = at(image, TurnAt);
    if (turn < 0 || turn > kMaxCount)
        return refuse(QStringLiteral("turn counter %1").arg(turn));
    return true;
}

bool BGAutosave::load(const QByteArray& image, BGMatchRecords& log, QString* why)
{
    if (!check(image, why))
        return false;
    std::memcpy(log.logOwnName, image.constData(), NameSize);
    std::memcpy(log.logOppName, image.constData() + NameSize, NameSize);
    log.logGameNumber = at(image, GameAt);
    log.logRecordIndex = at(image, RecordAt);
    log.logTurnCounter = at(image, TurnAt);
    log.logBlockIndex = at(image, BlockAt);
    for (int b = 0; b <= log.logBlockIndex; ++b) {
        // Blocks the log already has are reused and overwritten; those beyond the loaded index are
        // left alone.
        if (!log.logBlocks[b])
            log.logBlocks[b] = new _bgstore[BGMatchRecords::BlockRecords];
        const char* in = image.constData() + HeaderSize + qint64(b) * BGMatchRecords::BlockBytes;
        for (int i = 0; i < BGMatchRecords::BlockRecords; ++i)
            log.logBlocks[b][i].fromBytes(in + i * _bgstore::Size, _bgstore::Size);
    }
    // Comes last, once counters and blocks are in place.
    log.resumeAppending();
    return true;
}

bool BGAutosave::write(const QString& path, const BGMatchRecords& log)
{
    const QByteArray image = bytes(log);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(image) != image.size()) {
        // After cancelWriting(), commit() discards the temporary file, so an earlier autosave at
        // this path survives a short write.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool BGAutosave::read(const QString& path, BGMatchRecords& log, QString* why)
{
    QFile file(path);
    // Returns without setting why or logging, so a file that can't be opened differs from one that
    // is refused.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The largest image check() can require, which bounds the memory used for an oversized file.
    const qint64 cap = HeaderSize + qint64(BGMatchRecords::BlockBytes) * BGMatchRecords::MaxBlocks;
    const QByteArray image = file.read(cap);
    QString reason;
    if (!load(image, log, &reason)) {
        qWarning().noquote() << "autosave" << path << "refused:" << reason;
        if (why)
            *why = reason;
        return false;
    }
    return true;
}
