// The encoding rule for skill.txt, over catalogues drawn from arbitrary bytes: the
// UTF-8 and UTF-16 forms of a catalogue holding Japanese text are refused, naming the
// encoding; its Shift_JIS form loads, and so do one of ASCII alone and one of half-width
// kana whose Shift_JIS bytes are valid UTF-8 throughout.

#include "catalogue/cp932.h"
#include "catalogue/skill_file.h"
#include "fuzz_check.h"
#include "tests/generated_catalogue.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::optional<SkillFileError> Load(QByteArray bytes)
{
    auto table = std::make_unique<SkillTable>();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadSkillTable(buffer, *table);
}

bool RefusedAs(const std::optional<SkillFileError> &error, const char *encoding)
{
    return error && error->reason.startsWith(QStringLiteral("ファイルが %1 で保存されています").arg(QLatin1String(encoding)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Each draw takes the next two bytes of the input, and 0 once it has run out.
    std::size_t used = 0;
    const Draw draw = [&](int n) {
        int value = 0;
        for (int i = 0; i < 2 && used < size; ++i)
            value = value * 256 + data[used++];
        return value % n;
    };
    for (const Script script : {Script::Japanese, Script::Ascii, Script::HalfWidthKanaAsUtf8}) {
        const QString text = GeneratedCatalogue(draw, script);
        QByteArray sjis;
        FUZZ_CHECK(cp932::encode(text, sjis));
        FUZZ_CHECK(!Load(sjis));
        if (script != Script::Japanese)
            continue;
        FUZZ_CHECK(RefusedAs(Load(text.toUtf8()), "UTF-8"));
        FUZZ_CHECK(RefusedAs(Load("\xEF\xBB\xBF" + text.toUtf8()), "UTF-8"));
        for (const bool bigEndian : {false, true}) {
            for (const bool mark : {false, true})
                FUZZ_CHECK(RefusedAs(Load(Utf16Bytes(text, bigEndian, mark)), "UTF-16"));
        }
    }
    return 0;
}
