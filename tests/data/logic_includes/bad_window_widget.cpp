// A header of the real window.
#include "window/widgets/form1.h"
