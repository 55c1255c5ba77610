#pragma once
// A WindowOps that shows nothing: for running the logic where no window exists
// (benchmarks, fuzzing, measuring). Its operations are virtual like any other, so a
// user may still watch the few it cares about.

#include "window/window_ops.h"

class NullWindowOps : public WindowOps
{
public:
    void setSlotCaption(int, const QString &) override {}
    void setSlotBackColour(int, Colour) override {}
    void setSlotBorder(int, bool) override {}
    void setSlotSize(int, int, int) override {}
    int slotLeft(int) const override { return 0; }
    int slotTop(int) const override { return 0; }
    void setSlotPosition(int, int, int) override {}
    void setLabelCaption(int, const QString &) override {}
    void setShapeFill(int, Colour) override {}
    void clearList() override {}
    void appendListEntry(const QString &) override {}
    int listCount() const override { return 0; }
    int listSelectedIndex() const override { return -1; }
    bool optionPressed(int) const override { return false; }
    bool checkPressed(int) const override { return false; }
    void setDialogFolder(const QString &) override {}
    std::optional<QString> showSaveDialog() override { return std::nullopt; }
    QString showOpenDialog() override { return {}; }
    void showMessage(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    QString programFolder() const override { return {}; }
    bool fileExists(const QString &) const override { return false; }
};
