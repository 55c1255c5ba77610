// Reading skill.txt: LoadSkillTable on a full 501-record file, against a budget of
// one millisecond, far below what a player could notice at start-up.

#include "budget_reporter.h"
#include "full_catalogue.h"
#include "steady_heap.h"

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

// The same from memory, so file-system cost does not hide the reader's.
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

    BudgetReporter reporter({{"BM_LoadSkillTable", 1000}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printBudgets();
    benchmark::Shutdown();
    return 0;
}
