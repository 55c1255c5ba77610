// A header of the real window, by a relative path.
#include "../../../window/widgets/form1.h"
