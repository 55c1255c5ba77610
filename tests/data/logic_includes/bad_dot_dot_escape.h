// The real window, by a path that starts in the logic.
// Refused as: a header of window/widgets/
#include "deck/../window/widgets/form1.h"
