// A Widgets header by its module path.
// Refused as: a header of QtWidgets
#include <QtWidgets/QLabel>
