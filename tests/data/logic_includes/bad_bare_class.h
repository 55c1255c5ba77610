// A Gui class by its bare name.
#include <QColor>
