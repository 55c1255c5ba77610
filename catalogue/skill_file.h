#pragma once
// Reads skill.txt, twelve fields a record, into the skill table at start-up.

#include "catalogue/record_lines.h"
#include "catalogue/skill_record.h"

#include <QIODevice>
#include <QString>

#include <optional>

struct SkillFileError
{
    QString file;
    int line = 0;  // 0 when the failure has no line (the file would not open)
    int field = 0; // 1 to 12, 0 when no single field is to blame
    QString reason;
    // Where the records stopped matching the lines, when that moved the fields the
    // error was found in.
    std::optional<LineDrift> drift;

    // The whole text for the start-up error message.
    QString message() const;
};

// The catalogue lives beside the program and nowhere else.
QString SkillFilePath(const QString &programFolder);

// Fills table[i] with the i-th record. Returns the failure, or nothing on success.
std::optional<SkillFileError> LoadSkillTable(QIODevice &device, SkillTable &table);
std::optional<SkillFileError> LoadSkillTable(const QString &path, SkillTable &table);
