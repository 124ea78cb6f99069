#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

class QVLOptionsButton;

// Point sizes for the chat size index 0 to 6.
extern const QList<int> global_FontSizes;
// Face indexes 0 to 8 and 9 to 16: together one list of 17 faces.
extern const QStringList global_FontNames;
extern const QStringList global_FontNames2;
// Style indexes 0 to 3: regular, italic, bold, bold italic.
extern const QStringList global_FontStyles;
// The chat font size last chosen, in twentieths of a point; 0 until the first chat options.
extern int global_FontSize;
// The option buttons of every window, by group, in set-up order.
extern QHash<quint16, QList<QVLOptionsButton*>> buttonList;

// The index rules every reader of the tables follows.
int chatFontPointSize(int sizeIndex);  // 0-6 from the table, anything else 9
QString chatFontName(int faceIndex);   // 0-16 from the two tables, anything else "Arial"
QString chatFontStyle(int styleIndex); // 0-3 from the table, anything else "Regular"
