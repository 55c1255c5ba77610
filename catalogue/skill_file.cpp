#include "catalogue/skill_file.h"

#include "catalogue/field_reader.h"
#include "catalogue/foreign_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString DriftText(const LineDrift &drift)
{
    const QString count = QStringLiteral("%1 個%2").arg(drift.fields).arg(drift.fieldsAtLeast ? QStringLiteral("以上") : QString());
    if (drift.ranOn()) {
        return QStringLiteral("%1 行目の項目は %2で、12 個に足りないため、この行のスキルが次の行に続いています")
            .arg(drift.line)
            .arg(count);
    }
    return QStringLiteral("%1 行目の項目は %2で、12 個より多いため、次のスキルがこの行の途中から始まっています")
        .arg(drift.line)
        .arg(count);
}

} // namespace

QString SkillFileError::message() const
{
    QString text = QStringLiteral("skill.txt を読み込めませんでした。\n%1").arg(QDir::toNativeSeparators(file));
    if (line > 0 && field > 0)
        text += QStringLiteral("\n%1 行目、%2 番目の項目: ").arg(line).arg(field);
    else if (line > 0)
        text += QStringLiteral("\n%1 行目: ").arg(line);
    else
        text += QStringLiteral("\n");
    text += reason;
    if (drift)
        text += u'\n' + DriftText(*drift);
    return text;
}

QString SkillFilePath(const QString &programFolder)
{
    return QDir::toNativeSeparators(programFolder) + QDir::separator() + QStringLiteral("skill.txt");
}

namespace {

QString SavedAsText(const char *encoding)
{
    return QStringLiteral("ファイルが %1 で保存されています。Shift_JIS で保存し直してください").arg(QLatin1String(encoding));
}

// Reads one record's twelve fields in the file's order, noting where each stood on
// its line. On failure, `field` names the culprit (1 to 12); `idLine` is where the
// record's id was found, and `idMisplaced` whether it stood out of its place.
bool ReadRecord(FieldReader &reader, RecordLines &lines, SkillRecord &r, int &field, int &idLine, bool &idMisplaced)
{
    field = 0;
    auto noted = [&](bool ok) {
        // A number field that holds no number was read all the same, in its place.
        if (ok || reader.error() == FieldError::NotANumber || reader.error() == FieldError::OutOfRange)
            lines.noteField(field, reader.fieldLine(), reader.fieldOnLine(), reader.openQuoteTookComma());
        return ok;
    };
    auto text = [&](QString &out) {
        ++field;
        return noted(reader.readText(out));
    };
    auto number = [&](std::int16_t &out) {
        ++field;
        return noted(reader.readNumber(out));
    };
    if (!number(r.id))
        return false;
    idLine = reader.fieldLine();
    idMisplaced = lines.lastFieldMisplaced();
    return text(r.kto) && text(r.category) && text(r.name) && text(r.cost) && text(r.strOrDef) && text(r.lim)
        && text(r.range) && number(r.extra) && text(r.kata) && text(r.info1) && text(r.info2);
}

// The fields of a line too full are counted up to its end, though the error was found
// before it: read on, only to count, where nothing else will be read. A line without
// end is counted up to a point, so the message never waits on it.
void CountToLineEnd(FieldReader &reader, LineDrift &drift)
{
    constexpr int mostCounted = 1000;
    if (drift.ranOn() || drift.line != reader.currentLine())
        return;
    QString ignored;
    while (reader.currentLine() == drift.line) {
        if (drift.fields >= mostCounted) {
            drift.fieldsAtLeast = true;
            return;
        }
        if (!reader.readText(ignored)) {
            drift.fieldsAtLeast = reader.error() != FieldError::EndOfInput;
            return;
        }
        drift.fields = reader.fieldOnLine();
    }
}

// An error found in fields out of their place says where they left it. When a quote
// left open took in the commas of that line, the player is sent to the quote, and told
// what it led to and where.
SkillFileError WithDrift(SkillFileError error, FieldReader &reader, std::optional<LineDrift> drift)
{
    if (!drift)
        return error;
    if (drift->quote) {
        return SkillFileError{error.file, drift->quote->line, drift->quote->field,
                              QStringLiteral("二重引用符が閉じられていません。この項目から後の項目がずれて、%1 行目で"
                                             "「%2」となりました")
                                  .arg(error.line)
                                  .arg(error.reason),
                              std::nullopt};
    }
    // A record cut short on the line the error names already says so.
    if (drift->ranOn() && drift->line == error.line)
        return error;
    CountToLineEnd(reader, *drift);
    error.drift = drift;
    return error;
}

} // namespace

