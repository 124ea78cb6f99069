#pragma once

// The emoticon picker's catalogue: every emoticon of the macro table, grouped into the picker's
// tabs. The data is generated at build time by resources/tools/gen_icon_info.py from the same
// rows that write ":/text/iconInfo.txt", so a macro picked here is one the chat matcher knows.
struct IconCatalogueTab {
    const char* name;
    int count;
    const int* numbers;        // icon numbers in display order
    const char* const* macros; // the macro of each number, ASCII
};

constexpr int kIconCatalogueTabCount = 25;
extern const IconCatalogueTab kIconCatalogue[kIconCatalogueTabCount];
