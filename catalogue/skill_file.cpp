#include "catalogue/skill_file.h"

#include "catalogue/field_reader.h"
#include "catalogue/text_arena.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <type_traits>
#include <utility>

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

// The values of the catalogue's small vocabularies, for the whole run. Its strings
// point into it, so it is never destroyed (it needs no destructor); the lock lets
// loads on different threads take turns with it.
TextPool &SharedPool()
{
    static TextPool pool;
    return pool;
}
QBasicMutex sharedPoolLock;
static_assert(std::is_trivially_destructible_v<TextPool>);

constexpr int fieldCount = 12;

// A record on a line of its own with nothing unusual about it, taken in one pass.
// Returns false, having consumed and changed nothing, when the line needs the careful
// reading below (which also finds and names any fault).
bool ReadUsualRecord(FieldReader &reader, TextPool &pool, TextArena &arena, SkillRecord &r, int &idLine)
{
    const QByteArrayView *const f = reader.peekLine(fieldCount);
    if (!f)
        return false;
    // ParseInt16 leaves its result alone unless it is Ok; an empty field means 0.
    std::int16_t id = 0;
    std::int16_t extra = 0;
    const NumberParse idParse = ParseInt16(f[0], id);
    const NumberParse extraParse = ParseInt16(f[8], extra);
    if ((idParse != NumberParse::Ok && idParse != NumberParse::Empty)
        || (extraParse != NumberParse::Ok && extraParse != NumberParse::Empty))
        return false;
    r.id = id;
    r.kto = pool.get(f[1]);
    r.category = pool.get(f[2]);
    r.name = arena.decode(f[3]);
    r.cost = pool.get(f[4]);
    r.strOrDef = pool.get(f[5]);
    r.lim = pool.get(f[6]);
    r.range = pool.get(f[7]);
    r.extra = extra;
    r.kata = pool.get(f[9]);
    r.info1 = arena.decode(f[10]);
    r.info2 = pool.get(f[11]);
    idLine = reader.currentLine();
    reader.takeLine();
    return true;
}

// Reads one record's twelve fields in file order. On failure, `field` names the culprit.
// Fields drawn from a small vocabulary (school, category, cost, ...) go through the
// pool, so the catalogue keeps one copy of each value; names and first info lines
// are mostly unique and are decoded for themselves.
bool ReadRecord(FieldReader &reader, TextPool &pool, SkillRecord &r, int &field, int &idLine)
{
    field = 1;
    if (!reader.readNumber(r.id))
        return false;
    idLine = reader.fieldLine();
    const std::pair<QString *, bool> texts[] = {{&r.kto, true},  {&r.category, true}, {&r.name, false},
                                                {&r.cost, true}, {&r.strOrDef, true}, {&r.lim, true},
                                                {&r.range, true}};
    for (const auto &[text, pooled] : texts) {
        ++field;
        if (!(pooled ? reader.readText(*text, pool) : reader.readText(*text)))
            return false;
    }
    ++field;
    if (!reader.readNumber(r.extra))
        return false;
    const std::pair<QString *, bool> lastTexts[] = {{&r.kata, true}, {&r.info1, false}, {&r.info2, true}};
    for (const auto &[text, pooled] : lastTexts) {
        ++field;
        if (!(pooled ? reader.readText(*text, pool) : reader.readText(*text)))
            return false;
    }
    return true;
}

} // namespace

std::optional<SkillFileError> LoadSkillTable(QIODevice &device, SkillTable &table)
{
    FieldReader reader(device);
    const QMutexLocker locker(&sharedPoolLock);
    TextPool &pool = SharedPool();
    TextArena arena;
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
        int idLine = 0;
        // The usual line goes straight into the table; anything else is read field by
        // field into a record of its own, which reaches the table only when complete.
        if (!ReadUsualRecord(reader, pool, arena, record, idLine)) {
            SkillRecord careful;
            int field = 0;
            if (!ReadRecord(reader, pool, careful, field, idLine)) {
                // A record cut off by the end of the file is reported where it began.
                const int line = reader.error() == FieldError::EndOfInput ? recordLine : reader.fieldLine();
                return SkillFileError{QString(), line, field, FieldErrorText(reader.error())};
            }
            record = std::move(careful);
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
