// The deck driven by long random sequences of the user's actions against a fake
// window, with the rules that must hold after every step checked each time.
// A failure names the seed, the step and the last actions, so it can be replayed.

#include "browser/detail_panel.h"
#include "catalogue/vocabulary.h"
#include "deck/deck_commands.h"
#include "deck/slot_interaction.h"
#include "deck_file_model.h"
#include "fake_window.h"
#include "test_support.h"
#include "window/editor_state.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <optional>
#include <random>

namespace {

const QString loadError = QStringLiteral("読み込みエラー");
const QString overwriteQuestion = QStringLiteral("上書きしますか？");
const QString saveError = QStringLiteral("保存エラー");

// Distinct plain names over all six categories, two unlisted and two "-" records.
SkillTable PlainCatalogue()
{
    return MakeTable({
        {"攻撃", "念弾"},   // 1
        {"攻撃", "光線"},   // 2
        {"守備", "根の壁"}, // 3
        {"守備", "盾"},     // 4
        {"消去", "闇消し"}, // 5
        {"状態", "金縛り"}, // 6
        {"状態", "眠り"},   // 7
        {"特殊", "透視"},   // 8
        {"環境", "聖域"},   // 9
        {"環境", "霧"},     // 10
        {"", "無色"},       // 11: unlisted
        {"其他", "異端"},   // 12: unlisted
        {"-", "灰"},        // 13: "-" but not the filler
        {"-", "塵"},        // 14
        {"攻撃", "雷"},     // 15: an attack far from the others
        {"守備", "①の壁"},  // 16
        {"特殊", "ｶﾅ"},     // 17
    });
}

// Duplicate and awkward names: a deck holding the earlier of two records that share
// a name cannot be saved, nor a name with " *", and every other name comes back as
// itself.
SkillTable TrickyCatalogue()
{
    return MakeTable({
        {"攻撃", "念弾"},        // 1
        {"攻撃", "念弾"},        // 2: same name, same category
        {"守備", "双子"},        // 3
        {"状態", "双子"},        // 4: same name, other category
        {"攻撃", "光れ,弾けろ"}, // 5: a comma
        {"消去", "星 *屑"},      // 6: the count mark inside
        {"特殊", ""},            // 7: no name
        {"環境", "後ろ空白 "},   // 8: a trailing blank
        {"-", "灰"},             // 9
        {"", "念弾"},            // 10: unlisted, named like 1 and 2
        {"環境", "雪"},          // 11
        {"守備", " 前空白"},     // 12: a leading blank
        {"特殊", "影"},          // 13
        {"消去", "風"},          // 14
    });
}

// Every record of the table used, so high indices are placed, sorted and saved too.
SkillTable LargeCatalogue()
{
    SkillTable table;
    table[0].name = fillerName;
    table[0].category = QStringLiteral("-");
    for (int i = 1; i <= lastRecordIndex; ++i) {
        table[i].id = static_cast<RecordIndex>(i);
        const int kind = i % 8;
        table[i].category = kind < categoryCount ? categoryTexts[kind]
                            : kind == categoryCount ? QStringLiteral("-")
                                                    : QStringLiteral("他");
        table[i].name = QStringLiteral("技%1").arg(i);
    }
    return table;
}

int LastUsedRecord(const SkillTable &table)
{
    int last = 0;
    for (int i = 0; i <= lastRecordIndex; ++i) {
        if (!table[i].name.isEmpty() || !table[i].category.isEmpty())
            last = i;
    }
    return last;
}

// Names put together from the pieces that a deck file's line finds hard: separators,
// blanks and tabs at either end, double quotes, the count mark, nothing at all,
// characters with two CP932 forms and a lone lead byte. Few plain pieces, so names
// are often shared; now and then record 0 is not the filler.
SkillTable AwkwardCatalogue(quint32 seed)
{
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return int(rng() % quint32(n)); };
    const QString pieces[] = {
        QStringLiteral(","), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\""), QStringLiteral(" *"),
        QStringLiteral("念"), QStringLiteral("A"), QStringLiteral("纊"), QStringLiteral("∵"), QStringLiteral("9"),
        QString(QChar(0xDC82)), // the escape of a lone 0x82, as skill.txt can give
    };
    const auto name = [&] {
        QString text;
        for (int n = pick(4); n > 0; --n)
            text += pieces[pick(int(std::size(pieces)))];
        return text;
    };
    const QString others[] = {QStringLiteral("-"), QString(), QStringLiteral("他")};
    SkillTable table = MakeTable({});
    if (pick(3) == 0)
        table[0].name = name();
    const int records = 12 + pick(20);
    for (int i = 1; i <= records; ++i) {
        table[i].id = RecordIndex(i);
        const int kind = pick(9);
        table[i].category = kind < categoryCount ? categoryTexts[kind] : others[kind - categoryCount];
        table[i].name = name();
    }
    return table;
}

