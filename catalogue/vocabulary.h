#pragma once
// The closed vocabularies that give records their meaning on screen:
// six categories (plus "-") with their colours, and five schools.

#include "catalogue/colour.h"

#include <QString>

#include <array>

constexpr int categoryCount = 6;
constexpr int schoolCount = 5;

// In the order of the Option1 buttons and of the sort passes.
extern const std::array<QString, categoryCount> categoryTexts;
// In the order of the Check1 buttons.
extern const std::array<QString, schoolCount> schoolTexts;

// The empty slot's colour, also the design back colour of every slot.
constexpr Colour emptySlotColour{240, 240, 255};

struct SlotColourResult
{
    Colour colour;
    bool unlisted = false; // none of the six categories nor "-"
};

SlotColourResult SlotColour(const QString &category);
Colour BandColour(const QString &category);
QString Label3Prefix(const QString &category);
