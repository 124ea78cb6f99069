#ifndef PYTHONFORM_H
#define PYTHONFORM_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// An outside reference for form bodies: Python's urllib.parse.parse_qsl run by the system
// interpreter (/usr/bin/python3). `ok` is false when the interpreter is missing or fails.
QList<QPair<QString, QString>> pythonParseQsl(const QByteArray& body, bool* ok);

#endif // PYTHONFORM_H
