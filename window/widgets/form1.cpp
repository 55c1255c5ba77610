#include "window/widgets/form1.h"

#include "browser/detail_panel.h"
#include "browser/skill_list.h"
#include "catalogue/vocabulary.h"
#include "deck/deck_commands.h"
#include "deck/slot_interaction.h"
#include "window/widgets/choice_list.h"
#include "window/design_look.h"
#include "window/layout.h"
#include "window/widgets/message_box.h"
#include "window/widgets/porumu_icon.xpm"
#include "window/widgets/slot_label.h"
#include "window/start_up.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

QColor ToQColor(Colour c)
{
    return QColor(c.red, c.green, c.blue);
}

void Place(QWidget *widget, const Rect &r)
{
    widget->setGeometry(r.left, r.top, r.width, r.height);
}

void SetBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

QPushButton *MakeButton(const QString &caption, const Rect &r, bool checkable, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    Place(button, r);
    button->setCheckable(checkable);
    return button;
}

} // namespace

Form1::Form1(const QString &programFolder)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , folder(programFolder)
{
    setWindowTitle(design::windowCaption);
    setWindowIcon(QIcon(QPixmap(porumu_icon)));
    setFixedSize(layout::clientWidth, layout::clientHeight);
    // Rectangles first, so that the labels created after them are drawn on top.
    buildDetailPanel();
    buildSlots();
    buildBrowser();
    buildCommands();
    connectEvents();
    setTabOrder(List1, Check1[0]);
    for (int i = 1; i < schoolCount; ++i)
        setTabOrder(Check1[i - 1], Check1[i]);
    setTabOrder(Check1[schoolCount - 1], Option1[0]);
    for (int i = 1; i < categoryCount; ++i)
        setTabOrder(Option1[i - 1], Option1[i]);
    setTabOrder(Option1[categoryCount - 1], Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    List1->setFocus();
}

void Form1::buildSlots()
{
    for (int k = 0; k < slotCount; ++k) {
        auto *slot = new SlotLabel(k, this);
        slot->setTextFormat(Qt::PlainText);
        slot->setText(fillerName);
        slot->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        slot->setAutoFillBackground(true);
        SetBackground(slot, ToQColor(emptySlotColour));
        Place(slot, layout::slot(k));
        ase[k] = slot;
    }
    setSlotBorder(design::highlightedSlot, true);
    Place(ase[design::highlightedSlot], layout::highlightedSlot(design::highlightedSlot));
}

void Form1::buildBrowser()
{
    List1 = new ChoiceList(this);
    List1->setUniformItemSizes(true); // entries all share one height; saves measuring each
    Place(List1, layout::list);

    optionGroup = new QButtonGroup(this);
    optionGroup->setExclusive(true);
    for (int i = 0; i < categoryCount; ++i) {
        Option1[i] = MakeButton(categoryTexts[i], layout::option(i), true, this);
        optionGroup->addButton(Option1[i], i);
    }
    Option1[design::pressedOption]->setChecked(true);
    for (int i = 0; i < schoolCount; ++i) {
        Check1[i] = MakeButton(schoolTexts[i], layout::check(i), true, this);
        Check1[i]->setChecked(true);
    }
}

void Form1::buildDetailPanel()
{
    for (int n = 0; n < 3; ++n) {
        auto *shape = new QWidget(this);
        shape->setAutoFillBackground(true);
        SetBackground(shape, ToQColor(design::shapeFills[n]));
        Place(shape, layout::shape(n + 1));
        shapes[n] = shape;
    }
    for (int n = 1; n <= 8; ++n) {
        auto *label = new QLabel(design::labelCaptions[n - 1], this);
        label->setTextFormat(Qt::PlainText);
        const bool rightAligned = n == 7 || n == 8;
        label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        // Cost, strength or defence, lim and range sit on the dark band, so they take
        // the window's background colour as their text colour.
        if (n >= 2 && n <= 5) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Window));
            label->setPalette(palette);
        }
        Place(label, layout::label(n));
        labels[n - 1] = label;
    }
}

void Form1::buildCommands()
{
    Command1 = MakeButton(QStringLiteral("保存"), layout::command(1), false, this);
    Command2 = MakeButton(QStringLiteral("読み込み"), layout::command(2), false, this);
    Command3 = MakeButton(QStringLiteral("ソート"), layout::command(3), false, this);
    Command4 = MakeButton(QStringLiteral("解体"), layout::command(4), false, this);
}

