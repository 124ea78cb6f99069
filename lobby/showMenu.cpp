/*
 * Keeps one menu as a title plus a list of rows, and hands web addresses to the desktop's browser.
 * Text, address and state sit in three hashes keyed by row number; they are filled together and
 * emptied together, so the keys run from 0 without gaps. A menu line is split at its bars, the
 * first field becomes the title, and appendPairs turns the rest into rows.
 */
#include "showMenu.h"

#include "networkConnect.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

std::function<bool(const QUrl&)> showMenu::urlOpener;

showMenu::showMenu() : QAbstractListModel(nullptr)
{
    reset();
}

int showMenu::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : menuTexts.size();
}

int showMenu::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant showMenu::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    switch (role) {
    case IdRole:
        return row;
    case MenuTextRole:
        return menuTexts.value(row);
    case MenuActionRole:
        return menuActions.value(row);
    case MenuStatusRole:
        return menuActions.contains(row) && menuStates.value(row, false);
    default:
        return {};
    }
}

QHash<int, QByteArray> showMenu::roleNames() const
{
    return {{IdRole, "IdRole"},
            {MenuTextRole, "MenuTextRole"},
            {MenuActionRole, "MenuActionRole"},
            {MenuStatusRole, "MenuStatusRole"}};
}

void showMenu::reset()
{
    // An empty menu has no last row: the range would run from 0 to -1, which beginRemoveRows does
    // not accept.
    if (menuTexts.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, menuTexts.size() - 1);
    menuTexts.clear();
    menuActions.clear();
    menuStates.clear();
    endRemoveRows();
}

// The match is exact, case included. setMenuName stores its name without this step.
QString showMenu::shownTitle(const QString& title)
{
    if (title == QLatin1String("Lobby Links"))
        return QStringLiteral("Links");
    if (title == QLatin1String("Tournaments/Events"))
        return QStringLiteral("Tours");
    return title;
}

void showMenu::appendPairs(const QStringList& fields)
{
    // The title takes one field, so "T|a|b|c" has 4 fields and gives (4 - 1) / 2 = 1 pair, with
    // "c" left over. The count must equal the rounds of the loop below, because beginInsertRows
    // announces it in advance.
    const int pairs = (fields.size() - 1) / 2;
    if (fields.size() % 2 == 0)
        qDebug() << "showMenu: menu text without an address dropped:" << fields.last();
    if (pairs <= 0)
        return;
    const int first = menuTexts.size();
    beginInsertRows(QModelIndex(), first, first + pairs - 1);
    for (int i = 1; i + 1 < fields.size(); i += 2) {
        // The size before the insert is the next free row number, so a second line carries on
        // after the first.
        const int k = menuTexts.size();
        menuTexts.insert(k, fields.at(i));
        menuActions.insert(k, fields.at(i + 1));
        menuStates.insert(k, true);
    }
    endInsertRows();
}

void showMenu::setupMenu(const QString& line)
{
    if (line.isEmpty())
        return;
    const QStringList fields = line.split(QLatin1Char('|'));
    menuName = shownTitle(fields.first());
    appendPairs(fields);
}

void showMenu::setupFriendsMenu(const QString& line)
{
    // Splitting an empty line still yields one empty field, so without this return the rows and
    // the title would be wiped.
    if (line.isEmpty())
        return;
    const QStringList fields = line.split(QLatin1Char('|'));
    reset();
    menuName = shownTitle(fields.first());
    appendPairs(fields);
}

void showMenu::setMenuName(const QString& name)
{
    menuName = name;
}

QString showMenu::getMenuName() const
{
    return menuName;
}

void showMenu::getParentTableIndex(QVLMobileLobby* lobby)
{
    lobbyWindow = lobby;
}

void showMenu::getParentFriendsIndex(QVLMobileFriends* friends)
{
    friendsWindow = friends;
}

bool showMenu::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // The host test turns away addresses such as "http:page", which have the right scheme but name
    // no server.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString showMenu::sitePageUrl(QString path) const
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return networkConnect::siteBaseUrl() + path;
}

void showMenu::openWebPage(QString webPage)
{
    const QUrl url(webPage, QUrl::TolerantMode);
    // A refused address leaves here, before either signal is emitted.
    if (!isWebAddress(url)) {
        qDebug() << "showMenu: not a web address, not opened:" << webPage;
        return;
    }
    const bool opened = urlOpener ? urlOpener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        emit openFailed(url.toString());
    // Every row and column the menu has (the views read no more).
    if (!menuTexts.isEmpty())
        emit dataChanged(index(0, 0), index(menuTexts.size() - 1, columnCount() - 1));
}
