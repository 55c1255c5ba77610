// Writes the window icon as an image file, from the same XPM the program shows, so
// the pictures never differ: a PNG for the desktop entry and file managers, an ICO
// for the Windows executable's resource. The file's suffix picks the format.
// Usage: porumu_convert_icon <out.png|out.ico>

#include "window/widgets/porumu_icon.xpm"

#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.png|out.ico>\n", argv[0]);
        return 2;
    }
    const QImage icon(porumu_icon);
    // QImage picks the writer from the suffix; ICO comes from Qt's own image plugin.
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
