#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>

// The emoticon macro table: macro text to icon number, read like a QHash, with a prefix tree
// kept beside it so that a chat line is searched in one pass instead of once per macro.
class IconMacroTable
{
public:
    // Where a macro that starts later than this is never found.
    static constexpr int kLastStart = 401;

    bool isEmpty() const { return m_macros.isEmpty(); }
    int size() const { return m_macros.size(); }
    bool contains(const QString& macro) const { return m_macros.contains(macro); }
    int value(const QString& macro, int defaultValue = 0) const { return m_macros.value(macro, defaultValue); }
    const QHash<QString, int>& hash() const { return m_macros; }
    QHash<QString, int>::const_iterator constBegin() const { return m_macros.constBegin(); }
    QHash<QString, int>::const_iterator constEnd() const { return m_macros.constEnd(); }

    void insert(const QString& macro, int number);
    void remove(const QString& macro);
    void clear();

    // Reads "number,macro" lines (CR LF or LF); a later line with the same macro wins, lines with
    // fewer than two comma-separated parts are skipped. False, and the table unchanged, when the
    // file cannot be opened.
    bool load(const QString& path);
    // The table the client ships, ":/text/iconInfo.txt".
    bool loadFromResource();

    // The earliest macro at or after `from` in the lower-cased text, the longest at equal starts.
    // Returns its icon number with *pos and *len set, or -1 with *pos 401 and *len 0.
    int findNext(const QString& text, int from, int* pos, int* len) const;
    // The same answer by trying every macro in turn; kept as the reference for the fast search.
    int findNextPlain(const QString& text, int from, int* pos, int* len) const;

private:
    struct Node {
        QVector<QPair<ushort, int>> children; // character, node index
        int number = 0;
        bool terminal = false;
    };
    int child(int node, ushort c) const;
    void resetTree();

    QHash<QString, int> m_macros;
    QVector<Node> m_nodes{Node()};
    std::array<int, 128> m_rootAscii = filledRoot(); // root children by ASCII code, -1 = none
    static std::array<int, 128> filledRoot();
};
