/*
 * Packs backgammon boards or match fields into a fixed number of bytes and returns them as
 * unpadded Base64. Both functions feed a fresh BitWriter, so the order of their put calls is the
 * format itself.
 */
#include "BGGnubgId.h"

namespace
{

// Appends bits least significant first, filling bytes from their lowest bit.
class BitWriter
{
public:
    explicit BitWriter(int bytes) : m_bytes(bytes, '\0') {}
    void put(unsigned int value, int width)
    {
        for (int i = 0; i < width; ++i, ++m_bit) {
            // Bits past the fixed length are dropped, so the id keeps its length whatever the
            // input.
            if (m_bit >= m_bytes.size() * 8)
                return;
            if (value & (1u << i))
                m_bytes[m_bit / 8] = char(m_bytes[m_bit / 8] | (1 << (m_bit % 8)));
        }
    }
    void putOnes(int count)
    {
        for (int i = 0; i < count; ++i)
            put(1, 1);
    }
    QByteArray id() const { return m_bytes.toBase64(QByteArray::OmitTrailingEquals); }

private:
    QByteArray m_bytes;
    int m_bit = 0;
};

} // namespace

QByteArray BGGnubgId::positionId(const int* notOnRoll, const int* onRoll)
{
    BitWriter bits(10);
    for (const int* board : {notOnRoll, onRoll}) {
        // A full side takes 15 ones and 25 closing zeros, so two sides fill the 80 bits exactly.
        for (int place = 1; place <= 25; ++place) {
            // A side never has more than 15 checkers; a corrupt count must not spill into the other side.
            bits.putOnes(qBound(0, board[place], 15));
            bits.put(0, 1);
        }
    }
    return bits.id();
}

QByteArray BGGnubgId::matchId(const MatchFields& f)
{
    BitWriter bits(9);
    const int fields[][2] = {{f.cubeLog2, 4},     {f.cubeOwner, 2}, {f.diceOwner, 1}, {f.crawford, 1}, {f.gameState, 3},
                             {f.turn, 1},         {f.doubled, 1},   {f.resign, 2},    {f.die1, 3},     {f.die2, 3},
                             {f.matchLength, 15}, {f.score0, 15},   {f.score1, 15}};
    // The widths add up to 66 bits; the last six of the 72 stay zero.
    for (const auto& field : fields)
        bits.put(unsigned(field[0]), field[1]);
    return bits.id();
}
