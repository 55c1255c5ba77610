// The yardstick for ぽるむ's start-up: a bare window of the same size with thirty
// Japanese labels and a list of the same entries, the same font and the same
// translator, and nothing else: no catalogue, no colours, no buttons, no logic.

#include "window/layout.h"
#include "window/widgets/window_font.h"

#include "reference_entries.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseWindowLook(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("参照"));
    window.setFixedSize(layout::clientWidth, layout::clientHeight);
    for (int k = 0; k < 30; ++k) {
        auto *label = new QLabel(QStringLiteral("アジエル粒子"), &window);
        const Rect r = layout::slot(k);
        label->setGeometry(r.left, r.top, r.width, r.height);
    }
    auto *list = new QListWidget(&window);
    list->setGeometry(layout::list.left, layout::list.top, layout::list.width, layout::list.height);
    QStringList entries;
    for (const char16_t *entry : referenceEntries)
        entries << QString::fromUtf16(entry);
    list->addItems(entries);
    window.show();
    return app.exec();
}
