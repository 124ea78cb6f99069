/*
 * Holds the font choices of the chat as fixed tables and turns an index into a point size, face or
 * style. An index outside the tables gives a default, so callers need no range check.
 */
#include "ChatFontTables.h"

const QList<int> global_FontSizes = {8, 9, 10, 11, 12, 14, 18};
const QStringList global_FontNames = {"Arial",         "Book Antigua",      "Bookman Old Style",
                                      "Comic Sans MS", "Georgia",           "Microsoft Sans Serif",
                                      "Palatino",      "Palatino Linotype", "Tempus Sans ITC"};
const QStringList global_FontNames2 = {"Times New Roman",    "Verdana",        "Jokerman",     "Lucida Calligraphy",
                                       "Lucida Handwriting", "Script MT Bold", "Trebuchet MS", "Courier New"};
const QStringList global_FontStyles = {"Regular", "Italic", "Bold", "Bold Italic"};
int global_FontSize = 0;
QHash<quint16, QList<QVLOptionsButton*>> buttonList;

int chatFontPointSize(int sizeIndex)
{
    if (sizeIndex >= 0 && sizeIndex < global_FontSizes.size())
        return global_FontSizes.at(sizeIndex);
    return 9;
}

QString chatFontName(int faceIndex)
{
    if (faceIndex >= 0 && faceIndex < global_FontNames.size())
        return global_FontNames.at(faceIndex);
    // The second table carries on where the first ends: 9 becomes entry 0, "Times New Roman", and
    // 16 entry 7, "Courier New". A negative index stays negative and falls through to "Arial".
    const int second = faceIndex - global_FontNames.size();
    if (second >= 0 && second < global_FontNames2.size())
        return global_FontNames2.at(second);
    return QStringLiteral("Arial");
}

QString chatFontStyle(int styleIndex)
{
    return global_FontStyles.value(styleIndex, QStringLiteral("Regular"));
}
