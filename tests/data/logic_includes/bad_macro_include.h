// An include through a macro could name any header.
// Refused as: an include this check cannot read
#define PORUMU_LOOK <QtGui/QColor>
#include PORUMU_LOOK
