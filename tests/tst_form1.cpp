// The real window on the offscreen platform: layout, start-up state, colours
// as drawn, and the mouse on the slots and buttons.

#include "list_click.h"
#include "test_support.h"
#include "window/widgets/choice_list.h"
#include "window/widgets/form1.h"
#include "window/layout.h"
#include "window/widgets/slot_label.h"
#include "window/widgets/window_font.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Rect)

namespace {

QString TestCatalogue()
{
    return FillerLine() + SkillLine(1, "念動", "攻撃", "念弾", "1") + SkillLine(2, "光学", "守備", "鏡の盾", "0", "／軌道反転型")
         + SkillLine(3, "自然", "攻撃", "風刃", "2") + SkillLine(4, "", "攻撃", "流派なし")
         + SkillLine(5, "気功", "状態", "気絶") + SkillLine(6, "信仰", "", "名無し");
}

Rect RectOf(const QWidget *w)
{
    return {w->x(), w->y(), w->width(), w->height()};
}

QColor PixelAt(const QImage &image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void designLayout_data();
    void designLayout();
    void windowIsFixed();
    void startUpState();
    void drawnColours_data();
    void drawnColours();
    void filterButtonsRefill();
    void refillStartsAtTop_data();
    void refillStartsAtTop();
    void listChoiceShowsSkill();
    void focusIsNoChoice_data();
    void focusIsNoChoice();
    void everyChoiceShowsOnce_data();
    void everyChoiceShowsOnce();
    void pointerMovesHighlight();
    void anyButtonPlacesAndDoubleClickEmpties();
    void commandButtons();
    void missingCatalogue();

private:
    QTemporaryDir dir;
    std::unique_ptr<Form1> form;
};

void TestForm1::initTestCase()
{
    QApplication::setFont(WindowFont());
    // The labels' text colours are told apart only if the system's two colours differ.
    QVERIFY(QApplication::palette().color(QPalette::Window) != QApplication::palette().color(QPalette::WindowText));
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("skill.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Sjis(TestCatalogue()));
}

void TestForm1::init()
{
    form = std::make_unique<Form1>(dir.path());
}

void TestForm1::cleanup()
{
    form.reset();
}

// Every control at its place with its design caption, before start-up touches anything.
// Labels also carry the palette role their text is drawn in (the bands' labels use
// the window's background colour, to stand out on the dark band) and their side.
void TestForm1::designLayout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Rect>("rect");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPalette::ColorRole>("textColour"); // labels only
    QTest::addColumn<bool>("rightAligned");              // labels only
    const QPalette::ColorRole text = QPalette::WindowText;
    const QPalette::ColorRole background = QPalette::Window;
    const QPalette::ColorRole notALabel = QPalette::NoRole;
    QTest::newRow("ase-0-highlighted") << "ase0" << Rect{7, 7, 153, 17} << "アジエル粒子" << text << false;
    for (int k = 1; k < 30; ++k) {
        QTest::addRow("ase-%d", k) << QStringLiteral("ase%1").arg(k)
                                   << Rect{8 + 152 * (k / 10), 8 + 16 * (k % 10), 151, 15} << "アジエル粒子" << text
                                   << false;
    }
    QTest::newRow("list") << "List1" << Rect{8, 176, 161, 148} << "" << notALabel << false;
    const char *options[] = {"攻撃", "守備", "消去", "状態", "特殊", "環境"};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("option-%d", i) << QStringLiteral("Option1_%1").arg(i) << Rect{168, 176 + 24 * i, 33, 25}
                                      << QString::fromUtf8(options[i]) << notALabel << false;
    const char *checks[] = {"念動", "光学", "自然", "気功", "信仰"};
    for (int i = 0; i < 5; ++i)
        QTest::addRow("check-%d", i) << QStringLiteral("Check1_%1").arg(i) << Rect{208 + 50 * i, 176, 51, 25}
                                     << QString::fromUtf8(checks[i]) << notALabel << false;
    QTest::newRow("shape-1") << "Shape1" << Rect{208, 208, 258, 17} << "" << notALabel << false;
    QTest::newRow("shape-2") << "Shape2" << Rect{208, 224, 258, 16} << "" << notALabel << false;
    QTest::newRow("shape-3") << "Shape3" << Rect{208, 239, 258, 41} << "" << notALabel << false;
    QTest::newRow("label-1") << "Label1" << Rect{210, 210, 256, 17} << "name" << text << false;
    QTest::newRow("label-2") << "Label2" << Rect{210, 225, 73, 17} << "cost" << background << false;
    QTest::newRow("label-3") << "Label3" << Rect{288, 225, 73, 17} << "str or def" << background << false;
    QTest::newRow("label-4") << "Label4" << Rect{360, 225, 33, 17} << "lim" << background << false;
    QTest::newRow("label-5") << "Label5" << Rect{408, 225, 49, 17} << "range" << background << false;
    QTest::newRow("label-6") << "Label6" << Rect{210, 240, 256, 25} << "info" << text << false;
    QTest::newRow("label-7") << "Label7" << Rect{356, 265, 105, 17} << "kata" << text << true;
    QTest::newRow("label-8") << "Label8" << Rect{358, 210, 105, 17} << "kto" << text << true;
    QTest::newRow("command-3") << "Command3" << Rect{208, 296, 57, 25} << "ソート" << notALabel << false;
    QTest::newRow("command-4") << "Command4" << Rect{264, 296, 57, 25} << "解体" << notALabel << false;
    QTest::newRow("command-1") << "Command1" << Rect{336, 288, 65, 33} << "保存" << notALabel << false;
    QTest::newRow("command-2") << "Command2" << Rect{400, 288, 65, 33} << "読み込み" << notALabel << false;
}

void TestForm1::designLayout()
{
    QFETCH(QString, control);
    QFETCH(Rect, rect);
    QFETCH(QString, caption);
    QFETCH(QPalette::ColorRole, textColour);
    QFETCH(bool, rightAligned);
    QWidget *w = nullptr;
    if (control.startsWith("ase"))
        w = form->ase[control.mid(3).toInt()];
    else if (control == "List1")
        w = form->List1;
    else if (control.startsWith("Option1_"))
        w = form->Option1[control.mid(8).toInt()];
    else if (control.startsWith("Check1_"))
        w = form->Check1[control.mid(7).toInt()];
    else if (control.startsWith("Shape"))
        w = form->shape(control.mid(5).toInt());
    else if (control.startsWith("Label"))
        w = form->label(control.mid(5).toInt());
    else if (control == "Command1")
        w = form->Command1;
    else if (control == "Command2")
        w = form->Command2;
    else if (control == "Command3")
        w = form->Command3;
    else if (control == "Command4")
        w = form->Command4;
    QVERIFY2(w, qPrintable(control));
    QCOMPARE(RectOf(w), rect);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        QCOMPARE(label->text(), caption);
        // The colour the text is drawn in, compared with the system colour it stands for.
        QCOMPARE(label->palette().color(label->foregroundRole()), QApplication::palette().color(textColour));
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    }
    if (auto *button = qobject_cast<QPushButton *>(w))
        QCOMPARE(button->text(), caption);
}

