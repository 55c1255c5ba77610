#pragma once
// Where every control sits in the 472 × 328 client area, in logical pixels.
// Plain rectangles in plain C++, so the layout can be checked without a display and
// read by tools that know nothing of Qt (the Windows smoke run's click points).

struct Rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

namespace layout {

constexpr int clientWidth = 472;
constexpr int clientHeight = 328;

constexpr int slotWidth = 151;
constexpr int slotHeight = 15;
// The highlight frame is one pixel wider on every side.
constexpr int highlightedSlotWidth = 153;
constexpr int highlightedSlotHeight = 17;

// Slots run down three columns of ten.
constexpr Rect slot(int k)
{
    return {8 + 152 * (k / 10), 8 + 16 * (k % 10), slotWidth, slotHeight};
}

// A highlighted slot stands one pixel left of and above its place.
constexpr Rect highlightedSlot(int k)
{
    return {slot(k).left - 1, slot(k).top - 1, highlightedSlotWidth, highlightedSlotHeight};
}

constexpr Rect list{8, 176, 161, 148};

struct Point
{
    int x = 0;
    int y = 0;
};

// Where the tools that drive the real program (the end-to-end test, the Windows smoke
// run) press to choose the list's first entry: near its top left, inside the first
// row whatever the face's height.
constexpr Point listFirstEntry{list.left + 30, list.top + 10};

constexpr Rect option(int i)
{
    return {168, 176 + 24 * i, 33, 25};
}

constexpr Rect check(int i)
{
    return {208 + 50 * i, 176, 51, 25};
}

// Shape1 to Shape3.
constexpr Rect shape(int n)
{
    constexpr Rect shapes[] = {{208, 208, 258, 17}, {208, 224, 258, 16}, {208, 239, 258, 41}};
    return shapes[n - 1];
}

// Label1 to Label8.
constexpr Rect label(int n)
{
    constexpr Rect labels[] = {
        {210, 210, 256, 17}, {210, 225, 73, 17}, {288, 225, 73, 17}, {360, 225, 33, 17},
        {408, 225, 49, 17},  {210, 240, 256, 25}, {356, 265, 105, 17}, {358, 210, 105, 17},
    };
    return labels[n - 1];
}

// Command1 to Command4.
constexpr Rect command(int n)
{
    constexpr Rect commands[] = {{336, 288, 65, 33}, {400, 288, 65, 33}, {208, 296, 57, 25}, {264, 296, 57, 25}};
    return commands[n - 1];
}

} // namespace layout