std::optional<SkillFileError> LoadSkillTable(QIODevice &device, SkillTable &table)
{
    FieldReader reader(device);
    Utf8Evidence utf8;
    reader.watchBytes([&utf8](QByteArrayView bytes) { utf8.feed(bytes); });
    // Read as CP932, the first id of a UTF-16 file, or of one marked as UTF-8, would only
    // be "no number", which says nothing of the real mistake.
    switch (EncodingByFirstBytes(reader.inputStart(3))) {
    case ForeignEncoding::Utf8:
        return SkillFileError{QString(), 1, 1, SavedAsText("UTF-8"), std::nullopt};
    case ForeignEncoding::Utf16:
        return SkillFileError{QString(), 1, 1, SavedAsText("UTF-16"), std::nullopt};
    case ForeignEncoding::None:
        break;
    }
    RecordLines lines;
    int i = 0;
    // Blank lines between records (and after the last) carry nothing, so they are skipped
    // rather than read as a record of empty fields.
    while (!reader.atEndSkippingBlankLines()) {
        if (i == skillTableSize) {
            // Only a line too full makes more records than lines.
            return WithDrift(SkillFileError{QString(), reader.currentLine(), 0,
                                            QStringLiteral("レコードが %1 件を超えています").arg(skillTableSize),
                                            std::nullopt},
                             reader, lines.firstOverfullLine());
        }
        const int recordLine = reader.currentLine();
        SkillRecord &record = table[i];
        int field = 0;
        int idLine = 0;
        bool idMisplaced = false;
        if (!ReadRecord(reader, lines, record, field, idLine, idMisplaced)) {
            const FieldError failure = reader.error();
            // A record cut off by the end of the file is reported where it began.
            const int line = failure == FieldError::EndOfInput ? recordLine : reader.fieldLine();
            const SkillFileError error{QString(), line, field, FieldErrorText(failure), std::nullopt};
            // Fields out of place can end the file early or put text where a number
            // belongs; they cannot make a field too long, put text after a quote or
            // fail the device.
            if (failure == FieldError::EndOfInput)
                return WithDrift(error, reader, lines.driftAtEnd());
            const bool textForNumber = failure == FieldError::NotANumber || failure == FieldError::OutOfRange;
            return textForNumber && lines.lastFieldMisplaced() ? WithDrift(error, reader, lines.drift()) : error;
        }
        // The id is used later to look records up, so it must name one.
        if (record.id < 0 || record.id > lastRecordIndex) {
            const SkillFileError error{
                QString(), idLine, 1,
                QStringLiteral("番号 %1 が 0 から %2 の範囲にありません").arg(record.id).arg(lastRecordIndex),
                std::nullopt};
            return idMisplaced ? WithDrift(error, reader, lines.drift()) : error;
        }
        ++i;
    }
    if (reader.error() == FieldError::ReadFailed)
        return SkillFileError{QString(), 0, 0, FieldErrorText(FieldError::ReadFailed), std::nullopt};
    // Saved as UTF-8 without a mark, the file loads with every text garbled: only the
    // whole of it shows what it is.
    if (utf8.endsAsUtf8())
        return SkillFileError{QString(), utf8.firstJapaneseLine(), 0, SavedAsText("UTF-8"), std::nullopt};
    return std::nullopt;
}

namespace {

// The common reasons in the player's language; anything rarer keeps the system's words.
QString OpenFailureReason(const QString &path, const QFile &file)
{
    const QFileInfo info(path);
    // exists() follows a link; a link that leads nowhere (or round in a loop) is there all the same.
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("リンクですが、リンク先のファイルがありません");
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
        return SkillFileError{path, 0, 0, OpenFailureReason(path, file), std::nullopt};
    std::optional<SkillFileError> error = LoadSkillTable(file, table);
    if (error)
        error->file = path;
    return error;
}
