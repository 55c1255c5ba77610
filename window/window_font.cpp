#include "window/window_font.h"

#include <QStringList>

QFont WindowFont()
{
    QFont font;
    // Compact Japanese faces first; the platform's default takes over where none is installed.
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"), QStringLiteral("Hiragino Sans"),
                      QStringLiteral("MS UI Gothic")});
    font.setPixelSize(12);
    return font;
}
