// A Gui class by its bare name.
// Refused as: a header of QtGui
#include <QColor>
