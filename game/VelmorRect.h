#pragma once

// A hot-spot rectangle: corners inclusive, laid out like a QRect (right = x+w-1, bottom = y+h-1),
// and the z order that ranks it in the hit test.
struct VelmorRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    int z = 0;

    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
