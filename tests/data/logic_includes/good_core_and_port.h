// Qt Core and the port are what the logic may include.
#include "catalogue/colour.h"
#include "window/window_ops.h"

#include <QString>
#include <QtCore/QList>
