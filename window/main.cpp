// ぽるむ: a deck editor. Reads skill.txt from its own folder, then shows the one window.

#include "window/form1.h"
#include "window/message_box.h"
#include "window/window_font.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Qt's own texts (dialog buttons, the file dialog) speak Japanese like the window,
    // whatever the system's language; without the translation Qt's defaults remain.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);
    QApplication::setFont(WindowFont());

    Form1 window;
    if (const auto error = window.startUp()) {
        ShowMessageBox(nullptr, error->message(), QMessageBox::Ok, QMessageBox::Ok);
        return 1;
    }
    window.placeAtScreenCentre();
    window.show();
    return app.exec();
}