void TestForm1::windowIsFixed()
{
    QCOMPARE(form->size(), QSize(472, 328));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowTitle(), QStringLiteral("ぽるむ"));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form->windowIcon().isNull());
    // Labels sit above the rectangles; where two rectangles meet the lower one is on top.
    const QObjectList &children = form->children();
    const auto order = [&](const QWidget *w) { return children.indexOf(w); };
    QVERIFY(order(form->shape(1)) < order(form->shape(2)));
    QVERIFY(order(form->shape(2)) < order(form->shape(3)));
    for (int n = 1; n <= 8; ++n)
        QVERIFY(order(form->shape(3)) < order(form->label(n)));
}

void TestForm1::startUpState()
{
    QVERIFY(!form->startUp());
    // Start-up lists by category alone: the attack without a school is there too.
    QStringList entries;
    for (int i = 0; i < form->List1->count(); ++i)
        entries << form->List1->item(i)->text();
    QCOMPARE(entries, (QStringList{"念弾", "風刃", "流派なし"}));
    QCOMPARE(form->List1->currentRow(), -1);
    QVERIFY(form->Option1[0]->isChecked());
    for (int i = 1; i < 6; ++i)
        QVERIFY(!form->Option1[i]->isChecked());
    for (QPushButton *check : form->Check1)
        QVERIFY(check->isChecked());
    QCOMPARE(form->label(1)->text(), QStringLiteral("念弾"));
    QCOMPARE(form->label(4)->text(), QStringLiteral("1"));
    QCOMPARE(form->label(6)->text(), QStringLiteral("一行目\n二行目"));
    QCOMPARE(int(form->editorState().currentSkill), 1);
    QCOMPARE(int(form->editorState().hoverSlot), 0);
    QCOMPARE(form->focusWidget(), form->List1);
    // Focus order: list, schools, categories, then the deck buttons.
    QWidget *w = form->List1;
    QList<QWidget *> expected{form->Check1.begin(), form->Check1.end()};
    expected << QList<QWidget *>{form->Option1.begin(), form->Option1.end()};
    expected << form->Command1 << form->Command2 << form->Command3 << form->Command4;
    for (QWidget *next : expected) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        QCOMPARE(w, next);
    }
}

