#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class QObject;

// Calls a function of the main QML page by name, synchronously, with the arguments as QVariant
// values in the order of the function's own parameters; the result is ignored. A missing root,
// a missing function or a wrong argument count makes the call do nothing (false).
bool callPageFunction(QObject* root, const char* name, const QVariantList& args);
// The same on the root object that the image provider keeps.
bool callPageFunction(const char* name, const QVariantList& args);

// The table-options dialog: the seat names and the seats' option words in seat order (the two
// lists are paired by index; a missing word counts as 0), the user's nick and the table.
void showTableOptionsOnPage(QObject* root, int table, const QString& nick, const QStringList& names,
                            const QList<int>& options);
