#include "catalogue/text_arena.h"

#include "catalogue/cp932.h"

TextArena::~TextArena()
{
    finishBlock();
}

void TextArena::startBlock()
{
    finishBlock();
    block = QString(blockUnits, Qt::Uninitialized);
    used = 0;
    spareReferences = maxStringsPerBlock;
    block.data_ptr().d_ptr()->ref_.fetchAndAddRelaxed(spareReferences);
}

// Gives back the references no string took. The arena's own reference keeps the
// count above zero meanwhile; dropping that one later frees the block once no
// string uses it.
void TextArena::finishBlock()
{
    if (spareReferences > 0)
        block.data_ptr().d_ptr()->ref_.fetchAndSubRelease(spareReferences);
    spareReferences = 0;
}

QString TextArena::decode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return {};
    if (n > maxSharedBytes)
        return cp932::decode(bytes);
    // Room for one unit a byte, which decoding never exceeds, and the null after it.
    if (block.isNull() || block.size() - used < n + 1)
        startBlock();
    // The block's characters, reached without QString::data(), which would copy the
    // block once the strings handed out share it. Writing to the unused part is safe:
    // no string views it.
    QString::DataPointer &shared = block.data_ptr();
    QChar *const begin = reinterpret_cast<QChar *>(shared.data()) + used;
    const qsizetype length = cp932::decodeInto(bytes, begin);
    begin[length] = QChar(u'\0');
    used += length + 1;
    Q_ASSERT(spareReferences > 0);
    --spareReferences; // this string's reference, taken when the block was made
    return QString(QString::DataPointer(shared.d_ptr(), reinterpret_cast<char16_t *>(begin), length));
}