void TestForm1::drawnColours_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("slot-0-inside") << 150 << 14 << QColor(240, 240, 255);
    QTest::newRow("slot-0-frame") << 7 << 7 << QColor(Qt::black);
    QTest::newRow("slot-29-inside") << 460 << 160 << QColor(240, 240, 255);
    QTest::newRow("slot-gap-is-window") << 159 << 30 << QApplication::palette().color(QPalette::Window);
    QTest::newRow("band-attack") << 460 << 208 << QColor(255, 64, 64);
    QTest::newRow("dark-band-over-band") << 460 << 224 << QColor(32, 32, 32);
    QTest::newRow("light-box-over-dark-band") << 460 << 239 << QColor(240, 240, 240);
    QTest::newRow("light-box-bottom") << 209 << 279 << QColor(240, 240, 240);
}

void TestForm1::drawnColours()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QColor, colour);
    QVERIFY(!form->startUp());
    const QImage image = form->grab().toImage();
    QCOMPARE(PixelAt(image, x, y), colour);
}

void TestForm1::filterButtonsRefill()
{
    QVERIFY(!form->startUp());
    auto entries = [&] {
        QStringList list;
        for (int i = 0; i < form->List1->count(); ++i)
            list << form->List1->item(i)->text();
        return list;
    };
    QTest::mouseClick(form->Option1[1], Qt::LeftButton);
    QCOMPARE(entries(), QStringList{"鏡の盾"});
    QTest::mouseClick(form->Option1[0], Qt::LeftButton);
    QCOMPARE(entries(), (QStringList{"念弾", "風刃"}));
    QTest::mouseClick(form->Check1[0], Qt::LeftButton);
    QVERIFY(!form->Check1[0]->isChecked());
    QCOMPARE(entries(), QStringList{"風刃"});
    // The already pressed category counts as a click: the list is filled again, unselected.
    ClickEntry(form->List1, 0);
    QTest::mouseClick(form->Option1[0], Qt::LeftButton);
    QVERIFY(form->Option1[0]->isChecked());
    QCOMPARE(form->List1->currentRow(), -1);
    for (QPushButton *check : form->Check1) {
        if (check->isChecked())
            QTest::mouseClick(check, Qt::LeftButton);
    }
    QCOMPARE(entries(), QStringList{});
    // The panel still shows what it showed.
    QCOMPARE(form->label(1)->text(), QStringLiteral("風刃"));
}

// However far the old list was scrolled, a refilled list shows its first entries,
// by a category button, the same one again, or a school button.
void TestForm1::refillStartsAtTop_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("first");
    QTest::newRow("other-category") << "Option1(1)" << "壁1";
    QTest::newRow("same-category") << "Option1(0)" << "技1";
    QTest::newRow("school") << "Check1(0)" << "技2";
}

