// A module the project does not link, by its file name. No reason named: a Qt
// built without Print Support (the Windows one) refuses it as no header it knows.
#include <qprinter.h>
