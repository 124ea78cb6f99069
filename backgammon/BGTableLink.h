#pragma once

#include "BGHostServices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the game object sends to the table and asks of its host beyond the rules' services. The
// game object goes through its host (VelmorGame) unless a link is set; a test table sets one per
// game to carry messages between several games, drive their timers by hand and script their
// random numbers and answers.
class BGTableLink : public BGHostServices
{
public:
    // len 0 with data: the text with its terminating zero; no data: an empty buffer.
    virtual void SendGameMsg(int code, int value, const char* data, int len) = 0;
    virtual void SendGameMsg2(int toUser, int code, int value, const char* data, int len) = 0;
    // A table-chat line on this client only.
    virtual void AddChat(const QString& name, const QString& text) = 0;
    // A trace the test table records beside a real step (the match files, the score reports,
    // the stored-match calls); never a step's only effect.
    virtual void note(const char* what, int a, int b) = 0;
    // A stored-match service of the lobby server (save, restore, cancel, start) with its key and,
    // for a save, the block.
    virtual void MatchService(const char* what, int count, const int* key, const QByteArray& block)
    {
        Q_UNUSED(key);
        note(what, count, block.size());
    }
    // The stored matches of the user that the lobby server knows; the answer comes as OnMatchQuery.
    virtual void MatchQuery(int userId) { note("MatchQuery", userId, 0); }
    // Leaves the table (the host's ExitGame).
    virtual void ExitGame() { note("ExitGame", 0, 0); }
    // The end of a match for the lobby server: "MatchFinished" (with the match length as word)
    // or "MatchComplete", the player ids and, beside each, its place.
    virtual void MatchResult(const char* what, int count, const int* ids, const short* places, short word)
    {
        Q_UNUSED(ids);
        Q_UNUSED(places);
        note(what, count, word);
    }
    // The lobby's type as the lobby connection reports it (bit 0x100: a rated lobby).
    virtual unsigned int LobbyType() { return 0; }
    // The score line and the final result for the lobby server.
    virtual void ReportScore(const QByteArray& text) { note(text.constData(), 0, 0); }
    virtual void ReportResult(const QByteArray& text) { note(text.constData(), 1, 0); }
    // A web GET as VelmorGame::GetURL does it: the body into buffer (at most len bytes, ended by a
    // zero byte), the text's length returned; 0 when nothing came.
    virtual int GetURL(const QString& url, char* buffer, int len)
    {
        Q_UNUSED(url);
        if (buffer && len > 0)
            buffer[0] = '\0';
        return 0;
    }
    // A modal box with the buttons given, in order: the index chosen, -1 when closed without one.
    virtual int ChoiceBox(const QString& text, const QStringList& buttons, int defaultIndex)
    {
        Q_UNUSED(text);
        Q_UNUSED(buttons);
        Q_UNUSED(defaultIndex);
        return -1;
    }
};
