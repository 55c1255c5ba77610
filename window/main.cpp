// ぽるむ: a deck editor. Reads skill.txt from its own folder, then shows the one window.

#include "window/widgets/form1.h"
#include "window/widgets/message_box.h"
#include "window/widgets/window_font.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseWindowLook(app);

    Form1 window;
    if (const auto error = window.startUp()) {
        ShowMessageBox(nullptr, error->message(), QMessageBox::Ok, QMessageBox::Ok);
        return 1;
    }
    window.placeAtScreenCentre();
    window.show();
    return app.exec();
}
