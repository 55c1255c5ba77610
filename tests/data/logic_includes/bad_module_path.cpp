// A Widgets header by its module path.
#include <QtWidgets/QLabel>
