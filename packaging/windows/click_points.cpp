// Prints, as shell assignments, the client area's size and the points the Windows
// smoke run clicks, taken from the window's own layout table so that the two cannot
// drift apart:
//   client_width=472
//   slot3=(83 63)
// Plain C++ with no Qt: smoke.sh builds it with the host's compiler and evals the output.

#include "window/layout.h"

#include <cstdio>

namespace {

void PrintCentre(const char *name, const Rect &r)
{
    std::printf("%s=(%d %d)\n", name, r.left + r.width / 2, r.top + r.height / 2);
}

} // namespace

int main()
{
    std::printf("client_width=%d\nclient_height=%d\n", layout::clientWidth, layout::clientHeight);
    std::printf("list_first_row=(%d %d)\n", layout::listFirstEntry.x, layout::listFirstEntry.y);
    PrintCentre("slot3", layout::slot(3));
    PrintCentre("slot4", layout::slot(4));
    PrintCentre("slot5", layout::slot(5));
    PrintCentre("save_button", layout::command(1));
    PrintCentre("load_button", layout::command(2));
    PrintCentre("clear_button", layout::command(4));
    return 0;
}