void TestForm1::refillStartsAtTop()
{
    QFETCH(QString, button);
    QFETCH(QString, first);
    QTemporaryDir longDir;
    QVERIFY(longDir.isValid());
    QString text = FillerLine();
    int id = 1;
    for (int i = 1; i <= 40; ++i, ++id)
        text += SkillLine(id, i % 2 ? "念動" : "光学", "攻撃", QStringLiteral("技%1").arg(i));
    for (int i = 1; i <= 30; ++i, ++id)
        text += SkillLine(id, "光学", "守備", QStringLiteral("壁%1").arg(i));
    QVERIFY(WriteAll(longDir.filePath(QStringLiteral("skill.txt")), Sjis(text)));
    form = std::make_unique<Form1>(longDir.path());
    QVERIFY(!form->startUp());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ChoiceList *list = form->List1;
    list->scrollToBottom();
    QVERIFY(list->verticalScrollBar()->value() > 0);

    QPushButton *pressed = button == "Option1(1)" ? form->Option1[1] : button == "Option1(0)" ? form->Option1[0] : form->Check1[0];
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    const QModelIndex top = list->indexAt(QPoint(2, 2));
    QVERIFY(top.isValid());
    QCOMPARE(top.data().toString(), first);
}

void TestForm1::listChoiceShowsSkill()
{
    QVERIFY(!form->startUp());
    QTest::mouseClick(form->Option1[1], Qt::LeftButton);
    QListWidget *list = form->List1;
    ClickEntry(list, 0);
    QCOMPARE(form->label(1)->text(), QStringLiteral("鏡の盾"));
    QCOMPARE(form->label(3)->text(), QStringLiteral("DEF　3"));
    QCOMPARE(form->label(4)->text(), QStringLiteral("∞"));
    QCOMPARE(form->label(7)->text(), QStringLiteral("／軌道反転型"));
    QCOMPARE(form->label(8)->text(), QStringLiteral("光学"));
    QCOMPARE(int(form->editorState().currentSkill), 2);
    QCOMPARE(PixelAt(form->grab().toImage(), 460, 208), QColor(64, 64, 255));
    // A keyboard move of the selection shows the skill too.
    QTest::mouseClick(form->Option1[0], Qt::LeftButton);
    list->setFocus();
    ClickEntry(list, 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(form->label(1)->text(), QStringLiteral("風刃"));
}

// Qt makes the first entry of a list without a current one current when the list
// gets the focus, without selecting it. The player chose nothing, so the panel and
// the skill a slot press places stay as they were.
void TestForm1::focusIsNoChoice_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tab-from-last-button") << "tab";
    QTest::newRow("backtab-from-first-school") << "backtab";
    QTest::newRow("set-focus-for-tab") << "set-focus";
    QTest::newRow("window-activation") << "activation";
}

