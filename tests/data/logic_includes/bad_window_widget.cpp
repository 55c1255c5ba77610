// A header of the real window.
// Refused as: a header of window/widgets/
#include "window/widgets/form1.h"
