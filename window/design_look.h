#pragma once
// How the window looks before start-up touches it: the captions and fills it is
// designed with, which buttons start pressed, and the slot that starts highlighted.
// Form1 builds itself from these, and the tests' fake window starts from them too.

#include "catalogue/colour.h"

#include <QString>

#include <array>

namespace design {

inline const QString windowCaption = QStringLiteral("ぽるむ");

// Label1 to Label8, until the detail panel shows a skill.
inline const std::array<QString, 8> labelCaptions = {
    QStringLiteral("name"),  QStringLiteral("cost"), QStringLiteral("str or def"), QStringLiteral("lim"),
    QStringLiteral("range"), QStringLiteral("info"), QStringLiteral("kata"),       QStringLiteral("kto"),
};

// Shape1 to Shape3: black, black and white until start-up colours the bands.
constexpr std::array<Colour, 3> shapeFills = {{{0, 0, 0}, {0, 0, 0}, {255, 255, 255}}};

// Option1(0) starts pressed, and every Check1 button.
constexpr int pressedOption = 0;

// Slot 0 starts highlighted, matching hoverSlot's first value.
constexpr int highlightedSlot = 0;

} // namespace design
