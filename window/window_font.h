#pragma once
// The one font the whole window uses: a Japanese face small enough that names
// fit the 15-pixel slots.

#include <QFont>

QFont WindowFont();
