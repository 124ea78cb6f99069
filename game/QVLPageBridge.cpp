/*
 * Calls functions of a QML page by name through Qt's meta-object system: both callPageFunction
 * overloads end in one invokeMethod call, and showTableOptionsOnPage packs its data into lists for
 * it.
 */
#include "QVLPageBridge.h"

#include "QVLImageProvider.h"

#include <QDebug>
#include <QMetaObject>

bool callPageFunction(QObject* root, const char* name, const QVariantList& args)
{
    if (!root || args.size() > 10)
        return false;
    QGenericArgument a[10];
    // Q_ARG keeps only a pointer to the list's element; the slots left empty end the argument list
    // for invokeMethod.
    for (int i = 0; i < args.size(); ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    const bool ok = QMetaObject::invokeMethod(root, name, Qt::AutoConnection, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                              a[7], a[8], a[9]);
    if (!ok)
        qDebug() << "page function" << name << "with" << args.size() << "arguments not called";
    return ok;
}

bool callPageFunction(const char* name, const QVariantList& args)
{
    return callPageFunction(qvlImageProvider ? qvlImageProvider->root() : nullptr, name, args);
}

void showTableOptionsOnPage(QObject* root, int table, const QString& nick, const QStringList& names,
                            const QList<int>& options)
{
    QVariantList pList, oList;
    for (int i = 0; i < names.size(); ++i) {
        pList << names.at(i);
        // value(i) gives 0 past the end: two names with options {5} send 5 and 0.
        oList << options.value(i);
    }
    callPageFunction(root, "showTableOptions",
                     {QStringLiteral("Table Options"), table, nick, QVariant(pList), QVariant(oList)});
}