bool Unlisted(const SkillTable &table, RecordIndex r)
{
    return SlotColour(table[r].category).unlisted;
}

// Sort key: the six categories in order, then everything named like the filler.
int SortGroup(const SkillTable &table, RecordIndex r)
{
    for (int i = 0; i < categoryCount; ++i) {
        if (table[r].category == categoryTexts[i])
            return i;
    }
    return table[r].name == fillerName ? categoryCount : categoryCount + 1;
}

QString DeckText(const Deck &deck)
{
    QStringList cells;
    for (RecordIndex r : deck)
        cells << QString::number(r);
    return cells.join(u' ');
}

std::array<int, skillTableSize> Counts(const Deck &deck)
{
    std::array<int, skillTableSize> counts{};
    for (RecordIndex r : deck)
        ++counts[r];
    return counts;
}

QList<QByteArray> Lines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

class DeckRun
{
public:
    DeckRun(const SkillTable &table, quint32 seed, const QString &folder)
        : rng(seed)
        , dir(folder)
        , lastUsed(LastUsedRecord(table))
    {
        state.skillTable = table;
        for (int i = 0; i < poolSize; ++i)
            pool << dir.filePath(QStringLiteral("deck%1.txt").arg(i));
    }

    // One action and every check after it; empty when all held.
    QString step()
    {
        window.log.clear();
        window.messages.clear();
        // Stretches of building, where nothing empties the deck, let it fill up and
        // meet the three-copy limit; the stretches between bring every action.
        ++taken;
        const bool building = (taken / 300) % 2 == 0;
        enum Action { Move, Press, DoubleClick, Show, Clear, Sort, Save, Load };
        static constexpr int buildingWeights[] = {18, 38, 3, 21, 0, 6, 8, 6};
        static constexpr int mixedWeights[] = {18, 24, 8, 14, 3, 6, 11, 16};
        const int *weights = building ? buildingWeights : mixedWeights;
        int roll = pick(100);
        int action = 0;
        while (roll >= weights[action])
            roll -= weights[action++];
        QString problem;
        switch (Action(action)) {
        case Move:
            problem = moveAction();
            break;
        case Press:
            problem = pressAction(building);
            break;
        case DoubleClick:
            problem = doubleClickAction();
            break;
        case Show:
            problem = showAction(building);
            break;
        case Clear:
            problem = clearAction();
            break;
        case Sort:
            problem = sortAction();
            break;
        case Save:
            problem = saveAction();
            break;
        case Load:
            problem = loadAction(!building);
            break;
        }
        if (problem.isEmpty())
            problem = checkAlways();
        return problem;
    }

    QString recentActions() const
    {
        QStringList lines;
        for (const QString &action : history)
            lines << QStringLiteral("  ") + action;
        return lines.join(u'\n');
    }

    // How often a saved deck was loaded back and compared, and how many saves were
    // refused, so that a session shows what it has tried.
    int roundTripsChecked() const { return roundTrips; }
    int refusedSaves() const { return refused; }
    int quotedSaves() const { return quoted; }

private:
    static constexpr int poolSize = 4;
    // A skill fills at most three slots; kept apart from the product's own constant.
    static constexpr int copyLimit = 3;
    static constexpr std::size_t historySize = 10;

    int pick(int n) { return int(rng() % quint32(n)); }

    void note(const QString &action)
    {
        history.push_back(QStringLiteral("step %1: %2").arg(taken).arg(action));
        if (history.size() > historySize)
            history.pop_front();
    }

    QString moveAction()
    {
        const int k = pick(slotCount);
        note(QStringLiteral("MoveHighlight %1").arg(k));
        MoveHighlight(state.hoverSlot, window, k);
        return {};
    }

