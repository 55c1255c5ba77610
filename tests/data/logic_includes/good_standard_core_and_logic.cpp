// The standard library, Qt Core in each form, and a header of the logic.
#include "deck/deck_file.h"

#include <array>
#include <cstdint>
#include <stdint.h>
#include <vector>

#include <QString>
#include <QtCore>
#include <QtCore/QString>
#include <qstring.h>
