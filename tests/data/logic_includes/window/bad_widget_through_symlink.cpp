// Judged as a file of window/: a widget beside it. Through a symbolic link to the
// checkout the include's real path is not under the link's path.
// Refused as: a header of window/widgets/
#include "widgets/form1.h"