    // The shown skill lands in the slot unless it already fills three; a record
    // of unlisted category lands as the empty record and becomes the shown one.
    QString pressAction(bool building)
    {
        // While building, presses go mostly to empty slots, as a user filling a deck would.
        int k = pick(slotCount);
        if (building && pick(4) != 0) {
            for (int tries = 0; tries < slotCount && state.deck[k] != 0; ++tries)
                k = (k + 1) % slotCount;
        }
        note(QStringLiteral("SlotButtonDown %1 (current %2)").arg(k).arg(state.currentSkill));
        const Deck before = state.deck;
        const RecordIndex shown = state.currentSkill;
        const RecordIndex expected = Unlisted(state.skillTable, shown) ? RecordIndex(0) : shown;
        SlotButtonDown(state.deck, state.skillTable, state.currentSkill, window, k);
        shadowCurrent = expected;
        if (QString p = othersUnchanged(before, k); !p.isEmpty())
            return p;
        if (state.deck[k] == expected)
            return {};
        const int copies = Counts(before)[expected];
        if (state.deck[k] != before[k] || expected == 0 || copies < copyLimit)
            return QStringLiteral("slot %1 holds %2 after a press with %3 shown (%4 copies before); deck %5")
                .arg(k)
                .arg(state.deck[k])
                .arg(shown)
                .arg(copies)
                .arg(DeckText(state.deck));
        return {};
    }

    QString doubleClickAction()
    {
        const int k = pick(slotCount);
        note(QStringLiteral("SlotDoubleClick %1").arg(k));
        const Deck before = state.deck;
        SlotDoubleClick(state.deck, state.skillTable, window, k);
        if (QString p = othersUnchanged(before, k); !p.isEmpty())
            return p;
        if (state.deck[k] != 0)
            return QStringLiteral("slot %1 holds %2 after a double click").arg(k).arg(state.deck[k]);
        return {};
    }

    QString showAction(bool building)
    {
        // Half the time among the first records, so the three-copy limit is met
        // in a large catalogue as well; now and then a record past the catalogue.
        // While building, a skill of one of the six categories is chosen.
        int p = 0;
        for (int tries = 0; tries < 8; ++tries) {
            const int roll = pick(20);
            p = roll == 0 ? pick(skillTableSize) : roll < 10 ? pick(std::min(lastUsed, 12) + 1) : pick(lastUsed + 1);
            if (!building || SortGroup(state.skillTable, RecordIndex(p)) < categoryCount)
                break;
        }
        note(QStringLiteral("ShowSkill %1").arg(p));
        ShowSkill(state.skillTable, RecordIndex(p), state.currentSkill, window);
        shadowCurrent = RecordIndex(p);
        if (window.label(1) != state.skillTable[p].name)
            return QStringLiteral("label 1 shows \"%1\" for record %2").arg(window.label(1)).arg(p);
        return {};
    }

    QString clearAction()
    {
        note(QStringLiteral("ClearCommand"));
        ClearCommand(state.deck, state.skillTable, window);
        if (state.deck != Deck{})
            return QStringLiteral("deck after clear: %1").arg(DeckText(state.deck));
        return {};
    }

    QString sortAction()
    {
        note(QStringLiteral("SortCommand"));
        const Deck before = state.deck;
        SortCommand(state.deck, state.skillTable, window);
        if (!window.messages.isEmpty())
            return QStringLiteral("sort showed %1").arg(window.messages.join(u'|'));
        return checkSorted(before);
    }

