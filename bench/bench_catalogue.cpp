// Reading skill.txt: LoadSkillTable on a full 501-record file against the floor
// any loader pays, reading the same bytes and decoding them to text.

#include "full_catalogue.h"
#include "ratio_reporter.h"
#include "steady_heap.h"

#include "catalogue/cp932.h"
#include "catalogue/skill_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

QString catalogueFile;

// From disk, as start-up does it: open, read, parse into a fresh table. Making and
// freeing the table is no part of loading (the window owns one for its whole run).
void BM_LoadSkillTable(benchmark::State &state)
{
    std::unique_ptr<SkillTable> table;
    for (auto _ : state) {
        state.PauseTiming();
        table = std::make_unique<SkillTable>();
        state.ResumeTiming();
        auto error = LoadSkillTable(catalogueFile, *table);
        if (error) {
            state.SkipWithError(qPrintable(error->message()));
            break;
        }
        benchmark::DoNotOptimize(table->at(lastRecordIndex).name.size());
    }
}
BENCHMARK(BM_LoadSkillTable)->Unit(benchmark::kMicrosecond);

// The floor: open, read every byte, decode to one string.
void BM_ReadAndDecode(benchmark::State &state)
{
    for (auto _ : state) {
        QFile file(catalogueFile);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the catalogue");
            break;
        }
        const QString text = cp932::decode(file.readAll());
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMicrosecond);

// The same pair from memory, so file-system cost does not hide the parser's.
void BM_LoadSkillTableFromMemory(benchmark::State &state)
{
    const QByteArray bytes = FullCatalogueBytes();
    std::unique_ptr<SkillTable> table;
    for (auto _ : state) {
        state.PauseTiming();
        table = std::make_unique<SkillTable>();
        state.ResumeTiming();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (LoadSkillTable(buffer, *table)) {
            state.SkipWithError("the catalogue did not load");
            break;
        }
        benchmark::DoNotOptimize(table->at(lastRecordIndex).name.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LoadSkillTableFromMemory)->Unit(benchmark::kMicrosecond);

void BM_DecodeFromMemory(benchmark::State &state)
{
    const QByteArray bytes = FullCatalogueBytes();
    for (auto _ : state) {
        const QString text = cp932::decode(bytes);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeFromMemory)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char *argv[])
{
    KeepHeap();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir dir;
    catalogueFile = dir.filePath(QStringLiteral("skill.txt"));
    QFile file(catalogueFile);
    const QByteArray bytes = FullCatalogueBytes();
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the catalogue into a temporary folder\n");
        return 1;
    }
    file.close();
    std::printf("catalogue: %d records, %lld bytes\n", skillTableSize, static_cast<long long>(bytes.size()));

    RatioReporter reporter({
        {"BM_LoadSkillTable", "BM_ReadAndDecode", 2.0},
        {"BM_LoadSkillTableFromMemory", "BM_DecodeFromMemory", 2.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
