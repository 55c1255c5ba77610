// Judged as a file of window/: the headers beside it are the logic's own.
#include "layout.h"
#include "window_ops.h"
