// A whole module.
// Refused as: a header of QtGui
#include <QtGui>
