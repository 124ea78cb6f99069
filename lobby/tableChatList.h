#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class QVLMobileLobby;

// The chat lines of every table, oldest first across all tables; a table's lines stay until its
// chat is cleared, the newest hundred or so of each table.
class tableChatList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { IdRole = Qt::UserRole + 1, TableNumber, TableChatLine };

    struct Entry {
        int table = 0;
        QString line;
    };

    tableChatList();

    void reset();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString addtoTableChatList(int table, unsigned long userid, QString name, QString text, unsigned int fontKey,
                               unsigned short icon, long time, bool plain);
    void clearTableChat(int table);
    QString formatTime(long time) const;
    int getTableChatLineCount() const { return rows.size(); }
    void getParentTableIndex(QVLMobileLobby* lobby) { lobbyWindow = lobby; }
    // Whether the member may use that chat command; "/whereis" by the lobby word's 0x80.
    bool hasValidRights(QString command) const;

    QModelIndex topLeft;
    QModelIndex bottomRight;
    QVLMobileLobby* lobbyWindow = nullptr;
    QList<Entry> rows;
};
