// A module the project does not link, by its module path.
// Refused as: a header of QtPrintSupport
#include <QtPrintSupport/QPrinter>
