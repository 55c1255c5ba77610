#pragma once
// Hands out one shared string per distinct short value, so that a catalogue's many
// repeats ("攻撃", "1", "近", ...) are decoded once and cost neither an allocation
// nor, as the strings point into the pool's own storage, any reference counting
// when copied. The pool must therefore outlive every string it hands out. It holds
// a bounded number of values; values past that, or long ones, are simply decoded.

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>

class TextPool
{
public:
    // The decoded text of a field's CP932 bytes. A value of up to eight bytes already
    // in its first cell is found inline: that is nearly every call while loading.
    QString get(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n > 0 && n <= 8) {
            const std::uint64_t key = ShortKey(bytes.data(), n);
            const Cell &cell = cells[FirstCell(key, n)];
            if (cell.key == key && cell.byteCount == n)
                return text(cell);
        }
        return find(bytes);
    }

private:
    static constexpr int cellCount = 256; // a power of two, kept at most half full
    static constexpr int maxValues = cellCount / 2;
    static constexpr qsizetype maxPooledBytes = 64;
    struct Cell
    {
        std::uint64_t key = 0;
        std::uint16_t bytesAt = 0;
        std::uint16_t byteCount = 0; // 0: empty cell
        std::uint16_t textAt = 0;
        std::uint16_t textLength = 0;
    };

    // Every byte of a value of one to eight bytes, packed without a loop: two
    // four-byte pieces that may overlap, or the first, middle and last of up to
    // three. Two values of one length are equal exactly when their keys are.
    static std::uint64_t ShortKey(const char *data, qsizetype n)
    {
        if (n >= 4) {
            std::uint32_t first;
            std::uint32_t last;
            std::memcpy(&first, data, sizeof first);
            std::memcpy(&last, data + n - 4, sizeof last);
            return std::uint64_t(first) << 32 | last;
        }
        return std::uint64_t(std::uint8_t(data[0])) << 16 | std::uint64_t(std::uint8_t(data[n / 2])) << 8
               | std::uint8_t(data[n - 1]);
    }
    // Longer values mix their first and last eight bytes and are compared in full.
    static std::uint64_t LongKey(const char *data, qsizetype n);
    // A collision costs only a longer probe; whatever the input, the table's size
    // and fill bound the probing.
    static std::size_t FirstCell(std::uint64_t key, qsizetype n)
    {
        return std::size_t(((key ^ std::uint64_t(n)) * 0x9E3779B97F4A7C15u) >> 56) & (cellCount - 1);
    }
    QString text(const Cell &cell) const
    {
        // As QString::fromRawData makes it, without the call into the library.
        return QString(QString::DataPointer(nullptr, const_cast<char16_t *>(textStore.data()) + cell.textAt,
                                            cell.textLength));
    }
    // Probes, compares long values and adds new ones.
    QString find(QByteArrayView bytes);

    std::array<Cell, cellCount> cells{};
    std::array<char, maxValues * maxPooledBytes> bytesStore{};
    std::array<char16_t, maxValues * maxPooledBytes> textStore{};
    qsizetype bytesUsed = 0;
    qsizetype textUsed = 0;
    int valueCount = 0;
};
