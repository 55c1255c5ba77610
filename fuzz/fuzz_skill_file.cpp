// skill.txt from arbitrary bytes: either a table whose ids all name a record, or
// an error that says what went wrong and where. Reading the same bytes in small
// pieces must give exactly the same outcome.

#include "catalogue/field_reader.h"
#include "catalogue/skill_file.h"
#include "fuzz_check.h"
#include "tests/trickle_device.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Lines as the reader counts them: CR LF, lone CR and lone LF each end one.
// Line-end bytes are never part of a CP932 pair, so raw bytes can be counted.
int LineCount(const QByteArray &bytes)
{
    int lines = 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

bool FieldFits(const QString &text)
{
    return text.size() <= maxFieldLength && !text.contains(u'\r') && !text.contains(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    auto table = std::make_unique<SkillTable>();
    std::optional<SkillFileError> error;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        error = LoadSkillTable(buffer, *table);
    }

    if (error) {
        FUZZ_CHECK(!error->reason.isEmpty());
        FUZZ_CHECK(error->line >= 0 && error->line <= LineCount(bytes));
        FUZZ_CHECK(error->field >= 0 && error->field <= 12);
        FUZZ_CHECK(error->file.isEmpty());
        FUZZ_CHECK(!error->message().isEmpty());
    } else {
        for (const SkillRecord &r : *table) {
            FUZZ_CHECK(r.id >= 0 && r.id <= lastRecordIndex);
            for (const QString *text : {&r.name, &r.kto, &r.category, &r.cost, &r.strOrDef, &r.lim, &r.range,
                                        &r.kata, &r.info1, &r.info2})
                FUZZ_CHECK(FieldFits(*text));
        }
    }

    // The same bytes in reads of 1 to 7 bytes, the pattern taken from the input.
    QList<int> steps;
    for (const char b : bytes.left(8))
        steps.append(1 + std::uint8_t(b) % 7);
    TrickleDevice trickle(bytes, steps);
    auto trickled = std::make_unique<SkillTable>();
    const std::optional<SkillFileError> trickleError = LoadSkillTable(trickle, *trickled);
    FUZZ_CHECK(bool(error) == bool(trickleError));
    if (error) {
        FUZZ_CHECK(error->line == trickleError->line);
        FUZZ_CHECK(error->field == trickleError->field);
        FUZZ_CHECK(error->reason == trickleError->reason);
    } else {
        FUZZ_CHECK(*table == *trickled);
    }

    // A device that fails somewhere, at the latest where the end would have been,
    // never passes for a complete catalogue.
    const qsizetype failAfter = bytes.isEmpty() ? 0 : std::uint8_t(bytes.back()) * bytes.size() / 255;
    TrickleDevice failing(bytes, steps, failAfter);
    auto partial = std::make_unique<SkillTable>();
    const std::optional<SkillFileError> failure = LoadSkillTable(failing, *partial);
    FUZZ_CHECK(failure && !failure->reason.isEmpty());
    return 0;
}
