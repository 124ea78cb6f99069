#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <functional>

class QUrl;
class QVLMobileLobby;
class QVLMobileFriends;

// A menu of web links (or of friends) as a list model for the pages. The lobby server sends its
// link menus as lines "title|text|address|text|address...".
class showMenu : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IdRole = Qt::UserRole + 1, MenuTextRole, MenuActionRole, MenuStatusRole };

    showMenu();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Removes every entry; the title stays.
    void reset();
    // Appends the entries of a menu line and takes its title.
    void setupMenu(const QString& line);
    // Replaces the entries by those of a menu line and takes its title.
    void setupFriendsMenu(const QString& line);
    void setMenuName(const QString& name);
    QString getMenuName() const;

    void getParentTableIndex(QVLMobileLobby* lobby);
    void getParentFriendsIndex(QVLMobileFriends* friends);

    // Only web addresses are opened: a menu line comes from the server, and an address of any
    // other scheme could start a local program or open a local file.
    static bool isWebAddress(const QUrl& url);

    // Opens an address in the desktop's browser; false when none could be started. Tests put
    // another opener here; empty means QDesktopServices::openUrl.
    static std::function<bool(const QUrl&)> urlOpener;

signals:
    // No browser could be started for address: the lobby window says so in a box.
    void openFailed(const QString& address);

public slots:
    void openWebPage(QString webPage);
    // The address of a page of the site's web server ("sitepolicies/site.php"), for the help menus.
    QString sitePageUrl(QString path) const;

private:
    static QString shownTitle(const QString& title);
    // Adds the text/address pairs of fields[1...]; a last text without an address is dropped.
    void appendPairs(const QStringList& fields);

    QVLMobileLobby* lobbyWindow = nullptr;
    QVLMobileFriends* friendsWindow = nullptr;
    QHash<int, QString> menuTexts;
    QHash<int, QString> menuActions;
    QHash<int, bool> menuStates;
    QString menuName;
};
