#pragma once
// A colour as the window shows it; the logic never needs Qt's GUI types.

struct Colour
{
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Colour &, const Colour &) = default;
};
