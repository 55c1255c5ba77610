#pragma once
// Decoded texts kept back to back in a few shared blocks, so that a catalogue's
// five hundred names and info lines cost a handful of allocations, not one each.
//
// Every string handed out holds its own reference to its block, exactly as a copy
// of a QString does: it stays valid after the arena is gone, and changing it
// copies it first while anything else still shares the block. Each text is
// followed by a terminating null, as every QString's characters are.

#include <QByteArrayView>
#include <QString>

class TextArena
{
public:
    TextArena() = default;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;
    ~TextArena();

    // The text of a complete value's CP932 bytes, a lead byte at its end becoming U+FFFD.
    QString decode(QByteArrayView bytes);

private:
    static constexpr qsizetype blockUnits = 8 * 1024;
    // Longer values get an allocation of their own, so a block is never mostly empty.
    static constexpr qsizetype maxSharedBytes = blockUnits / 8;
    // A text takes at least two units (a character and its null), which bounds how
    // many strings one block can hand out.
    static constexpr int maxStringsPerBlock = int(blockUnits / 2);

    void startBlock();
    void finishBlock();

    QString block; // the block being filled; held here too, so filling it never copies it
    qsizetype used = 0;
    // References taken on the block in one step when it was made, and not yet handed
    // out: one atomic operation a block instead of one a string.
    int spareReferences = 0;
};
