/*
 * Keeps emoticon macros in two forms at once: a hash for exact lookup and a prefix tree for
 * searching text. Inserting and removing update both, so the two must not be changed separately.
 * Loading splits a text file into lines and passes each usable one to the insert step. A search
 * walks the tree from successive start positions, while the plain search goes through the hash and
 * should give the same answer.
 */
#include "IconMacroTable.h"

#include "QvlResources.h"

#include <QFile>
#include <QTextStream>

// Every slot must start at -1, because 0 is a valid node index (the root) and would read as a
// child.
std::array<int, 128> IconMacroTable::filledRoot()
{
    std::array<int, 128> root;
    root.fill(-1);
    return root;
}

int IconMacroTable::child(int node, ushort c) const
{
    // The root's ASCII children come straight from the array. Non-ASCII characters at the root,
    // and all characters deeper down, go through the linear scan, so insert has to record a root
    // edge in both places.
    if (node == 0 && c < 128)
        return m_rootAscii[c];
    for (const auto& edge : m_nodes.at(node).children) {
        if (edge.first == c)
            return edge.second;
    }
    return -1;
}

void IconMacroTable::insert(const QString& macro, int number)
{
    // The macro is stored as given while the searches lower-case the text, so a key must be lower
    // case to be found. A repeated macro overwrites its number here and again at its end node.
    m_macros.insert(macro, number);
    if (macro.isEmpty())
        return; // never matched
    int node = 0;
    for (QChar qc : macro) {
        const ushort c = qc.unicode();
        int next = child(node, c);
        if (next < 0) {
            // The new node's index is taken before the append. Nodes are linked by index rather
            // than by pointer because growing the vector can move them.
            next = m_nodes.size();
            m_nodes.append(Node());
            m_nodes[node].children.append(qMakePair(c, next));
            if (node == 0 && c < 128)
                m_rootAscii[c] = next;
        }
        node = next;
    }
    m_nodes[node].terminal = true;
    m_nodes[node].number = number;
}

void IconMacroTable::remove(const QString& macro)
{
    if (!m_macros.remove(macro) || macro.isEmpty())
        return;
    int node = 0;
    for (QChar qc : macro) {
        node = child(node, qc.unicode());
        if (node < 0)
            return;
    }
    // The nodes stay in place since longer macros may run through them: after removing ":)" the
    // macro ":))" is still found. Inserting the macro again reuses the same path.
    m_nodes[node].terminal = false;
}

void IconMacroTable::resetTree()
{
    // Node 0 must exist even in an empty table, as every walk starts there.
    m_nodes = QVector<Node>{Node()};
    m_rootAscii = filledRoot();
}

void IconMacroTable::clear()
{
    m_macros.clear();
    resetTree();
}

bool IconMacroTable::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() < 2)
            continue;
        // Lines add to what the table already holds. Text after a second comma is dropped, so
        // "7,:),x" gives macro ":)" with number 7, and a number that does not parse becomes 0.
        insert(parts.at(1), parts.at(0).toInt(nullptr, 10));
    }
    return true;
}

bool IconMacroTable::loadFromResource()
{
    qvlInitResources();
    return load(QStringLiteral(":/text/iconInfo.txt"));
}

namespace
{

// Lower case one character at a time: QString::toLower can change the length ("İ" becomes two
// characters), and the positions found here index the original text.
QString lowerKeepingPositions(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

// One character of that lower-cased text, without building it: ASCII directly, the rest as above.
inline ushort lowerAt(const QChar* data, int i)
{
    const ushort c = data[i].unicode();
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? ushort(c + ('a' - 'A')) : c;
    return data[i].toLower().unicode();
}

} // namespace

int IconMacroTable::findNext(const QString& text, int from, int* pos, int* len) const
{
    *pos = kLastStart;
    *len = 0;
    // Lower-cased as it is read: a line is walked once from `from` on, not copied on every call.
    const QChar* data = text.constData();
    const int size = text.size();
    // The limit applies to where a macro starts, not where it ends. Empty text gives -1 here, so
    // the loop never runs.
    const int last = qMin(size - 1, int(kLastStart));
    for (int i = qMax(from, 0); i <= last; ++i) {
        int node = 0;
        int bestLen = 0;
        int bestNumber = -1;
        for (int j = i; j < size; ++j) {
            node = child(node, lowerAt(data, j));
            if (node < 0)
                break;
            // The walk goes on after a hit to prefer a longer macro. With ":)" as 1 and ":))" as
            // 2, the text "a:))" first records length 2 at position 1, then length 3, and returns
            // 2.
            if (m_nodes.at(node).terminal) {
                bestLen = j - i + 1;
                bestNumber = m_nodes.at(node).number;
            }
        }
        if (bestLen > 0) {
            *pos = i;
            *len = bestLen;
            return bestNumber;
        }
    }
    return -1;
}

int IconMacroTable::findNextPlain(const QString& text, int from, int* pos, int* len) const
{
    *pos = kLastStart;
    *len = 0;
    int result = -1;
    const QString lower = lowerKeepingPositions(text);
    const int start = qMax(from, 0);
    for (auto it = m_macros.constBegin(); it != m_macros.constEnd(); ++it) {
        if (it.key().isEmpty())
            continue;
        const int i = lower.indexOf(it.key(), start, Qt::CaseSensitive);
        if (i < 0)
            continue;
        // As *pos starts at 401 with *len 0, a macro starting exactly at 401 is accepted through
        // the equal-start case and one at 402 is not, which matches findNext.
        if (i < *pos || (i == *pos && it.key().size() > *len)) {
            *pos = i;
            *len = it.key().size();
            result = it.value();
        }
    }
    return result;
}
