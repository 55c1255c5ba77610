#include "full_catalogue.h"

#include "catalogue/cp932.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct Category
{
    const char16_t *text;
    int count;
    std::vector<const char16_t *> nouns;
};

// Counts add up to the 500 records after the filler; attack is the largest,
// as it is in the sample, so the start-up list holds a hundred names.
const std::array<Category, 6> categories = {{
    {u"攻撃", 100, {u"槍", u"剣", u"弾", u"砲", u"拳", u"矢", u"斬り", u"突き", u"波動", u"爆破", u"一閃", u"連撃"}},
    {u"守備", 90, {u"盾", u"壁", u"鎧", u"結界", u"守り", u"城壁", u"障壁", u"外套", u"幕"}},
    {u"消去", 70, {u"払い", u"消し", u"祓い", u"断ち", u"散らし", u"崩し", u"封じ"}},
    {u"状態", 80, {u"縛り", u"眠り", u"毒", u"惑い", u"呪い", u"痺れ", u"怯み", u"酔い"}},
    {u"特殊", 80, {u"写し", u"呼び", u"招き", u"転移", u"占い", u"変化", u"契約", u"錬成"}},
    {u"環境", 80, {u"領域", u"界", u"庭", u"雨", u"霧", u"聖域", u"荒野", u"楽園"}},
}};

const std::array<const char16_t *, 5> schools = {u"念動", u"光学", u"自然", u"気功", u"信仰"};

// Some prefixes carry characters from the NEC and IBM rows (①, Ⅱ, 髙, ㈱),
// as real catalogues do, so decoding meets them too.
const std::array<const char16_t *, 24> prefixes = {
    u"紅蓮",   u"蒼天",   u"雷鳴",   u"月影",   u"翠風",   u"白銀", u"黒鉄", u"氷雪",
    u"灼熱",   u"星屑",   u"疾風",   u"大地",   u"深淵",   u"聖光", u"幻影", u"夢幻",
    u"千年",   u"桜花",   u"髙嶺",   u"暁",     u"宵闇",   u"虹色", u"黄金", u"漆黒",
};
const std::array<const char16_t *, 6> suffixes = {u"", u"Ⅱ", u"①", u"改", u"・極", u"㈱式"};

const std::array<const char16_t *, 5> ranges = {u"近", u"中", u"遠", u"全", u"自"};

// First info lines are built from three parts, so nearly every record has its own,
// as in a real catalogue; second lines repeat a few stock notes.
const std::array<const char16_t *, 16> lineStarts = {
    u"念じた力を", u"古い書に記された型を", u"仲間の祈りを", u"遠い国の秘術を", u"使い手の息を", u"静かに満ちる気を",
    u"場の流れを", u"一瞬の隙を", u"凍てつく風を", u"燃える心を", u"月の光を", u"大地の鼓動を",
    u"砕けた星の欠片を", u"眠れる竜の声を", u"千の刃を", u"深い霧を",
};
const std::array<const char16_t *, 12> lineMiddles = {
    u"一点に集めて", u"静かに束ねて", u"そっとなぞって", u"逆らわずに受けて", u"大きく広げて", u"鋭く研いで",
    u"幾重にも重ねて", u"細く絞って", u"背に負って", u"渦に変えて", u"盾の形にして", u"刃に宿して",
};
const std::array<const char16_t *, 8> lineEnds = {
    u"放つ。", u"相手を崩す。", u"身を守る。", u"場を変える。", u"技を消す。", u"仲間を癒す。", u"道を開く。", u"敵を縛る。",
};
const std::array<const char16_t *, 6> secondLines = {
    u"", u"一戦に一度だけ使える。", u"一戦に二度まで使える。", u"毎手すべてに１の傷。",
    u"飛ぶ技の力が一つ上がる。", u"唱える技が使えなくなる。",
};

// A small fixed-seed generator: the same catalogue on every machine and every run.
struct Lcg
{
    std::uint32_t state = 20240501u;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

QString Field(const QString &text)
{
    // A comma inside a value needs the quotes the format allows.
    return text.contains(u',') ? u'"' + text + u'"' : text;
}

struct Generated
{
    QString text;
    QStringList attackNames;
};

Generated Generate()
{
    // The category of each record: all counts, in a shuffled but fixed order.
    std::vector<int> order;
    for (int c = 0; c < int(categories.size()); ++c)
        order.insert(order.end(), categories[c].count, c);
    Lcg rng;
    for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[rng.next(std::uint32_t(i + 1))]);

    Generated out;
    out.text = QStringLiteral("0,-,-,アジエル粒子,-,-,0,-,0,,空いた枠を満たす粒子。,\r\n");
    std::array<int, 6> used{};
    for (int id = 1; id <= int(order.size()); ++id) {
        const int c = order[id - 1];
        const Category &cat = categories[c];
        // Noun by n mod nounCount, prefix stepping through all 24 in strides of 3:
        // distinct (prefix, noun) pairs for every count here.
        const int n = used[c]++;
        const int nounCount = int(cat.nouns.size());
        const QString prefix = QString::fromUtf16(prefixes[(n / nounCount * 2 + n * 3) % prefixes.size()]);
        const QString noun = QString::fromUtf16(cat.nouns[n % nounCount]);
        QString name = prefix + (n % 3 == 0 ? QStringLiteral("の") : QString()) + noun
                       + QString::fromUtf16(suffixes[(n / (prefixes.size() * 2)) % suffixes.size()]);
        if (n % 41 == 40)
            name += QStringLiteral(",そして終幕");
        const bool fights = c <= 1;
        const int lim = int(rng.next(4));
        const QStringList fields = {
            QString::number(id),
            QString::fromUtf16(schools[rng.next(schools.size())]),
            QString::fromUtf16(cat.text),
            Field(name),
            QString::number(1 + rng.next(5)),
            fights ? QString::number(1 + rng.next(6)) : QStringLiteral("-"),
            QString::number(lim),
            QString::fromUtf16(ranges[rng.next(ranges.size())]),
            QString::number(rng.next(4)),
            c == 1 && rng.next(3) == 0 ? QStringLiteral("／軌道変更型") : QString(),
            QString::fromUtf16(lineStarts[rng.next(lineStarts.size())])
                + QString::fromUtf16(lineMiddles[rng.next(lineMiddles.size())])
                + QString::fromUtf16(lineEnds[rng.next(lineEnds.size())]),
            QString::fromUtf16(secondLines[lim == 0 ? 0 : rng.next(secondLines.size())]),
        };
        out.text += fields.join(u',') + QStringLiteral("\r\n");
        if (c == 0)
            out.attackNames << name;
    }
    return out;
}

} // namespace

QString FullCatalogueText()
{
    return Generate().text;
}

QByteArray FullCatalogueBytes()
{
    QByteArray bytes;
    const bool ok = cp932::encode(FullCatalogueText(), bytes);
    Q_ASSERT(ok);
    return ok ? bytes : QByteArray();
}

QStringList FullCatalogueAttackNames()
{
    return Generate().attackNames;
}
