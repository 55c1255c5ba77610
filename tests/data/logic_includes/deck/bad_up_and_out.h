// Judged as a file of deck/: the tests' recording window, by a relative path.
// Refused as: a header outside the logic's folders
#include "../tests/fake_window.h"
