// The deck: sorting, saving and loading a full deck, and a burst of slot presses
// through the real window on the offscreen platform.

#include "full_catalogue.h"
#include "steady_heap.h"

#include "catalogue/skill_file.h"
#include "deck/deck_file.h"
#include "deck/sort.h"
#include "window/widgets/form1.h"
#include "window/null_window_ops.h"
#include "window/widgets/slot_label.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The logic's own cost, with nothing on screen to update.
using NullWindow = NullWindowOps;

QTemporaryDir *workDir = nullptr;
Form1 *window = nullptr;

const SkillTable &Table()
{
    return window->editorState().skillTable;
}

// Ten records of mixed categories, three copies each, in an order far from sorted:
// what a player's deck looks like before ソート.
Deck FullDeck()
{
    const SkillTable &table = Table();
    std::array<RecordIndex, 10> picks{};
    int found = 0;
    for (int i = lastRecordIndex; i > 0 && found < 10; i -= 37)
        picks[found++] = table[i].id;
    Deck deck{};
    for (int k = 0; k < slotCount; ++k)
        deck[k] = picks[(k * 7) % 10];
    return deck;
}

WindowOps &Ops(benchmark::State &state, NullWindow &null)
{
    return state.range(0) == 0 ? static_cast<WindowOps &>(null) : *window;
}

void SetLabel(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "logic only" : "through Form1");
}

void BM_SortDeck(benchmark::State &state)
{
    NullWindow null;
    WindowOps &ops = Ops(state, null);
    const Deck unsorted = FullDeck();
    Deck deck{};
    for (auto _ : state) {
        deck = unsorted;
        if (!SortDeck(deck, Table(), ops)) {
            state.SkipWithError("the sort overflowed");
            break;
        }
        benchmark::DoNotOptimize(deck);
    }
    SetLabel(state);
}
BENCHMARK(BM_SortDeck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Save then load, as 保存 and 読み込み do, through a real file.
void BM_WriteReadDeck(benchmark::State &state)
{
    NullWindow null;
    WindowOps &ops = Ops(state, null);
    Deck deck = FullDeck();
    SortDeck(deck, Table(), null);
    const QString path = workDir->filePath(QStringLiteral("deck.txt"));
    Deck loaded{};
    for (auto _ : state) {
        if (!WriteDeckFile(path, deck, Table()) || !ReadDeckFile(path, loaded, Table(), ops)) {
            state.SkipWithError("the deck did not survive the round trip");
            break;
        }
    }
    if (loaded != deck)
        state.SkipWithError("the loaded deck differs from the saved one");
    SetLabel(state);
}
BENCHMARK(BM_WriteReadDeck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A thousand clicks on the slots, each placing a skill: the skill in hand alternates
// between two sets of ten every round of thirty, so no press meets the three-copy
// limit and every one repaints its slot. Range 1 lets the window paint after each
// press, as it would between a player's clicks; range 0 paints once at the end.
void BM_SlotPressBurst(benchmark::State &state)
{
    constexpr int presses = 1000;
    const bool paintEach = state.range(0) == 1;
    std::array<RecordIndex, 20> skills{};
    for (int n = 0; n < 20; ++n)
        skills[n] = Table()[1 + 23 * n].id;
    // The window offers no setter for the skill in hand (the list sets it); the
    // bench plays the list's part on the window's own, non-const state.
    auto &editor = const_cast<EditorState &>(window->editorState());
    long long i = 0; // keeps counting across iterations, so rounds keep alternating
    for (auto _ : state) {
        for (int p = 0; p < presses; ++p, ++i) {
            const int k = int(i % slotCount);
            editor.currentSkill = skills[(i / slotCount % 2) * 10 + k / 3];
            QTest::mouseClick(window->ase[k], Qt::LeftButton, {}, QPoint(20, 7));
            if (paintEach)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    const int k = int((i - 1) % slotCount);
    if (editor.deck[k] != skills[((i - 1) / slotCount % 2) * 10 + k / 3])
        state.SkipWithError("the last press did not place its skill");
    state.SetItemsProcessed(state.iterations() * presses);
    state.SetLabel(paintEach ? "painted after each press" : "painted once");
}
BENCHMARK(BM_SlotPressBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    KeepHeap();
    // The window needs no display: Qt's offscreen platform paints into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("skill.txt")));
    const QByteArray bytes = FullCatalogueBytes();
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the catalogue into a temporary folder\n");
        return 1;
    }
    file.close();
    workDir = &dir;

    Form1 form(dir.path());
    if (const auto error = form.startUp()) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message()));
        return 1;
    }
    form.show();
    QCoreApplication::processEvents();
    window = &form;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