void Form1::connectEvents()
{
    for (SlotLabel *slot : ase) {
        connect(slot, &SlotLabel::pointerMoved, this, [this](int k) { MoveHighlight(state.hoverSlot, *this, k); });
        connect(slot, &SlotLabel::buttonDown, this, [this](int k) { SlotButtonDown(state.deck, state.skillTable, state.currentSkill, *this, k); });
        connect(slot, &SlotLabel::doubleClicked, this, [this](int k) { SlotDoubleClick(state.deck, state.skillTable, *this, k); });
    }
    // Only the player's choice shows a skill: not the focus arriving, not a refill.
    connect(List1, &ChoiceList::entryChosen, this,
            [this] { ListClick(state.skillTable, state.listMap, state.currentSkill, *this); });
    // A click on the category already pressed counts as a click too.
    auto refresh = [this] { RefreshList(state.skillTable, state.listMap, *this); };
    for (QPushButton *button : Option1)
        connect(button, &QPushButton::clicked, this, refresh);
    for (QPushButton *button : Check1)
        connect(button, &QPushButton::clicked, this, refresh);
    connect(Command1, &QPushButton::clicked, this, [this] { SaveCommand(state.deck, state.skillTable, *this); });
    connect(Command2, &QPushButton::clicked, this, [this] { LoadCommand(state.deck, state.skillTable, *this); });
    connect(Command3, &QPushButton::clicked, this, [this] { SortCommand(state.deck, state.skillTable, *this); });
    connect(Command4, &QPushButton::clicked, this, [this] { ClearCommand(state.deck, state.skillTable, *this); });
}

std::optional<SkillFileError> Form1::startUp()
{
    return StartUp(state, *this);
}

void Form1::placeAtScreenCentre()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Form1::setSlotCaption(int k, const QString &caption)
{
    ase[k]->setText(caption);
}

void Form1::setSlotBackColour(int k, Colour colour)
{
    SetBackground(ase[k], ToQColor(colour));
}

void Form1::setSlotBorder(int k, bool singleLine)
{
    ase[k]->setFrameStyle(singleLine ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    ase[k]->setLineWidth(1);
}

void Form1::setSlotSize(int k, int width, int height)
{
    ase[k]->resize(width, height);
}

int Form1::slotLeft(int k) const
{
    return ase[k]->x();
}

int Form1::slotTop(int k) const
{
    return ase[k]->y();
}

void Form1::setSlotPosition(int k, int left, int top)
{
    ase[k]->move(left, top);
}

void Form1::setLabelCaption(int label, const QString &caption)
{
    // The logic breaks lines with CR LF; a label needs only the LF.
    QString text = caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    labels[label - 1]->setText(text);
}

void Form1::setShapeFill(int shape, Colour colour)
{
    SetBackground(shapes[shape - 1], ToQColor(colour));
}

void Form1::clearList()
{
    List1->clear();
    // Emptying keeps the scroll bar where it was, and the entries appended next would
    // open part way down.
    List1->scrollToTop();
}

void Form1::appendListEntry(const QString &text)
{
    List1->addItem(text);
}

int Form1::listCount() const
{
    return List1->count();
}

int Form1::listSelectedIndex() const
{
    return List1->selectedRow();
}

bool Form1::optionPressed(int i) const
{
    return Option1[i]->isChecked();
}

bool Form1::checkPressed(int i) const
{
    return Check1[i]->isChecked();
}

void Form1::setDialogFolder(const QString &folder)
{
    dialogFolder = folder;
    if (cDlg1)
        cDlg1->setDirectory(folder);
}

QFileDialog &Form1::fileDialog()
{
    if (!cDlg1) {
        cDlg1 = new QFileDialog(this);
        cDlg1->setDirectory(dialogFolder);
        cDlg1->setDefaultSuffix(QStringLiteral("txt"));
        cDlg1->setNameFilter(QStringLiteral("*.txt"));
        // The save command asks its own question about replacing a file.
        cDlg1->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    return *cDlg1;
}

std::optional<QString> Form1::runFileDialog(QFileDialog::AcceptMode mode)
{
    QFileDialog &dialog = fileDialog();
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const int result = dialog.exec();
    // Qt's dialog can leave its file-name completion list open over the window after
    // Return, where it would swallow the next click. A list that found no match while
    // the folder was still being read also opens later, once it has been read, unless
    // the name it was completing is forgotten.
    for (QCompleter *completer : dialog.findChildren<QCompleter *>())
        completer->setCompletionPrefix(QString());
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

std::optional<QString> Form1::showSaveDialog()
{
    return runFileDialog(QFileDialog::AcceptSave);
}

QString Form1::showOpenDialog()
{
    // A cancel leaves no name, so the load command does nothing.
    return runFileDialog(QFileDialog::AcceptOpen).value_or(QString());
}


void Form1::showMessage(const QString &text)
{
    ShowMessageBox(this, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Form1::askYesNo(const QString &text)
{
    return ShowMessageBox(this, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

QString Form1::programFolder() const
{
    return folder;
}

bool Form1::fileExists(const QString &path) const
{
    return QFileInfo::exists(path);
}
