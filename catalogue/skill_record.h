#pragma once
// The one record type of the catalogue and the fixed table that holds it.

#include <QString>

#include <array>
#include <cstdint>

// A record index names a SkillTable record; 0 is the filler and means "empty slot".
using RecordIndex = std::int16_t;

constexpr int skillTableSize = 501;
constexpr int lastRecordIndex = skillTableSize - 1;

struct SkillRecord
{
    std::int16_t id = 0;
    QString name;
    QString kto;
    QString category;
    QString cost;
    QString strOrDef;
    QString lim;
    QString range;
    std::int16_t extra = 0; // read and kept, shown nowhere
    QString kata;
    QString info1;
    QString info2;

    friend bool operator==(const SkillRecord &, const SkillRecord &) = default;
};

using SkillTable = std::array<SkillRecord, skillTableSize>;

// The design caption of every deck slot, and the name the sort's last pass gathers.
inline const QString fillerName = QStringLiteral("アジエル粒子");
