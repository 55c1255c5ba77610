#include "catalogue/skill_file.h"

#include "catalogue/field_reader.h"

#include <QDir>
#include <QFile>

QString SkillFileError::message() const
{
    QString text = QStringLiteral("skill.txt を読み込めませんでした。\n%1").arg(QDir::toNativeSeparators(file));
    if (line > 0 && field > 0)
        text += QStringLiteral("\n%1 行目、%2 番目の項目: ").arg(line).arg(field);
    else if (line > 0)
        text += QStringLiteral("\n%1 行目: ").arg(line);
    else
        text += QStringLiteral("\n");
    return text + reason;
}

QString SkillFilePath(const QString &programFolder)
{
    return QDir::toNativeSeparators(programFolder) + QDir::separator() + QStringLiteral("skill.txt");
}

namespace {

// Reads one record's twelve fields in the file's order. On failure, `field` names the
// culprit (1 to 12); `idLine` is where the record's id was found.
bool ReadRecord(FieldReader &reader, SkillRecord &r, int &field, int &idLine)
{
    field = 0;
    auto text = [&](QString &out) {
        ++field;
        return reader.readText(out);
    };
    auto number = [&](std::int16_t &out) {
        ++field;
        return reader.readNumber(out);
    };
    if (!number(r.id))
        return false;
    idLine = reader.fieldLine();
    return text(r.kto) && text(r.category) && text(r.name) && text(r.cost) && text(r.strOrDef) && text(r.lim)
        && text(r.range) && number(r.extra) && text(r.kata) && text(r.info1) && text(r.info2);
}

} // namespace

std::optional<SkillFileError> LoadSkillTable(QIODevice &device, SkillTable &table)
{
    FieldReader reader(device);
    int i = 0;
    // Blank lines between records (and after the last) carry nothing, so they are skipped
    // rather than read as a record of empty fields.
    while (!reader.atEndSkippingBlankLines()) {
        if (i == skillTableSize) {
            return SkillFileError{QString(), reader.currentLine(), 0,
                                  QStringLiteral("レコードが %1 件を超えています").arg(skillTableSize)};
        }
        const int recordLine = reader.currentLine();
        SkillRecord &record = table[i];
        int field = 0;
        int idLine = 0;
        if (!ReadRecord(reader, record, field, idLine)) {
            // A record cut off by the end of the file is reported where it began.
            const int line = reader.error() == FieldError::EndOfInput ? recordLine : reader.fieldLine();
            return SkillFileError{QString(), line, field, FieldErrorText(reader.error())};
        }
        // The id is used later to look records up, so it must name one.
        if (record.id < 0 || record.id > lastRecordIndex) {
            return SkillFileError{QString(), idLine, 1,
                                  QStringLiteral("番号 %1 が 0 から %2 の範囲にありません").arg(record.id).arg(lastRecordIndex)};
        }
        ++i;
    }
    if (reader.error() == FieldError::ReadFailed)
        return SkillFileError{QString(), 0, 0, FieldErrorText(FieldError::ReadFailed)};
    return std::nullopt;
}

std::optional<SkillFileError> LoadSkillTable(const QString &path, SkillTable &table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SkillFileError{path, 0, 0, QStringLiteral("ファイルを開けません（%1）").arg(file.errorString())};
    std::optional<SkillFileError> error = LoadSkillTable(file, table);
    if (error)
        error->file = path;
    return error;
}
