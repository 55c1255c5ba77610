#pragma once
// Small catalogues for tests and fuzz targets, built from readable pairs.

#include "catalogue/skill_record.h"

#include <QList>
#include <QPair>
#include <QString>

// A table with the filler at 0 and the given (category, name) records after it,
// each with its position as its id.
inline SkillTable MakeTable(const QList<QPair<QString, QString>> &records)
{
    SkillTable table;
    table[0].name = fillerName;
    table[0].category = QStringLiteral("-");
    for (int i = 0; i < records.size(); ++i) {
        table[i + 1].id = static_cast<RecordIndex>(i + 1);
        table[i + 1].category = records[i].first;
        table[i + 1].name = records[i].second;
    }
    return table;
}
