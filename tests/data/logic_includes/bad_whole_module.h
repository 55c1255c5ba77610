// A whole module.
#include <QtGui>