    QString saveAction()
    {
        const int roll = pick(10);
        const bool yes = pick(2) == 0;
        std::optional<QString> answer;
        if (roll == 0)
            answer = std::nullopt;
        else if (roll == 1)
            answer = QString();
        else if (roll == 2) {
            // A name that does not exist yet.
            answer = dir.filePath(QStringLiteral("fresh.txt"));
            QFile::remove(*answer);
            saved.remove(*answer);
        } else
            answer = pool[pick(poolSize)];
        const bool existed = answer && !answer->isEmpty() && QFile::exists(*answer);
        note(QStringLiteral("SaveCommand to %1%2, yes=%3")
                 .arg(answer ? QFileInfo(*answer).fileName() : QStringLiteral("(cancel)"))
                 .arg(existed ? QStringLiteral(" (exists)") : QString())
                 .arg(yes));
        window.saveAnswer = answer;
        window.yesAnswer = yes;
        const QMap<QString, QByteArray> filesBefore = folderFiles();
        const Deck before = state.deck;
        SaveCommand(state.deck, state.skillTable, window);
        const QMap<QString, QByteArray> filesAfter = folderFiles();

        // A save that goes ahead sorts the deck first; it is then written, or refused
        // with a message when some line cannot carry its name back.
        const bool goesAhead = answer && !answer->isEmpty() && (!existed || yes);
        const std::optional<QString> expectedText =
            goesAhead ? ExpectedFileText(state.deck, state.skillTable) : std::nullopt;
        QStringList expectedMessages = existed ? QStringList{overwriteQuestion} : QStringList{};
        if (goesAhead && !expectedText)
            expectedMessages << saveError;
        if (window.messages != expectedMessages)
            return QStringLiteral("save of %1 showed [%2], expected [%3]")
                .arg(DeckText(state.deck), window.messages.join(u'|'), expectedMessages.join(u'|'));
        if (goesAhead) {
            if (QString p = checkSorted(before); !p.isEmpty())
                return QStringLiteral("after save: ") + p;
        }
        if (!expectedText) {
            if (!goesAhead && state.deck != before)
                return QStringLiteral("a save that did not happen changed the deck from %1 to %2")
                    .arg(DeckText(before), DeckText(state.deck));
            if (filesAfter != filesBefore)
                return QStringLiteral("a save that did not happen changed the folder: %1")
                    .arg(QStringList(filesAfter.keys()).join(u' '));
            if (goesAhead)
                ++refused;
            return {};
        }
        QMap<QString, QByteArray> othersBefore = filesBefore;
        QMap<QString, QByteArray> othersAfter = filesAfter;
        const QString name = QFileInfo(*answer).fileName();
        othersBefore.remove(name);
        if (!othersAfter.contains(name))
            return QStringLiteral("save left no file %1").arg(name);
        othersAfter.remove(name);
        if (othersAfter != othersBefore)
            return QStringLiteral("save touched other files or left some behind: %1")
                .arg(QStringList(filesAfter.keys()).join(u' '));
        // One line per group of equal slots, each as it is where that reads back, else quoted.
        const QString text = cp932::decode(filesAfter[name]);
        if (text != *expectedText)
            return QStringLiteral("saved deck %1 as \"%2\", expected \"%3\"").arg(DeckText(state.deck), text, *expectedText);
        saved[*answer] = state.deck;
        if (text.startsWith(u'"') || text.contains(QStringLiteral("\n\"")))
            ++quoted;
        return {};
    }

    enum class LoadKind { Saved, RandomBytes, Truncated, BadCount, Missing, Cancel };

