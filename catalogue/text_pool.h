#pragma once
// Hands out one shared string per distinct short value, so that a catalogue's many
// repeats ("攻撃", "1", "近", ...) are decoded once and cost neither an allocation
// nor, as the strings point into the pool's own storage, any reference counting
// when copied. The pool must therefore outlive every string it hands out. It holds
// a bounded number of values; values past that, or long ones, are simply decoded.

#include <QByteArrayView>
#include <QString>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

class TextPool
{
public:
    // The decoded text of a field's CP932 bytes. A value already in the cell its key
    // points to is found inline: that is nearly every call while loading.
    QString get(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        if (n > 0 && n <= maxPooledBytes) {
            const Key key = MakeKey(bytes.data(), n);
            const Cell &cell = cells[FirstCell(key, n)];
            if (cell.byteCount == n && cell.key == key && (n <= 16 || sameBytes(cell, bytes.data())))
                return text(cell);
        }
        return find(bytes);
    }

private:
    static constexpr int cellCount = 256; // a power of two, kept at most half full
    static constexpr int maxValues = cellCount / 2;
    static constexpr qsizetype maxPooledBytes = 64;

    // A value's bytes packed into two numbers without a loop. Up to sixteen bytes
    // they hold every byte: the first and last eight, which overlap in shorter values,
    // and below eight the first and last four, or the first, middle and last of up
    // to three. Two such values of one length are equal exactly when their keys are;
    // longer ones are compared in full.
    struct Key
    {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        bool operator==(const Key &) const = default;
    };
    static Key MakeKey(const char *data, qsizetype n)
    {
        if (n > 8)
            return {Load<std::uint64_t>(data), Load<std::uint64_t>(data + n - 8)};
        if (n >= 4)
            return {Load<std::uint32_t>(data), Load<std::uint32_t>(data + n - 4)};
        return {std::uint64_t(std::uint8_t(data[0])) << 16 | std::uint64_t(std::uint8_t(data[n / 2])) << 8
                    | std::uint8_t(data[n - 1]),
                0};
    }
    template <typename Word>
    static std::uint64_t Load(const char *at)
    {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // A collision costs only a longer probe; whatever the input, the table's size
    // and fill bound the probing.
    static std::size_t FirstCell(const Key &key, qsizetype n)
    {
        const std::uint64_t mixed = key.first ^ std::rotl(key.last, 29) ^ std::uint64_t(n);
        return std::size_t((mixed * 0x9E3779B97F4A7C15u) >> 56) & (cellCount - 1);
    }

    struct Cell
    {
        Key key;
        std::uint16_t bytesAt = 0;
        std::uint16_t byteCount = 0; // 0: empty cell
        std::uint16_t textAt = 0;
        std::uint16_t textLength = 0;
    };
    bool sameBytes(const Cell &cell, const char *data) const
    {
        return std::memcmp(bytesStore.data() + cell.bytesAt, data, cell.byteCount) == 0;
    }
    QString text(const Cell &cell) const
    {
        // As QString::fromRawData makes it, without the call into the library.
        return QString(QString::DataPointer(nullptr, const_cast<char16_t *>(textStore.data()) + cell.textAt,
                                            cell.textLength));
    }
    // Probes past the first cell and adds new values.
    QString find(QByteArrayView bytes);

    std::array<Cell, cellCount> cells{};
    std::array<char, maxValues * maxPooledBytes> bytesStore{};
    std::array<char16_t, maxValues * maxPooledBytes> textStore{};
    qsizetype bytesUsed = 0;
    qsizetype textUsed = 0;
    int valueCount = 0;
};
