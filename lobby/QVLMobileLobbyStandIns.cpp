// Stand-ins for the lobby session's table chat, until the session lands.
#include "QVLMobileLobby.h"

#include "QVLTableIndex.h"

// Both chat entries end in the same call on the table index; while tableIndex is null the line is
// dropped without notice.
void QVLMobileLobby::addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int key,
                                    unsigned short icon, long date, bool flag)
{
    if (tableIndex)
        tableIndex->addtoTableChatList(table, userId, name, text, key, icon, date, flag);
}

void QVLMobileLobby::Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text, uint32_t key,
                                            uint16_t icon, long date)
{
    // The nick is read as Latin-1, the text in the local 8-bit encoding, and the last argument is
    // fixed to false.
    if (tableIndex)
        tableIndex->addtoTableChatList(table, id, QString::fromLatin1(nick), QString::fromLocal8Bit(text), key, icon,
                                       date, false);
}
