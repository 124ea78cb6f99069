/*
 * Numbers the menu actions from 0 to 103 without gaps, so that an id can double as an array index.
 * The class pairs the numbers with an array whose entries equal their own indexes, handed out
 * read-only, and with a lookup from an id to its name.
 */
#pragma once

#include <QObject>

#include <array>

// The menu action ids that the pages (Globals.js) and the table index share. The numbers are
// fixed: a page and the table index agree on an action only through its number.
class MenuOptions : public QObject
{
    Q_OBJECT
public:
    // The values are written out, so moving a line changes no number, whereas renumbering one
    // would make a page ask for a different action. A new action can go after 103 without
    // disturbing the others.
    enum ActionId {
        // 0 is a real action, so it cannot serve as a mark for "no action".
        ID_EDIT_COPY = 0,
        ID_TOGGLEFRIENDS = 1,
        ID_BLOCKUSER = 2,
        ID_IGNOREUSER = 3,
        ID_WHEREIS = 4,
        ID_RESULTS = 5,
        ID_ASK_RATINGS = 6,
        ID_SETMYICON = 7,
        ID_MSG = 8,
        ID_ROOMMSG = 9,
        ID_PLAYERMSG = 10,
        ID_CHATTERMSG = 11,
        ID_GREET = 12,
        ID_UNGREET = 13,
        ID_TIMESTAMP = 14,
        ID_SAY = 15,
        ID_CLEARCHAT = 16,
        ID_SILENCE = 17,
        ID_UNSILENCE = 18,
        ID_MESSAGES = 19,
        ID_GAG5 = 20,
        ID_GAG60 = 21,
        ID_GAGDAY = 22,
        ID_GAGDAY3 = 23,
        ID_GAGDAY7 = 24,
        ID_GAGDAY30 = 25,
        ID_GAGFOREVER = 26,
        ID_UNGAG = 27,
        // From here to ID_QVFUNGAG the ids repeat the order of ID_GAG5 to ID_UNGAG, 8 higher:
        // ID_GAG60 is 21 and ID_QVFGAG60 is 29.
        ID_QVFGAG5 = 28,
        ID_QVFGAG60 = 29,
        ID_QVFGAGDAY = 30,
        ID_QVFGAGDAY3 = 31,
        ID_QVFGAGDAY7 = 32,
        ID_QVFGAGDAY30 = 33,
        ID_QVFGAGFOREVER = 34,
        ID_QVFUNGAG = 35,
        ID_SOFTBOOT = 36,
        // From here to ID_UNBOOT the same order returns, 17 above the gag ids: ID_GAGDAY is 22 and
        // ID_BOOTDAY is 39.
        ID_BOOT5 = 37,
        ID_BOOT60 = 38,
        ID_BOOTDAY = 39,
        ID_BOOTDAY3 = 40,
        ID_BOOTDAY7 = 41,
        ID_BOOTDAY30 = 42,
        ID_BOOTFOREVER = 43,
        ID_UNBOOT = 44,
        ID_BAN_NICK = 45,
        ID_GETIP = 46,
        ID_GETPING = 47,
        ID_SETWINNER_WINNER = 48,
        ID_SETWINNER_TOC = 49,
        ID_SETWINNER_BLUE_TOC = 50,
        ID_SETWINNER_1ST = 51,
        ID_SETWINNER_VELMORLIGHTS = 52,
        ID_SETWINNER_QVL_TOC = 53,
        ID_SETWINNER_TRIVIA = 54,
        ID_PROMOTE_UPDATE = 55,
        ID_PROMOTE_PLAYER = 56,
        ID_PROMOTE_PREMIUM = 57,
        ID_PROMOTE_TRIVIA = 58,
        ID_PROMOTE_GREETER = 59,
        ID_PROMOTE_SYSOP = 60,
        ID_PROMOTE_TRAINEE = 61,
        ID_PROMOTE_HOST = 62,
        ID_PROMOTE_DIRECTOR = 63,
        ID_PROMOTE_TOURDIR = 64,
        ID_PROMOTE_ADMIN = 65,
        ID_PROMOTE_HEADADMIN = 66,
        ID_PROMOTE_LIASION = 67,
        ID_PROMOTE_JRLEAD = 68,
        ID_PROMOTE_LEAD = 69,
        ID_PROMOTE_SRLEAD = 70,
        ID_PROMOTE_HELPER = 71,
        ID_PROMOTE_HELPER2 = 72,
        ID_PROMOTE_ENGINEER = 73,
        ID_PROMOTE_ENGINEER2 = 74,
        ID_SETICON = 75,
        ID_SETEVENTFLAG = 76,
        ID_SETEVENTICON = 77,
        ID_GETEVENTICONCOUNT = 78,
        ID_RESTOREEVENTICON = 79,
        ID_RESTOREALLICONS = 80,
        ID_RESTOREBEFORE = 81,
        ID_RESTORESINCE = 82,
        ID_RESTOREFLAGS = 83,
        ID_SETLEVEL = 84,
        ID_GETLEVEL = 85,
        ID_SETMAXFRIENDS = 86,
        ID_GETMAXFRIENDS = 87,
        ID_SETMODERATE = 88,
        ID_REINITIALIZE = 89,
        ID_EXIT = 90,
        ID_ENTER = 91,
        ID_PLATFORMTEST = 92,
        ID_FILE_SORT_BY_RATINGS = 93,
        ID_FILE_SORT_BY_RANKING = 94,
        ID_FILE_GROUP_BY_PLAYING = 95,
        ID_FILE_ANNOUNCERESULTS = 96,
        ID_FILE_SAVECHAT = 97,
        ID_STARTFRIENDS = 98,
        ID_GAME_SOUNDS = 99,
        ID_TABLE_SOUNDS = 100,
        ID_TABLE_GAG = 101,
        ID_FRIENDS_BROADCAST = 102,
        ID_SITE_BROADCAST = 103,
    };
    // One more than the last id and kept by hand: it sizes actionIds, so an id added without
    // raising it would have no entry in ids().
    static constexpr int kActionCount = 104;

    MenuOptions();

    // The id of entry i, which is i.
    const std::array<int, kActionCount>& ids() const { return actionIds; }
    // The name of an id as the pages spell it; null outside 0 to 103.
    static const char* actionName(int id);

private:
    // A std::array of int has no defined values until it is filled, so the constructor must write
    // the entries before ids() is read.
    std::array<int, kActionCount> actionIds;
};
