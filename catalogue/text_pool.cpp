#include "catalogue/text_pool.h"

#include "catalogue/cp932.h"

#include <algorithm>
#include <bit>

namespace {

std::uint64_t Load64(const char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Values are a few bytes long: a plain loop beats a call to memcmp.
bool SameBytes(const char *a, const char *b, qsizetype n)
{
    for (qsizetype k = 0; k < n; ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

} // namespace

std::uint64_t TextPool::LongKey(const char *data, qsizetype n)
{
    return Load64(data) ^ std::rotl(Load64(data + n - 8), 29);
}

QString TextPool::find(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return {};
    if (n > maxPooledBytes)
        return cp932::decode(bytes);
    const char *const data = bytes.data();
    const std::uint64_t key = n <= 8 ? ShortKey(data, n) : LongKey(data, n);
    for (std::size_t i = FirstCell(key, n);; i = (i + 1) & (cellCount - 1)) {
        Cell &cell = cells[i];
        if (cell.byteCount == 0) {
            const QString decoded = cp932::decode(bytes);
            if (valueCount == maxValues)
                return decoded;
            ++valueCount;
            cell.key = key;
            cell.bytesAt = std::uint16_t(bytesUsed);
            cell.byteCount = std::uint16_t(n);
            cell.textAt = std::uint16_t(textUsed);
            cell.textLength = std::uint16_t(decoded.size());
            std::copy(data, data + n, bytesStore.data() + bytesUsed);
            std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), textStore.data() + textUsed);
            bytesUsed += n;
            textUsed += decoded.size();
        } else if (cell.key != key || cell.byteCount != n
                   || (n > 8 && !SameBytes(data, bytesStore.data() + cell.bytesAt, n))) {
            continue;
        }
        return text(cell);
    }
}