void TestForm1::focusIsNoChoice()
{
    QFETCH(QString, how);
    QVERIFY(!form->startUp());
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The list refills with nothing chosen; the panel keeps the skill shown at start-up.
    QTest::mouseClick(form->Option1[1], Qt::LeftButton);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form->Command4);
    QCOMPARE(form->List1->currentRow(), -1);

    QWidget other;
    if (how == "tab") {
        QTest::keyClick(form->Command4, Qt::Key_Tab);
    } else if (how == "backtab") {
        form->Check1[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Check1[0], Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (how == "set-focus") {
        form->List1->setFocus(Qt::TabFocusReason);
    } else {
        // The list takes the focus while another window is active; it arrives with the activation.
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form->List1->setFocus();
        QVERIFY(!form->List1->hasFocus());
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    QCOMPARE(QApplication::focusWidget(), form->List1);
    QCOMPARE(form->List1->currentRow(), 0); // Qt's doing: the trap this guards against

    QCOMPARE(form->label(1)->text(), QStringLiteral("念弾"));
    QCOMPARE(int(form->editorState().currentSkill), 1);
    QCOMPARE(form->listSelectedIndex(), -1);
    QTest::mouseClick(form->ase[5], Qt::LeftButton);
    QCOMPARE(int(form->editorState().deck[5]), 1);
}

// Steps on the start-up list (念弾, 風刃, 流派なし), which has the focus and so, by
// Qt's doing, its first entry current but not chosen: "click N", "right N", "middle N"
// (press and release on entry N), "key NAME", "empty BUTTON" (a click below the last
// entry), "refill" and "drag N M" (press on N, move over the entries down to M, release).
void TestForm1::everyChoiceShowsOnce_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("shows");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("skill");
    const QStringList none;
    QTest::newRow("left-click") << none << "click 1" << 1 << "風刃" << 3;
    QTest::newRow("right-click") << none << "right 1" << 1 << "風刃" << 3;
    QTest::newRow("middle-click") << none << "middle 2" << 1 << "流派なし" << 4;
    QTest::newRow("click-chosen-again") << QStringList{"click 1"} << "click 1" << 1 << "風刃" << 3;
    QTest::newRow("right-click-chosen") << QStringList{"click 1"} << "right 1" << 1 << "風刃" << 3;
    QTest::newRow("down") << QStringList{"click 0"} << "key Down" << 1 << "風刃" << 3;
    QTest::newRow("up") << QStringList{"click 2"} << "key Up" << 1 << "風刃" << 3;
    QTest::newRow("page-down") << QStringList{"click 0"} << "key PageDown" << 1 << "流派なし" << 4;
    QTest::newRow("page-up") << QStringList{"click 2"} << "key PageUp" << 1 << "念弾" << 1;
    QTest::newRow("home") << QStringList{"click 2"} << "key Home" << 1 << "念弾" << 1;
    QTest::newRow("end") << QStringList{"click 0"} << "key End" << 1 << "流派なし" << 4;
    QTest::newRow("down-at-last") << QStringList{"click 2"} << "key Down" << 0 << "流派なし" << 4;
    // After the focus came, nothing is chosen yet: Down chooses the entry after the
    // current one, Space the current one itself.
    QTest::newRow("down-from-focus") << none << "key Down" << 1 << "風刃" << 3;
    QTest::newRow("space-from-focus") << none << "key Space" << 1 << "念弾" << 1;
    QTest::newRow("right-on-empty-part") << QStringList{"click 1"} << "empty right" << 0 << "風刃" << 3;
    QTest::newRow("left-on-empty-part") << QStringList{"click 1"} << "empty left" << 0 << "風刃" << 3;
    QTest::newRow("refill") << QStringList{"click 1"} << "refill" << 0 << "風刃" << 3;
    // Ctrl and Space on the chosen entry takes its selection away: no choice, so the
    // panel keeps its skill. Ctrl and an arrow chooses as the arrow alone does.
    QTest::newRow("ctrl-space-chosen") << QStringList{"click 1"} << "ctrl-key Space" << 0 << "風刃" << 3;
    QTest::newRow("ctrl-down") << QStringList{"click 1"} << "ctrl-key Down" << 1 << "流派なし" << 4;
    // Each entry the drag selects on its way is chosen in turn.
    QTest::newRow("drag-down-the-list") << none << "drag 0 2" << 3 << "流派なし" << 4;
}

void TestForm1::everyChoiceShowsOnce()
{
    QFETCH(QStringList, before);
    QFETCH(QString, step);
    QFETCH(int, shows);
    QFETCH(QString, shown);
    QFETCH(int, skill);
    QVERIFY(!form->startUp());
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    ChoiceList *list = form->List1;
    list->setFocus();

    const auto run = [&](const QString &command) {
        const QStringList word = command.split(QLatin1Char(' '));
        const auto button = [](const QString &name) {
            return name == "right" ? Qt::RightButton : name == "middle" ? Qt::MiddleButton : Qt::LeftButton;
        };
        if (word[0] == "click" || word[0] == "right" || word[0] == "middle") {
            ClickEntry(list, word[1].toInt(), button(word[0]));
        } else if (word[0] == "key" || word[0] == "ctrl-key") {
            const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
            const Qt::KeyboardModifiers modifiers = word[0] == "ctrl-key" ? Qt::ControlModifier : Qt::NoModifier;
            QTest::keyClick(list, Qt::Key(keys.keyToValue(qPrintable("Key_" + word[1]))), modifiers);
        } else if (word[0] == "empty") {
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            const QPoint below(last.center().x(), last.bottom() + 20);
            QVERIFY(!list->indexAt(below).isValid());
            QTest::mouseClick(list->viewport(), button(word[1]), {}, below);
        } else if (word[0] == "refill") {
            QTest::mouseClick(form->Option1[0], Qt::LeftButton);
        } else if (word[0] == "drag") {
            const int from = word[1].toInt();
            const int to = word[2].toInt();
            const auto centre = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(from));
            for (int row = from + 1; row <= to; ++row)
                QTest::mouseMove(list->viewport(), centre(row));
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(to));
        } else {
            QFAIL(qPrintable("unknown step " + command));
        }
    };
    for (const QString &command : before)
        run(command);
    QSignalSpy chosen(list, &ChoiceList::entryChosen);
    run(step);
    QCOMPARE(chosen.count(), shows);
    QCOMPARE(form->label(1)->text(), shown);
    QCOMPARE(int(form->editorState().currentSkill), skill);
}

