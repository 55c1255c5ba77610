#pragma once
// Everything the logic may do to the window, in one place. Browser and deck code
// speak to the screen only through this, so tests can hand them a recording fake.

#include "catalogue/colour.h"

#include <QString>

#include <optional>

class WindowOps
{
public:
    virtual ~WindowOps() = default;

    // Deck slot label ase(k), k from 0 to 29.
    virtual void setSlotCaption(int k, const QString &caption) = 0;
    virtual void setSlotBackColour(int k, Colour colour) = 0;
    virtual void setSlotBorder(int k, bool singleLine) = 0;
    virtual void setSlotSize(int k, int width, int height) = 0;
    virtual int slotLeft(int k) const = 0;
    virtual int slotTop(int k) const = 0;
    virtual void setSlotPosition(int k, int left, int top) = 0;

    // Label1 to Label8, numbered from 1 as they are named. A CR LF shows two lines.
    virtual void setLabelCaption(int label, const QString &caption) = 0;
    // Shape1 to Shape3, numbered from 1.
    virtual void setShapeFill(int shape, Colour colour) = 0;

    // List1.
    virtual void clearList() = 0;
    virtual void appendListEntry(const QString &text) = 0;
    virtual int listCount() const = 0;
    virtual int listSelectedIndex() const = 0; // from 0; -1 when nothing is chosen

    virtual bool optionPressed(int i) const = 0; // Option1(0..5)
    virtual bool checkPressed(int i) const = 0;  // Check1(0..4)

    // cDlg1. The save dialog gives nothing on cancel; the open dialog gives an
    // empty name on cancel. Neither asks about overwriting.
    virtual void setDialogFolder(const QString &folder) = 0;
    virtual std::optional<QString> showSaveDialog() = 0;
    virtual QString showOpenDialog() = 0;

    // Message boxes titled like the window, without icon, first button default.
    virtual void showMessage(const QString &text) = 0;
    virtual bool askYesNo(const QString &text) = 0; // true for Yes

    virtual QString programFolder() const = 0;
    virtual bool fileExists(const QString &path) const = 0;
};
