// The screen by a system library rather than Qt.
// Refused as: not a standard C++ or C library header, one of Qt Core or the logic's own
#include <X11/Xlib.h>
