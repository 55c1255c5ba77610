#include "catalogue/vocabulary.h"

const std::array<QString, categoryCount> categoryTexts = {
    QStringLiteral("攻撃"), QStringLiteral("守備"), QStringLiteral("消去"),
    QStringLiteral("状態"), QStringLiteral("特殊"), QStringLiteral("環境"),
};

const std::array<QString, schoolCount> schoolTexts = {
    QStringLiteral("念動"), QStringLiteral("光学"), QStringLiteral("自然"),
    QStringLiteral("気功"), QStringLiteral("信仰"),
};

namespace {

// Slot and band share their colour for the six real categories.
constexpr std::array<Colour, categoryCount> categoryColours = {{
    {255, 64, 64}, {64, 64, 255}, {224, 32, 255}, {64, 255, 64}, {255, 255, 32}, {96, 255, 255},
}};

const QString noCategory = QStringLiteral("-");

int CategoryPosition(const QString &category)
{
    for (int i = 0; i < categoryCount; ++i) {
        if (categoryTexts[i] == category)
            return i;
    }
    return -1;
}

} // namespace

SlotColourResult SlotColour(const QString &category)
{
    const int i = CategoryPosition(category);
    if (i >= 0)
        return {categoryColours[i], false};
    return {emptySlotColour, category != noCategory};
}

Colour BandColour(const QString &category)
{
    const int i = CategoryPosition(category);
    return i >= 0 ? categoryColours[i] : Colour{0, 0, 0};
}

QString Label3Prefix(const QString &category)
{
    if (category == categoryTexts[0])
        return QStringLiteral("STR　");
    if (category == categoryTexts[1])
        return QStringLiteral("DEF　");
    return QStringLiteral("　　　");
}