    QString loadAction(bool damage)
    {
        // Without damage only saved files are loaded, or the dialog is cancelled.
        const int roll = damage ? pick(20) : pick(2) == 0 ? 0 : 19;
        LoadKind kind = roll < 8    ? LoadKind::Saved
                        : roll < 11 ? LoadKind::RandomBytes
                        : roll < 14 ? LoadKind::Truncated
                        : roll < 16 ? LoadKind::BadCount
                        : roll < 18 ? LoadKind::Missing
                                    : LoadKind::Cancel;
        const QStringList existing = saved.keys();
        if (existing.isEmpty() && (kind == LoadKind::Saved || kind == LoadKind::Truncated))
            kind = damage ? LoadKind::RandomBytes : LoadKind::Cancel;
        const QString source = existing.isEmpty() ? QString() : existing[pick(int(existing.size()))];
        const QString damaged = dir.filePath(QStringLiteral("damaged.txt"));

        QString path;
        QString what;
        bool mustFail = false;
        std::optional<Deck> mustGive; // what a successful load has to give
        switch (kind) {
        case LoadKind::Saved:
            path = source;
            what = QFileInfo(source).fileName();
            // Every deck that was saved loads back as itself, shared names or not.
            mustGive = saved[source];
            break;
        case LoadKind::RandomBytes: {
            const QByteArray bytes = randomFile();
            if (!WriteAll(damaged, bytes))
                return QStringLiteral("cannot write %1").arg(damaged);
            path = damaged;
            what = QStringLiteral("random bytes %1").arg(QString::fromLatin1(bytes.toHex()));
            break;
        }
        case LoadKind::Truncated: {
            const QByteArray whole = ReadAll(source);
            const QList<QByteArray> lines = Lines(whole);
            QByteArray cut;
            if (pick(2) == 0) {
                // Whole lines kept, the last one with or without its line end.
                const int kept = pick(int(lines.size()) + 1);
                for (int i = 0; i < kept; ++i)
                    cut += lines[i] + "\r\n";
                int read = kept;
                if (kept > 0 && pick(2) == 0) {
                    cut.chop(2);
                    // An empty last line without its line end is no line at all.
                    if (lines[kept - 1].isEmpty())
                        --read;
                }
                mustGive = ExpectedLoad(saved[source], state.skillTable, read);
                what = QStringLiteral("%1 cut to %2 of %3 lines").arg(QFileInfo(source).fileName()).arg(kept).arg(lines.size());
            } else {
                const int at = whole.isEmpty() ? 0 : pick(int(whole.size()));
                cut = whole.left(at);
                what = QStringLiteral("%1 cut to %2 of %3 bytes").arg(QFileInfo(source).fileName()).arg(at).arg(whole.size());
            }
            if (!WriteAll(damaged, cut))
                return QStringLiteral("cannot write %1").arg(damaged);
            path = damaged;
            break;
        }
        case LoadKind::BadCount: {
            const QByteArray bytes = source.isEmpty() ? Sjis(QStringLiteral("念弾 *2\r\n")) : ReadAll(source);
            const QByteArray bad = badCount(bytes);
            if (!WriteAll(damaged, bad))
                return QStringLiteral("cannot write %1").arg(damaged);
            path = damaged;
            mustFail = true;
            what = QStringLiteral("bad count %1").arg(QString::fromLatin1(bad.toHex()));
            break;
        }
        case LoadKind::Missing:
            // No file at all, or a folder where a file should be.
            path = pick(2) == 0 ? dir.filePath(QStringLiteral("missing.txt")) : dir.path();
            mustFail = true;
            what = QStringLiteral("missing %1").arg(path);
            break;
        case LoadKind::Cancel:
            what = QStringLiteral("(cancel)");
            break;
        }
        note(QStringLiteral("LoadCommand %1").arg(what));
        window.openAnswer = path;
        const Deck before = state.deck;
        LoadCommand(state.deck, state.skillTable, window);

        if (kind == LoadKind::Cancel) {
            if (!window.messages.isEmpty() || state.deck != before)
                return QStringLiteral("a cancelled load showed [%1] and changed the deck to %2")
                    .arg(window.messages.join(u'|'), DeckText(state.deck));
            return {};
        }
        const bool failed = !window.messages.isEmpty();
        if (failed) {
            if (window.messages != QStringList{loadError})
                return QStringLiteral("load showed [%1]").arg(window.messages.join(u'|'));
            if (state.deck != Deck{})
                return QStringLiteral("deck after a failed load: %1").arg(DeckText(state.deck));
            if (mustGive)
                return QStringLiteral("load failed where it should give %1").arg(DeckText(*mustGive));
        } else {
            if (mustFail)
                return QStringLiteral("load of a damaged file succeeded with deck %1").arg(DeckText(state.deck));
            if (mustGive && state.deck != *mustGive)
                return QStringLiteral("loaded %1, expected %2").arg(DeckText(state.deck), DeckText(*mustGive));
            if (kind == LoadKind::Saved)
                ++roundTrips;
            // A name stands for the last record that carries it.
            for (int k = 0; k < slotCount; ++k) {
                const RecordIndex r = state.deck[k];
                for (int i = r + 1; r > 0 && i <= lastRecordIndex; ++i) {
                    if (state.skillTable[i].name == state.skillTable[r].name)
                        return QStringLiteral("slot %1 loaded as record %2, but record %3 has the same name").arg(k).arg(r).arg(i);
                }
            }
        }
        return {};
    }

