// The match files of the game object: the autosave, the text exports, the table-chat commands
// that make them by hand, the board export and the score reports.
#include "QVLGame.h"

#include "BGAutosave.h"
#include "BGBoardExport.h"
#include "BGMatExport.h"
#include "BGMatchFileNames.h"
#include "BGScoreReport.h"
#include "BGTableLink.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <cstring>

namespace
{

// A null nickname gives a null QString, so callers can pass a player slot that has no name yet.
QString nickText(const char* nick)
{
    return nick ? QString::fromLatin1(nick) : QString();
}

QByteArray nickBytes(const char* nick)
{
    return nick ? QByteArray(nick) : QByteArray();
}

// The whole field is cleared before the copy, and at most size - 1 bytes are taken, so the text
// stays zero-terminated: a 300-byte text in a 256-byte field keeps its first 255 bytes. The size
// must be at least 1, because size - 1 wraps round at 0.
void copyText(char* field, size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), qMin(size - 1, size_t(text.size())));
}

} // namespace

// Builds the base name from which the autosave and the exports derive their own file names. An
// empty result means that no folder is set, and the callers stop on it.
QString QVLGame::GetFilePath(int which)
{
    const QString folder = which == 1 ? matchFolderSlash : matchFolder;
    // Without the folder of the options step a name would land in the working directory.
    if (folder.isEmpty())
        return QString();
    // The lobby name is asked for only while there is no table link. An empty answer keeps the
    // name stored earlier, so files already named with it can still be found.
    if (!tableLink) {
        const QString name = getLobbyName();
        if (!name.isEmpty())
            lobbyName = name;
    }
    // A watcher has a negative ownSeat, so the name of player 0 stands in for the own nickname.
    const QString first = nickText(ownSeat >= 0 ? ownNick : playerNames[0]);
    return BGMatchFileNames::baseName(folder, first, nickText(playerNames[1]), lobbyName);
}

void QVLGame::ML_WriteFile()
{
    note("ML_WriteFile", 0, 0);
    const QString base = GetFilePath(1);
    if (base.isEmpty())
        return;
    if (!BGAutosave::write(BGMatchFileNames::autosave(base), matchLog))
        qWarning().noquote() << "autosave not written:" << BGMatchFileNames::autosave(base);
}

// Returns true only when an autosave has been loaded into matchLog. With no folder, no file or a
// refused image it returns false and leaves both the log and the file as they were.
bool QVLGame::ML_ReadFile()
{
    const QString base = GetFilePath(1);
    if (base.isEmpty())
        return false;
    const QString path = BGMatchFileNames::autosave(base);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The read stops at the header plus the largest number of blocks, so an oversized file cannot
    // fill the memory.
    const QByteArray image =
        file.read(BGAutosave::HeaderSize + qint64(BGMatchRecords::BlockBytes) * BGMatchRecords::MaxBlocks);
    file.close();
    QString why;
    // The image is checked before ML_NewMatch, so a damaged file does not cost the log that is in
    // memory.
    if (!BGAutosave::check(image, &why)) {
        qWarning().noquote() << "autosave" << path << "refused:" << why;
        return false;
    }
    ML_NewMatch(getrealmatchlength());
    BGAutosave::load(image, matchLog, nullptr);
    // The autosave is used up by loading it; left in place, the same file would be restored again
    // at the next read.
    QFile::remove(path);
    return true;
}

// A missing file is no error here, as the result of the removal is ignored.
void QVLGame::DeleteMLXFile()
{
    const QString base = GetFilePath(1);
    if (!base.isEmpty())
        QFile::remove(BGMatchFileNames::autosave(base));
}

void QVLGame::DeleteMATFile()
{
    const QString base = GetFilePath(1);
    if (!base.isEmpty())
        QFile::remove(BGMatchFileNames::legacyExport(base));
}

// Renders the log into one or more texts and writes each to a file of its own, numbered by its
// index. The export under the legacy name is deleted first. A file that cannot be opened or fully
// written ends the run, and the files before it stay.
void QVLGame::ML_SaveMatFile(int mode)
{
    // Both callers pass 1: the numbered names.
    note("ML_SaveMatFile", mode, 0);
    const QString base = GetFilePath(1);
    if (base.isEmpty())
        return;
    DeleteMATFile();
    const QString first = nickText(ownSeat >= 0 ? ownNick : playerNames[0]);
    const QList<QByteArray> texts = BGMatExport::render(matchLog, first, nickText(playerNames[1]));
    // The time is taken once before the loop, so the files of one save share a stamp and differ
    // only in their index.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(currentTime());
    for (int i = 0; i < texts.size(); ++i) {
        const QString name = BGMatchFileNames::exportName(base, stamp, i);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        AddChatLine(BGServer, QStringLiteral("MatchLog saved to %1").arg(name));
        if (file.write(texts[i]) != texts[i].size()) {
            qWarning().noquote() << "match export incomplete:" << name;
            return;
        }
    }
}

