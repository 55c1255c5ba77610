// A header of the real window, by a relative path.
// Refused as: a header of window/widgets/
#include "../../../window/widgets/form1.h"
