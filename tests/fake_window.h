#pragma once
// A WindowOps that remembers what is shown and records one readable line per
// call, so a failing comparison names the redraw that was wrong or missing.

#include "catalogue/skill_record.h"
#include "catalogue/vocabulary.h"
#include "deck/placement.h"
#include "window/design_look.h"
#include "window/layout.h"
#include "window/window_ops.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <array>
#include <optional>

class FakeWindow : public WindowOps
{
public:
    struct Slot
    {
        QString caption = fillerName;
        Colour back = emptySlotColour;
        bool border = false;
        Rect rect;
    };
    using Slots = std::array<Slot, slotCount>;

    // The window as Form1 builds it, before start-up.
    FakeWindow()
    {
        for (int k = 0; k < slotCount; ++k)
            slotState[k].rect = layout::slot(k);
        slotState[design::highlightedSlot].border = true;
        slotState[design::highlightedSlot].rect = layout::highlightedSlot(design::highlightedSlot);
        option.fill(false);
        option[design::pressedOption] = true;
        check.fill(true);
        labels = design::labelCaptions;
        shapes = design::shapeFills;
    }

    static QString Text(Colour c) { return QStringLiteral("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue); }

    void setSlotCaption(int k, const QString &caption) override
    {
        slotState.at(k).caption = caption;
        log << QStringLiteral("slot %1 caption %2").arg(k).arg(caption);
    }
    void setSlotBackColour(int k, Colour colour) override
    {
        slotState.at(k).back = colour;
        log << QStringLiteral("slot %1 back %2").arg(k).arg(Text(colour));
    }
    void setSlotBorder(int k, bool singleLine) override
    {
        slotState.at(k).border = singleLine;
        log << QStringLiteral("slot %1 border %2").arg(k).arg(singleLine ? "single" : "none");
    }
    void setSlotSize(int k, int width, int height) override
    {
        slotState.at(k).rect.width = width;
        slotState.at(k).rect.height = height;
        log << QStringLiteral("slot %1 size %2x%3").arg(k).arg(width).arg(height);
    }
    int slotLeft(int k) const override { return slotState.at(k).rect.left; }
    int slotTop(int k) const override { return slotState.at(k).rect.top; }
    void setSlotPosition(int k, int left, int top) override
    {
        slotState.at(k).rect.left = left;
        slotState.at(k).rect.top = top;
        log << QStringLiteral("slot %1 at %2,%3").arg(k).arg(left).arg(top);
    }
    void setLabelCaption(int label, const QString &caption) override
    {
        labels.at(label - 1) = caption;
        log << QStringLiteral("label %1 %2").arg(label).arg(caption);
    }
    void setShapeFill(int shape, Colour colour) override
    {
        shapes.at(shape - 1) = colour;
        log << QStringLiteral("shape %1 %2").arg(shape).arg(Text(colour));
    }
    void clearList() override
    {
        list.clear();
        selected = -1;
        log << QStringLiteral("list clear");
    }
    void appendListEntry(const QString &text) override
    {
        list << text;
        log << QStringLiteral("list add %1").arg(text);
    }
    int listCount() const override { return int(list.size()); }
    int listSelectedIndex() const override { return selected; }
    bool optionPressed(int i) const override { return option.at(i); }
    bool checkPressed(int i) const override { return check.at(i); }
    void setDialogFolder(const QString &folder) override
    {
        dialogFolder = folder;
        log << QStringLiteral("dialog folder %1").arg(folder);
    }
    std::optional<QString> showSaveDialog() override
    {
        log << QStringLiteral("save dialog");
        return saveAnswer;
    }
    QString showOpenDialog() override
    {
        log << QStringLiteral("open dialog");
        return openAnswer;
    }
    void showMessage(const QString &text) override
    {
        messages << text;
        slotsBehindMessages << slotState;
        log << QStringLiteral("message %1").arg(text);
    }
    bool askYesNo(const QString &text) override
    {
        messages << text;
        slotsBehindMessages << slotState;
        log << QStringLiteral("ask %1").arg(text);
        return yesAnswer;
    }
    QString programFolder() const override { return folder; }
    bool fileExists(const QString &path) const override { return QFileInfo::exists(path); }

    // Presses option i alone, as the exclusive group does.
    void pressOption(int i)
    {
        option.fill(false);
        option.at(i) = true;
    }

    Slots slotState;
    // Label1 to Label8 and Shape1 to Shape3, by the numbers in their names.
    const QString &label(int n) const { return labels.at(n - 1); }
    Colour shape(int n) const { return shapes.at(n - 1); }

    std::array<QString, 8> labels;
    std::array<Colour, 3> shapes{};
    QStringList list;
    int selected = -1;
    std::array<bool, 6> option{};
    std::array<bool, 5> check{};
    QString folder;
    QString dialogFolder;
    std::optional<QString> saveAnswer;
    QString openAnswer;
    bool yesAnswer = true;
    QStringList messages;
    // What the slots showed while each message was up: the deck behind the box.
    QList<Slots> slotsBehindMessages;
    QStringList log;
};
