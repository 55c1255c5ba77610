#pragma once
// The look the whole program shares: a Japanese face small enough that names fit
// the 15-pixel slots, and Qt's own texts in Japanese.

#include <QFont>

class QApplication;

QFont WindowFont();

// Sets the font and, where Qt's Japanese translation is installed, Qt's own texts
// (dialog buttons, the file dialog) in Japanese whatever the system's language.
void UseWindowLook(QApplication &app);
