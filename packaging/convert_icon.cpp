// Writes the window icon as an image file, from the same XPM the program shows, so
// the pictures never differ: a PNG for the desktop entry and file managers, an ICO
// for the Windows executable's resource. The file's suffix picks the format.
// Usage: porumu_convert_icon <out.png|out.ico>

#include "window/widgets/porumu_icon.xpm"

#include <QCoreApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The path from Qt, not from argv: Windows hands argv over in its ANSI code page,
    // which turns a folder named in Japanese into question marks.
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: porumu_convert_icon <out.png|out.ico>\n");
        return 2;
    }
    const QImage icon(porumu_icon);
    // QImage picks the writer from the suffix; ICO comes from Qt's own image plugin.
    if (icon.isNull() || !icon.save(arguments[1])) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(arguments[1]));
        return 1;
    }
    return 0;
}
