#include "catalogue/text_pool.h"

#include "catalogue/cp932.h"

#include <algorithm>

QString TextPool::find(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return {};
    if (n > maxPooledBytes)
        return cp932::decode(bytes);
    const char *const data = bytes.data();
    const Key key = MakeKey(data, n);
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
        } else if (cell.byteCount != n || cell.key != key || (n > 16 && !sameBytes(cell, data))) {
            continue;
        }
        return text(cell);
    }
}