void TestForm1::pointerMovesHighlight()
{
    QVERIFY(!form->startUp());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (int k : {5, 17, 17, 29, 0}) {
        QTest::mouseMove(form->ase[k], QPoint(20, 7));
        QTRY_COMPARE(int(form->editorState().hoverSlot), k);
        for (int j = 0; j < 30; ++j) {
            const Rect normal = layout::slot(j);
            const Rect expected = j == k ? Rect{normal.left - 1, normal.top - 1, 153, 17} : normal;
            QCOMPARE(RectOf(form->ase[j]), expected);
            QCOMPARE(form->ase[j]->frameShape() == QFrame::Box, j == k);
        }
    }
}

void TestForm1::anyButtonPlacesAndDoubleClickEmpties()
{
    QVERIFY(!form->startUp());
    QTest::mousePress(form->ase[3], Qt::LeftButton);
    QTest::mouseRelease(form->ase[3], Qt::LeftButton);
    QTest::mousePress(form->ase[14], Qt::RightButton);
    QTest::mouseRelease(form->ase[14], Qt::RightButton);
    QCOMPARE(int(form->editorState().deck[3]), 1);
    QCOMPARE(int(form->editorState().deck[14]), 1);
    QCOMPARE(form->ase[14]->text(), QStringLiteral("念弾"));
    const QImage image = form->grab().toImage();
    QCOMPARE(PixelAt(image, layout::slot(14).left + 148, layout::slot(14).top + 7), QColor(255, 64, 64));
    QTest::mouseDClick(form->ase[3], Qt::LeftButton);
    QCOMPARE(int(form->editorState().deck[3]), 0);
    QCOMPARE(form->ase[3]->text(), QStringLiteral("アジエル粒子"));
    QCOMPARE(PixelAt(form->grab().toImage(), layout::slot(3).left + 148, layout::slot(3).top + 7),
             QColor(240, 240, 255));
}

void TestForm1::commandButtons()
{
    QVERIFY(!form->startUp());
    QTest::mouseClick(form->Option1[1], Qt::LeftButton);
    ClickEntry(form->List1, 0);
    QTest::mousePress(form->ase[0], Qt::LeftButton);
    QTest::mouseClick(form->Option1[0], Qt::LeftButton);
    ClickEntry(form->List1, 1);
    QTest::mousePress(form->ase[9], Qt::LeftButton);
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QCOMPARE(int(form->editorState().deck[0]), 3);
    QCOMPARE(int(form->editorState().deck[1]), 2);
    QCOMPARE(form->ase[1]->text(), QStringLiteral("鏡の盾"));
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    for (int k = 0; k < 30; ++k)
        QCOMPARE(int(form->editorState().deck[k]), 0);
    QCOMPARE(form->ase[0]->text(), QStringLiteral("アジエル粒子"));
}

// Start-up stops at the catalogue: it names the file it looked for, and nothing after
// loading (the list, the panel, the bands) has been done.
void TestForm1::missingCatalogue()
{
    QTemporaryDir empty;
    Form1 window(empty.path());
    const auto error = window.startUp();
    QVERIFY(error);
    QCOMPARE(error->file, QDir::toNativeSeparators(empty.path() + QStringLiteral("/skill.txt")));
    QCOMPARE(window.List1->count(), 0);
    QCOMPARE(window.label(1)->text(), QStringLiteral("name"));
    QCOMPARE(PixelAt(window.grab().toImage(), 460, 224), QColor(Qt::black));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