    // Bytes that the deck reader meets often: names, count marks, digits, separators.
    QByteArray randomFile()
    {
        QByteArray bytes;
        const int parts = pick(12);
        for (int i = 0; i < parts; ++i) {
            switch (pick(8)) {
            case 0: {
                // A name with no CP932 form, which only a file from elsewhere could hold, is left out.
                QByteArray name;
                if (cp932::encode(state.skillTable[pick(lastUsed + 1)].name, name))
                    bytes += name;
                break;
            }
            case 1:
                bytes += " *";
                break;
            case 2:
                bytes += QByteArray::number(int(rng() % 40) - 5);
                break;
            case 3:
                bytes += "\r\n";
                break;
            case 4:
                bytes += pick(2) == 0 ? "," : "\"";
                break;
            case 5:
                bytes += pick(2) == 0 ? "\n" : "\r";
                break;
            default:
                for (int n = pick(6); n > 0; --n)
                    bytes += char(rng() & 0xFF);
                break;
            }
        }
        return bytes;
    }

    // Replaces the count of one line with something that is no count. Only a line
    // whose count mark stands after its first character is read for a count.
    QByteArray badCount(const QByteArray &bytes)
    {
        static const QByteArray tokens[] = {"", "x", "40000", "-32769", "1.5", "2x", "+", " 3 4"};
        const QByteArray token = tokens[pick(int(std::size(tokens)))];
        QList<QByteArray> lines = Lines(bytes);
        QList<int> candidates;
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            if (!line.isEmpty() && line[0] != ' ' && line[0] != '\t' && line[0] != '"' && line.indexOf(" *") > 0)
                candidates << i;
        }
        if (candidates.isEmpty()) {
            lines.insert(pick(int(lines.size()) + 1), Sjis(QStringLiteral("念弾 *")) + token);
        } else {
            QByteArray &line = lines[candidates[pick(int(candidates.size()))]];
            line = line.left(line.lastIndexOf(" *") + 2) + token;
        }
        QByteArray out;
        for (const QByteArray &line : lines)
            out += line + "\r\n";
        return out;
    }

    QString othersUnchanged(const Deck &before, int k) const
    {
        for (int j = 0; j < slotCount; ++j) {
            if (j != k && state.deck[j] != before[j])
                return QStringLiteral("slot %1 changed from %2 to %3 by an action on slot %4")
                    .arg(j)
                    .arg(before[j])
                    .arg(state.deck[j])
                    .arg(k);
        }
        return {};
    }

    // The sort keeps every record of a category and drops the other "-" records,
    // puts them in category order, then catalogue order, and sorting again changes nothing.
    QString checkSorted(const Deck &before) const
    {
        const SkillTable &table = state.skillTable;
        const auto countsBefore = Counts(before);
        const auto countsAfter = Counts(state.deck);
        for (int r = 1; r <= lastRecordIndex; ++r) {
            const RecordIndex record = RecordIndex(r);
            const int expected = SortGroup(table, record) <= categoryCount ? countsBefore[r] : 0;
            if (countsAfter[r] != expected)
                return QStringLiteral("record %1 in %2 slots after a sort, expected %3; before %4, after %5")
                    .arg(r)
                    .arg(countsAfter[r])
                    .arg(expected)
                    .arg(DeckText(before), DeckText(state.deck));
        }
        for (int k = 1; k < slotCount; ++k) {
            const RecordIndex a = state.deck[k - 1];
            const RecordIndex b = state.deck[k];
            const int ga = SortGroup(table, a);
            const int gb = SortGroup(table, b);
            if (ga > gb || (ga == gb && a > b))
                return QStringLiteral("slots %1 and %2 out of order after a sort: %3").arg(k - 1).arg(k).arg(DeckText(state.deck));
        }
        EditorState copy = state;
        FakeWindow fresh;
        SortCommand(copy.deck, copy.skillTable, fresh);
        if (copy.deck != state.deck)
            return QStringLiteral("sorting %1 again gives %2").arg(DeckText(state.deck), DeckText(copy.deck));
        return {};
    }

    QString checkAlways() const
    {
        const SkillTable &table = state.skillTable;
        const auto counts = Counts(state.deck);
        for (int r = 1; r <= lastRecordIndex; ++r) {
            if (counts[r] > copyLimit)
                return QStringLiteral("record %1 in %2 slots: %3").arg(r).arg(counts[r]).arg(DeckText(state.deck));
        }
        for (int k = 0; k < slotCount; ++k) {
            const RecordIndex r = state.deck[k];
            if (Unlisted(table, r))
                return QStringLiteral("slot %1 holds record %2 of unlisted category").arg(k).arg(r);
            const FakeWindow::Slot &shown = window.slotState[k];
            if (shown.caption != table[r].name)
                return QStringLiteral("slot %1 shows \"%2\" but holds record %3 \"%4\"").arg(k).arg(shown.caption).arg(r).arg(table[r].name);
            const Colour colour = SlotColour(table[r].category).colour;
            if (shown.back != colour)
                return QStringLiteral("slot %1 is %2 but holds record %3 of colour %4")
                    .arg(k)
                    .arg(FakeWindow::Text(shown.back), QString::number(r), FakeWindow::Text(colour));
        }
        const int hover = state.hoverSlot;
        if (hover < 0 || hover >= slotCount)
            return QStringLiteral("hoverSlot is %1").arg(hover);
        for (int k = 0; k < slotCount; ++k) {
            const Rect normal = layout::slot(k);
            const Rect expected = k == hover ? Rect{normal.left - 1, normal.top - 1, layout::highlightedSlotWidth,
                                                    layout::highlightedSlotHeight}
                                             : normal;
            const FakeWindow::Slot &shown = window.slotState[k];
            if (shown.border != (k == hover) || shown.rect != expected)
                return QStringLiteral("slot %1 (hoverSlot %2) has border %3 at %4,%5 %6x%7, expected %8,%9 %10x%11")
                    .arg(k)
                    .arg(hover)
                    .arg(shown.border)
                    .arg(shown.rect.left)
                    .arg(shown.rect.top)
                    .arg(shown.rect.width)
                    .arg(shown.rect.height)
                    .arg(expected.left)
                    .arg(expected.top)
                    .arg(expected.width)
                    .arg(expected.height);
        }
        if (state.currentSkill != shadowCurrent)
            return QStringLiteral("current skill is %1, expected %2").arg(state.currentSkill).arg(shadowCurrent);
        return {};
    }

    QMap<QString, QByteArray> folderFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files[name] = ReadAll(dir.filePath(name));
        return files;
    }

    std::mt19937 rng;
    QDir dir;
    int lastUsed;
    int roundTrips = 0;
    int refused = 0;
    int quoted = 0; // saves that wrote a line in quotes
    int taken = 0; // steps so far
    EditorState state;
    FakeWindow window;
    RecordIndex shadowCurrent = 0;
    QStringList pool;
    QMap<QString, Deck> saved; // the deck each saved file was last saved from
    std::deque<QString> history;
};

} // namespace

