#include "window/widgets/message_box.h"

#include "window/design_look.h"

#include <QAbstractButton>

QMessageBox::StandardButton ShowMessageBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    // Titled like the window.
    QMessageBox box(QMessageBox::NoIcon, design::windowCaption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Some styles put icons on the buttons as well.
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
