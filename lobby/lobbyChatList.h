#pragma once

#include <QAbstractListModel>
#include <QStringList>

class QVLFriendsFacade;
class QVLMobileLobby;

// The room chat: the last 100 HTML lines, oldest first.
class lobbyChatList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { IdRole = Qt::UserRole + 1, LobbyChatLine };
    static constexpr int kMaxLines = 100;
    static constexpr int kKeptAfterTrim = 90;

    lobbyChatList();

    void reset();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The new line; after a trim a space and every kept line, which replaces the page's text.
    QString addtoLobbyChatList(unsigned long userid, const char* name, QString text, unsigned int fontKey, short icon,
                               long time, bool plain);
    QString retrieveAllLobbyChatList() const;
    QString formatTime(long time) const;
    int getLobbyChatLineCount() const { return lines.size(); }
    void getParentTableIndex(QVLMobileLobby* lobby) { lobbyWindow = lobby; }
    void buildToolsMenu() {}
    // Whether the member may use that chat command (exact, case-sensitive text).
    bool hasValidRights(QString command) const;

    QModelIndex topLeft;
    QModelIndex bottomRight;
    QVLMobileLobby* lobbyWindow = nullptr;
    // The friends window, whose connection's word rules "/whereis"; null without one.
    QVLFriendsFacade* friendsWindow = nullptr;
    QStringList lines;
};