// Turns a binary match file into text exports. The file's content replaces matchLog on the way, so
// the log held before is gone after a successful conversion.
void QVLGame::ML_CONVERTBINARY(int mode)
{
    Q_UNUSED(mode);
    const QString folder = matchFolderSlash;
    const QString name = QString::fromLatin1(createName);
    const QString input = BGMatchFileNames::conversionInput(folder, name);
    // The name was typed into the chat, so the path is opened only if it passes the folder test.
    // The output names go through the same test below.
    if (folder.isEmpty() || !BGMatchFileNames::insideFolder(folder, input))
        return;
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray image =
        file.read(BGAutosave::HeaderSize + qint64(BGMatchRecords::BlockBytes) * BGMatchRecords::MaxBlocks);
    file.close();
    QString why;
    if (!BGAutosave::check(image, &why)) {
        qWarning().noquote() << "conversion input" << input << "refused:" << why;
        return;
    }
    ML_NewMatch(getrealmatchlength());
    BGAutosave::load(image, matchLog, nullptr);
    DeleteMATFile();
    // The player names come from the loaded log and not from the table, since the file may belong
    // to other players.
    const QList<QByteArray> texts = BGMatExport::render(matchLog, QString::fromLatin1(matchLog.logOwnName),
                                                        QString::fromLatin1(matchLog.logOppName));
    for (int i = 0; i < texts.size(); ++i) {
        const QString output = BGMatchFileNames::conversionOutput(folder, name, i);
        if (!BGMatchFileNames::insideFolder(folder, output))
            return;
        QFile out(output);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        AddChatLine(BGServer, QStringLiteral("MatchLog saved to %1").arg(output));
        if (out.write(texts[i]) != texts[i].size())
            return;
    }
}

bool QVLGame::NewChat(char*)
{
    // Without the sender the line cannot be the own user's: no command runs.
    return true;
}

// Returns false only after /getboard has run; a line with /create still returns true, as ordinary
// chat does.
bool QVLGame::NewChatFrom(int userId, char* text)
{
    if (!chatCommandsOn || !text)
        return true;
    const QByteArray line(text);
    if (line.contains("\\vltkh478") && protectedRoom)
        return true;
    // Any player's line reaches every game at the table; only the own user's lines are commands.
    if (userId != ownUserId || ownUserId == 0)
        return true;
    if (getBoardCommandOn && line.contains("/getboard")) {
        SaveGNUBG(true);
        return false;
    }
    const int at = line.indexOf("/create");
    if (at >= 0) {
        // Skipping 8 characters passes over "/create" and the one separator after it, so "/create
        // game1" stores "game1". With nothing behind the command, mid gives an empty text and the
        // name is cleared.
        copyText(createName, sizeof createName, line.mid(at + 8).left(255));
        ML_CONVERTBINARY(1);
    }
    return true;
}

// Only a successful answer to the protected-rooms query changes the flag: one row or more sets it,
// no row clears it. Answers to other queries are ignored.
void QVLGame::OnDatabaseCalled(char* query, int status, int count, char** results)
{
    Q_UNUSED(results);
    if (status == 0 && query && std::strstr(query, "Select protected_rooms.index from protected_rooms where userid"))
        protectedRoom = count > 0;
}

int QVLGame::OnSetFileTransferPath()
{
    // The interface returns a number here; the folder itself is GetMyDocumentsPath's.
    return 0;
}

// A text without the separator gives an empty list, not a list of one. One empty part at the end
// is dropped: "a,b," gives "a" and "b", while "a,," keeps "a" and one empty part.
QByteArrayList QVLGame::ParseToArray(const QByteArray& text, char separator)
{
    QByteArrayList out;
    if (!text.contains(separator))
        return out;
    out = text.split(separator);
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}

QString QVLGame::GetMyDocumentsPath(bool addSeparator)
{
    return QString::fromLocal8Bit(GetQVLDocumentsFolder()) + (addSeparator ? QStringLiteral("/") : QString());
}

// Refreshes the position texts held in the members boardLineText and gnubgEvalText. When it is not
// the own turn they keep their earlier content.
void QVLGame::SaveGNUBG(bool ownTurnNow)
{
    if (!ownTurnNow)
        return;
    const QByteArray name0 = nickBytes(playerNames[0]);
    const QByteArray name1 = nickBytes(playerNames[1]);
    copyText(boardLineText, sizeof boardLineText, BGBoardExport::boardLine(*this, name0, name1));
    copyText(gnubgEvalText, sizeof gnubgEvalText, BGBoardExport::evaluationLine(*this, name0, name1));
    char ids[GnubgIdSize] = {};
    CreateGNUBGID(ids, BGBoardExport::mayDouble(*this), BGBoardExport::matchPoint(*this),
                  BGBoardExport::doubled(*this));
    copyText(gnubgEvalText, sizeof gnubgEvalText, QByteArray(ids));
}

void QVLGame::ReportCurrentScore()
{
    note("ReportCurrentScore", 0, 0);
    // A watcher has no result of his own to report.
    if (ownSeat < 0)
        return;
    const BGScoreReport::Side own{nickBytes(playerNames[0]), getrealscore(0), calcpips(1)};
    const BGScoreReport::Side other{nickBytes(playerNames[1]), getrealscore(1), calcpips(0)};
    QByteArray text = BGScoreReport::currentScore(own, other, getrealmatchlength(), cubeExponent, cubeOwner);
    if (tableLink)
        tableLink->ReportScore(text);
    else
        ReportScore(text.data());
}

void QVLGame::ReportFinalResults(int how)
{
    note("ReportFinalResults", how, 0);
    if (ownSeat < 0)
        return;
    const BGScoreReport::Side own{nickBytes(playerNames[0]), getrealscore(0), calcpips(1)};
    const BGScoreReport::Side other{nickBytes(playerNames[1]), getrealscore(1), calcpips(0)};
    // Only the low 16 bits of how reach the report, so 0x10002 counts as 2.
    QByteArray text = BGScoreReport::finalResult(own, other, getrealmatchlength(), how & 0xFFFF, matchClockOn,
                                                 ownPhase >= PhaseBeforeRoll);
    // An empty text means that there is nothing to report for this ending, so neither way of
    // sending is used.
    if (text.isEmpty())
        return;
    if (tableLink)
        tableLink->ReportResult(text);
    else
        ReportResult(text.data());
}
