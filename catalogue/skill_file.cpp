#include "catalogue/skill_file.h"

#include "catalogue/field_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Where a quoted field that no closing quote ended on its line began.
struct OpenQuote
{
    int line = 0;
    int field = 0;
};

// Reads one record's twelve fields in the file's order. On failure, `field` names the
// culprit (1 to 12); `idLine` is where the record's id was found. The first field
// whose quote was left open is kept in `openQuote`.
bool ReadRecord(FieldReader &reader, SkillRecord &r, int &field, int &idLine, std::optional<OpenQuote> &openQuote)
{
    field = 0;
    auto noteOpenQuote = [&](bool ok) {
        if (ok && !openQuote && reader.quoteLeftOpen())
            openQuote = OpenQuote{reader.fieldLine(), field};
        return ok;
    };
    auto text = [&](QString &out) {
        ++field;
        return noteOpenQuote(reader.readText(out));
    };
    auto number = [&](std::int16_t &out) {
        ++field;
        return noteOpenQuote(reader.readNumber(out));
    };
    if (!number(r.id))
        return false;
    idLine = reader.fieldLine();
    return text(r.kto) && text(r.category) && text(r.name) && text(r.cost) && text(r.strOrDef) && text(r.lim)
        && text(r.range) && number(r.extra) && text(r.kata) && text(r.info1) && text(r.info2);
}

// A quote left open shifts every field after it, so whatever fails later is only
// its echo: the player is sent to the quote, and told what it led to and where.
SkillFileError BlameOpenQuote(const SkillFileError &error, const std::optional<OpenQuote> &openQuote)
{
    if (!openQuote)
        return error;
    return SkillFileError{error.file, openQuote->line, openQuote->field,
                          QStringLiteral("二重引用符が閉じられていません。この項目から後の項目がずれて、%1 行目で"
                                         "「%2」となりました")
                              .arg(error.line)
                              .arg(error.reason)};
}

} // namespace

std::optional<SkillFileError> LoadSkillTable(QIODevice &device, SkillTable &table)
{
    FieldReader reader(device);
    // An editor that saved the file as UTF-8 marks it so; read as CP932, the first id
    // would only be "no number", which says nothing of the real mistake.
    if (reader.inputBeginsWith("\xEF\xBB\xBF")) {
        return SkillFileError{QString(), 1, 1,
                              QStringLiteral("ファイルが UTF-8 で保存されています。Shift_JIS で保存し直してください")};
    }
    std::optional<OpenQuote> openQuote;
    int i = 0;
    // Blank lines between records (and after the last) carry nothing, so they are skipped
    // rather than read as a record of empty fields.
    while (!reader.atEndSkippingBlankLines()) {
        if (i == skillTableSize) {
            return BlameOpenQuote(SkillFileError{QString(), reader.currentLine(), 0,
                                                 QStringLiteral("レコードが %1 件を超えています").arg(skillTableSize)},
                                  openQuote);
        }
        const int recordLine = reader.currentLine();
        SkillRecord &record = table[i];
        int field = 0;
        int idLine = 0;
        if (!ReadRecord(reader, record, field, idLine, openQuote)) {
            // A record cut off by the end of the file is reported where it began.
            const int line = reader.error() == FieldError::EndOfInput ? recordLine : reader.fieldLine();
            const SkillFileError error{QString(), line, field, FieldErrorText(reader.error())};
            // A device that failed says nothing about the text it held.
            return reader.error() == FieldError::ReadFailed ? error : BlameOpenQuote(error, openQuote);
        }
        // The id is used later to look records up, so it must name one.
        if (record.id < 0 || record.id > lastRecordIndex) {
            return BlameOpenQuote(
                SkillFileError{QString(), idLine, 1,
                               QStringLiteral("番号 %1 が 0 から %2 の範囲にありません").arg(record.id).arg(lastRecordIndex)},
                openQuote);
        }
        ++i;
    }
    if (reader.error() == FieldError::ReadFailed)
        return SkillFileError{QString(), 0, 0, FieldErrorText(FieldError::ReadFailed)};
    return std::nullopt;
}

namespace {

// The common reasons in the player's language; anything rarer keeps the system's words.
QString OpenFailureReason(const QString &path, const QFile &file)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("ファイルがありません");
    if (info.isDir())
        return QStringLiteral("ファイルではなくフォルダです");
    if (!info.isReadable())
        return QStringLiteral("ファイルを読み取る権限がありません");
    return QStringLiteral("ファイルを開けません（%1）").arg(file.errorString());
}

} // namespace

std::optional<SkillFileError> LoadSkillTable(const QString &path, SkillTable &table)
{
    QFile file(path);
    // A folder would open on some systems and read as nothing.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return SkillFileError{path, 0, 0, OpenFailureReason(path, file)};
    std::optional<SkillFileError> error = LoadSkillTable(file, table);
    if (error)
        error->file = path;
    return error;
}
