#pragma once
// The program's message boxes: the window caption as title, no icon, the first
// button the default.

#include <QMessageBox>

QMessageBox::StandardButton ShowMessageBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);