class TestDeckModel : public QObject
{
    Q_OBJECT

private slots:
    void randomSessions_data();
    void randomSessions();
};

void TestDeckModel::randomSessions_data()
{
    QTest::addColumn<int>("catalogue");
    QTest::addColumn<quint32>("seed");
    const char *catalogues[] = {"plain", "tricky", "awkward", "large"};
    for (int c = 0; c < int(std::size(catalogues)); ++c) {
        for (quint32 seed : {1u, 20240607u, 3141592653u})
            QTest::addRow("%s-seed-%u", catalogues[c], seed) << c << seed;
    }
}

void TestDeckModel::randomSessions()
{
    QFETCH(int, catalogue);
    QFETCH(quint32, seed);
    const SkillTable table = catalogue == 0   ? PlainCatalogue()
                             : catalogue == 1 ? TrickyCatalogue()
                             : catalogue == 2 ? AwkwardCatalogue(seed)
                                              : LargeCatalogue();
    // Every save syncs its file to disk; a memory-backed folder, where there is
    // one, keeps thousands of saves quick.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/tst_deck_model-XXXXXX"));
    QVERIFY(dir.isValid());
    DeckRun run(table, seed, dir.path());
    constexpr int steps = 5000;
    for (int step = 1; step <= steps; ++step) {
        const QString problem = run.step();
        if (!problem.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3\nlast actions:\n%4")
                                 .arg(seed)
                                 .arg(step)
                                 .arg(problem, run.recentActions())));
        }
    }
    qInfo("%d saved decks loaded back, %d saves with quoted lines, %d saves refused", run.roundTripsChecked(),
          run.quotedSaves(), run.refusedSaves());
    // A session whose saves were all refused would have shown nothing of the round trip.
    QVERIFY(run.roundTripsChecked() > 0);
}

QTEST_GUILESS_MAIN(TestDeckModel)
#include "tst_deck_model.moc"
