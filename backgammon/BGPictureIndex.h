#pragma once

#include <QPixmap>

// A picture array entry, or an empty picture (which draws nothing) for an index outside the
// array: colour and board options come from the settings store and dice and cube values from
// the game state, and neither may ever index past the pictures.
template <int N> QPixmap bgPicture(const QPixmap (&pictures)[N], int index)
{
    return index >= 0 && index < N ? pictures[index] : QPixmap();
}

template <int N, int M> QPixmap bgPicture(const QPixmap (&pictures)[N][M], int row, int column)
{
    return row >= 0 && row < N && column >= 0 && column < M ? pictures[row][column] : QPixmap();
}
