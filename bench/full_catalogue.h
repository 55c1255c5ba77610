#pragma once
// An invented, deterministic catalogue of the largest size skill.txt allows:
// 501 records of twelve fields, as a player's well-filled file would look.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The whole file as text, one record a line, CR LF after each.
QString FullCatalogueText();

// The same text as skill.txt stores it: code page 932.
QByteArray FullCatalogueBytes();

// The names the list shows at start-up (the attack records, in file order).
QStringList FullCatalogueAttackNames();
