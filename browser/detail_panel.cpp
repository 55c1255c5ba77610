#include "browser/detail_panel.h"

#include "catalogue/vocabulary.h"

#include <QLocale>

namespace {

// A lim of 0 means no limit and shows as ∞; any other lim, a number or not,
// shows as written, so Label4 always belongs to the skill on show.
void ShowLim(const QString &lim, WindowOps &ops)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(lim, &ok);
    ops.setLabelCaption(4, ok && value == 0.0 ? QStringLiteral("∞") : lim);
}

} // namespace

void ShowSkill(const SkillTable &table, RecordIndex p, RecordIndex &currentSkill, WindowOps &ops)
{
    // The loader rejects ids outside the table, so no caller can get here with one.
    if (p < 0 || p > lastRecordIndex)
        return;
    const SkillRecord &r = table[p];
    ops.setLabelCaption(1, r.name);
    ops.setLabelCaption(2, QStringLiteral("COST　") + r.cost);
    ops.setLabelCaption(3, Label3Prefix(r.category) + r.strOrDef);
    ShowLim(r.lim, ops);
    ops.setLabelCaption(5, r.range);
    ops.setLabelCaption(6, r.info1 + QStringLiteral("\r\n") + r.info2);
    ops.setLabelCaption(7, r.kata);
    ops.setLabelCaption(8, r.kto);
    ops.setShapeFill(1, BandColour(r.category));
    currentSkill = p;
}

void ListClick(const SkillTable &table, const ListMap &listMap, RecordIndex &currentSkill, WindowOps &ops)
{
    const int selected = ops.listSelectedIndex();
    if (selected < 0)
        return; // a refill clears the selection; that is no choice
    ShowSkill(table, listMap[selected + 1], currentSkill, ops);
}
