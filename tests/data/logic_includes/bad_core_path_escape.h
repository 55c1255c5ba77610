// Out of Qt Core by a path that starts in it.
// Refused as: a header of QtGui
#include <QtCore/../QtGui/QColor>
