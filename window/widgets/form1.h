#pragma once
// The one window: owns the editor's state for the whole run, carries every
// control, and hands each user action to the logic that handles it.

#include "window/editor_state.h"
#include "window/window_ops.h"

#include "catalogue/skill_file.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QWidget>

#include <array>
#include <optional>

class ChoiceList;
class QButtonGroup;
class QLabel;
class QPushButton;
class SlotLabel;

class Form1 : public QWidget, public WindowOps
{
    Q_OBJECT
public:
    // The folder is where skill.txt is looked for and where the file dialog starts;
    // it is the program's own folder except in tests.
    explicit Form1(const QString &programFolder = QCoreApplication::applicationDirPath());

    // Runs the start-up sequence; on failure the window must not be shown.
    std::optional<SkillFileError> startUp();
    // Centres the window on its screen.
    void placeAtScreenCentre();

    const EditorState &editorState() const { return state; }

    // WindowOps
    void setSlotCaption(int k, const QString &caption) override;
    void setSlotBackColour(int k, Colour colour) override;
    void setSlotBorder(int k, bool singleLine) override;
    void setSlotSize(int k, int width, int height) override;
    int slotLeft(int k) const override;
    int slotTop(int k) const override;
    void setSlotPosition(int k, int left, int top) override;
    void setLabelCaption(int label, const QString &caption) override;
    void setShapeFill(int shape, Colour colour) override;
    void clearList() override;
    void appendListEntry(const QString &text) override;
    int listCount() const override;
    int listSelectedIndex() const override;
    bool optionPressed(int i) const override;
    bool checkPressed(int i) const override;
    void setDialogFolder(const QString &folder) override;
    std::optional<QString> showSaveDialog() override;
    QString showOpenDialog() override;
    void showMessage(const QString &text) override;
    bool askYesNo(const QString &text) override;
    QString programFolder() const override;
    bool fileExists(const QString &path) const override;

    // The controls, by their design names, for tests that drive the real window.
    std::array<SlotLabel *, slotCount> ase{};
    ChoiceList *List1 = nullptr;
    std::array<QPushButton *, 6> Option1{};
    std::array<QPushButton *, 5> Check1{};
    // Label1 to Label8 and Shape1 to Shape3, by the numbers in their names.
    QLabel *label(int n) const { return labels[n - 1]; }
    QWidget *shape(int n) const { return shapes[n - 1]; }
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command4 = nullptr;

private:
    void buildSlots();
    void buildBrowser();
    void buildDetailPanel();
    void buildCommands();
    void connectEvents();
    QFileDialog &fileDialog();
    std::optional<QString> runFileDialog(QFileDialog::AcceptMode mode);

    std::array<QLabel *, 8> labels{};
    std::array<QWidget *, 3> shapes{};
    EditorState state;
    QString folder;
    QString dialogFolder;
    QButtonGroup *optionGroup = nullptr;
    QFileDialog *cDlg1 = nullptr; // made on first use: start-up need not pay for it
};
