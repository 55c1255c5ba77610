#include "deck/deck_entry.h"

#include "catalogue/cp932.h"
#include "catalogue/field_reader.h"

#include <QBuffer>

namespace {

const QString countMark = QStringLiteral(" *");

// A line is read on its own: every line ends with CR LF, which ends a field even
// inside quotes, so what stands before it in the file cannot change its reading.
bool ReadsBackAs(QByteArray line, const DeckEntry &entry)
{
    QBuffer buffer(&line);
    buffer.open(QIODevice::ReadOnly);
    FieldReader reader(buffer);
    QString field;
    if (!reader.readText(field) || !reader.atEnd())
        return false;
    return ParseDeckEntry(field) == entry;
}

} // namespace

std::optional<DeckEntry> ParseDeckEntry(const QString &field)
{
    const qsizetype s = field.indexOf(countMark);
    if (s < 0)
        return DeckEntry{field, 1};
    std::int16_t count = 0;
    if (ParseInt16(QStringView(field).sliced(s + countMark.size()), count) != NumberParse::Ok)
        return std::nullopt;
    return DeckEntry{field.first(s), count};
}

std::optional<QByteArray> DeckEntryLine(const DeckEntry &entry)
{
    QString text = entry.name;
    if (entry.count > 1)
        text += countMark + QString::number(entry.count);
    // Plain first, so that every file that needs no quotes stays as it always was.
    for (const QString &form : {text, QLatin1Char('"') + text + QLatin1Char('"')}) {
        QByteArray line;
        if (!cp932::encode(form + QStringLiteral("\r\n"), line))
            return std::nullopt; // both forms hold the same characters
        if (ReadsBackAs(line, entry))
            return line;
    }
    return std::nullopt;
}
