// Writes the window icon as a PNG for the desktop entry and file managers, from the
// same XPM the program shows, so the two never differ.
// Usage: porumu_make_icon_png <out.png>

#include "window/porumu_icon.xpm"

#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.png>\n", argv[0]);
        return 2;
    }
    const QImage icon(porumu_icon);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
