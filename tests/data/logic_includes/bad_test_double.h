// The tests' recording window, from the repository root.
// Refused as: a header outside the logic's folders
#include "tests/fake_window.h"
