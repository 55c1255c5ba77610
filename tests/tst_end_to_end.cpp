// The real program on a real X server, driven from outside like a user would:
// the pointer moves and presses, keys are typed, and what the window shows is read
// back from screenshots. The X server and the tools come from X11Session.

#include "required_checks.h"
#include "window/layout.h"
#include "window/widgets/message_box.h"
#include "window/widgets/window_font.h"
#include "x11_session.h"

#include <QApplication>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Run as `tst_end_to_end --show-message-box TEXT`, the test shows the message box the
// program shows, with the same look, as the picture a start-up failure must match.
const char showMessageBoxArgument[] = "--show-message-box";

// The fixture's categories in the order of the category buttons, with their colours.
enum Category { attack = 0, defence = 1, status = 3, environment = 5 };
const QColor attackColour(255, 64, 64);
const QColor emptySlotColour(240, 240, 255);

const QString windowTitle = QStringLiteral("ぽるむ");

QPoint Centre(const Rect &r)
{
    return {r.left + r.width / 2, r.top + r.height / 2};
}

QRect ToQRect(const Rect &r)
{
    return {r.left, r.top, r.width, r.height};
}

// A patch inside slot k that no caption reaches: names are drawn from the left,
// and the highlight frame only touches the slot's outer edge.
QRect SlotPatch(int k)
{
    const Rect r = layout::slot(k);
    return {r.left + r.width - 30, r.top + 4, 24, r.height - 8};
}

QPoint FirstListRow()
{
    return {layout::listFirstEntry.x, layout::listFirstEntry.y};
}

// A patch of the detail panel's band (Shape1) between the name and the school.
QRect BandPatch()
{
    const Rect r = layout::shape(1);
    return {r.left + 90, r.top + 2, 60, r.height - 5};
}

QString Describe(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("mixed colours");
    return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Helpers check with QVERIFY, which leaves only the helper; this leaves the test too.
#define STEP(call) \
    do { \
        call; \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowPlacement();
    void categoryButtons_data();
    void categoryButtons();
    void deckRoundTrip();
    void tabIntoListChoosesNothing();
    void startUpFailureShowsWhere();

private:
    QImage windowShot() const;
    void saveShot(const QString &name, bool wholeScreen = false) const;
    bool waitForPatch(const QRect &patch, const QColor &colour, QColor *seen);

    void pressCategory(int category);
    void chooseFirstEntry(int category);
    void useFileDialog(const Rect &command, const QString &path);
    void verifySlots(const QList<int> &attackSlots);

    std::unique_ptr<QTemporaryDir> work; // the program's folder, decks, logs and run-time folder
    std::unique_ptr<X11Session> x;
    QString programLog;
};

void TestEndToEnd::initTestCase()
{
    if (const QString missing = X11Session::missingTools(); !missing.isEmpty())
        SKIP_OR_FAIL(missing);

    work = std::make_unique<QTemporaryDir>();
    QVERIFY2(work->isValid(), qPrintable(work->errorString()));
    const QDir dir(work->path());
    QVERIFY(dir.mkdir(QStringLiteral("program")));
    QVERIFY(dir.mkdir(QStringLiteral("decks")));
    // The program reads skill.txt from its own folder only, so it runs from a copy beside the fixture.
    QVERIFY2(QFile::copy(QStringLiteral(PORUMU_EXECUTABLE), work->filePath(QStringLiteral("program/porumu"))),
             PORUMU_EXECUTABLE);
    QVERIFY(QFile::copy(QStringLiteral(PORUMU_TEST_DATA "/e2e/skill.txt"),
                        work->filePath(QStringLiteral("program/skill.txt"))));

    // Failure screenshots of an earlier run would only mislead.
    const QDir output(QCoreApplication::applicationDirPath());
    for (const QString &old : output.entryList({QStringLiteral("e2e_failure_*.png")}, QDir::Files))
        QFile::remove(output.filePath(old));

    x = std::make_unique<X11Session>(work->path());
    QVERIFY2(x->startServer(), qPrintable(x->error()));
}

void TestEndToEnd::init()
{
    QVERIFY(x);
    if (QTest::currentTestFunction() == QByteArrayLiteral("startUpFailureShowsWhere"))
        return; // it starts the program on a catalogue of its own
    programLog = work->filePath(QStringLiteral("program-%1.log").arg(QString::fromLatin1(QTest::currentTestFunction())));
    // Started from another folder than its own: skill.txt must still be found.
    QVERIFY2(x->startProgram(work->filePath(QStringLiteral("program/porumu")), {}, programLog, work->path()),
             qPrintable(x->error()));
    // The slots show the filler once the window has been drawn.
    QVERIFY2(waitForPatch(SlotPatch(0), emptySlotColour, nullptr), "the window was never drawn");
}

void TestEndToEnd::cleanup()
{
    if (QTest::currentTestFailed() && x) {
        saveShot(QStringLiteral("e2e_failure_%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())), true);
        QFile log(programLog);
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "program output:\n" << QString::fromLocal8Bit(log.readAll());
    }
    if (x)
        x->stopProgram();
}

void TestEndToEnd::cleanupTestCase()
{
    x.reset();
    work.reset();
}

QImage TestEndToEnd::windowShot() const
{
    return x->windowShot(QSize(layout::clientWidth, layout::clientHeight));
}

// Beside the test executable, in the build folder, for a human to look at: the
// window alone, or the whole screen when a dialog may be part of the story.
void TestEndToEnd::saveShot(const QString &name, bool wholeScreen) const
{
    const QImage shot = wholeScreen ? x->screen() : windowShot();
    if (!shot.isNull())
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

bool TestEndToEnd::waitForPatch(const QRect &patch, const QColor &colour, QColor *seen)
{
    QColor last;
    const bool ok = WaitUntil([&] {
        last = UniformColour(windowShot(), patch);
        return last == colour;
    });
    if (seen)
        *seen = last;
    return ok;
}

// Presses a category button and waits until the list has been refilled.
void TestEndToEnd::pressCategory(int category)
{
    const QRect list = ToQRect(layout::list);
    // The pointer goes to the button first and the list is let settle, so that a
    // change of hover drawing cannot pass for a refill.
    const QPoint button = Centre(layout::option(category));
    x->moveTo(button);
    const QImage before = x->settledShot(list.translated(x->windowOrigin()));
    QVERIFY2(!before.isNull(), "the list never stopped changing");
    x->click(button);
    // Every fixture category has its own entries, so a list that looks the same was not refilled.
    QVERIFY2(WaitUntil([&] { return windowShot().copy(list) != before; }), "the list did not change");
}

// Presses a category button and picks the first entry of the list it fills.
void TestEndToEnd::chooseFirstEntry(int category)
{
    STEP(pressCategory(category));
    x->click(FirstListRow());
}

// Opens a file dialog with a command button, types a full path into its file name
// field and confirms with Return, as a user who knows where the file is.
void TestEndToEnd::useFileDialog(const Rect &command, const QString &path)
{
    x->click(Centre(command));
    qulonglong dialog = 0;
    QVERIFY2(WaitUntil([&] {
                 for (qulonglong w : x->visibleWindows()) {
                     if (w != x->mainWindow())
                         dialog = w;
                 }
                 return dialog != 0;
             }),
             "no file dialog appeared");
    // Keys go where the X focus is; Qt gives it to the dialog once it is shown.
    QVERIFY2(WaitUntil([&] {
                 return x->xdotool({QStringLiteral("getwindowfocus")}).out.trimmed() == QByteArray::number(dialog);
             }),
             "the file dialog never got the keyboard focus");
    // The field may still hold an earlier name; typing replaces the selection.
    x->key(QStringLiteral("ctrl+a"));
    x->type(path);
    x->key(QStringLiteral("Return"));
    QVERIFY2(WaitUntil([&] { return !x->visibleWindows().contains(dialog); }), "the file dialog did not close");
    // Nothing may stay open over the window afterwards: not a message box, and not the
    // dialog's file name completion list, which would swallow the next click.
    QVERIFY2(WaitUntil([&] { return x->visibleWindows() == QList<qulonglong>{x->mainWindow()}; }),
             "a window other than the main one stayed open after the file dialog");
}

// Waits until the given slots show the attack colour and every other slot is empty.
void TestEndToEnd::verifySlots(const QList<int> &attackSlots)
{
    QImage shot;
    const auto colourOf = [&](int k) {
        return attackSlots.contains(k) ? attackColour : emptySlotColour;
    };
    const bool ok = WaitUntil([&] {
        shot = windowShot();
        for (int k = 0; k < 30; ++k) {
            if (UniformColour(shot, SlotPatch(k)) != colourOf(k))
                return false;
        }
        return true;
    });
    if (ok)
        return;
    QStringList wrong;
    for (int k = 0; k < 30; ++k) {
        const QColor seen = UniformColour(shot, SlotPatch(k));
        if (seen != colourOf(k))
            wrong << QStringLiteral("slot %1 shows %2, expected %3").arg(k).arg(Describe(seen), Describe(colourOf(k)));
    }
    QFAIL(qPrintable(wrong.join(QStringLiteral("; "))));
}

// The window comes up centred, with its fixed client size and its title.
void TestEndToEnd::windowPlacement()
{
    const QRect geometry = x->windowGeometry(x->mainWindow());
    QCOMPARE(geometry.size(), QSize(layout::clientWidth, layout::clientHeight));

    const QList<QByteArray> screenSize = x->xdotool({QStringLiteral("getdisplaygeometry")}).out.trimmed().split(' ');
    QCOMPARE(screenSize.size(), 2);
    const int centredX = (screenSize[0].toInt() - layout::clientWidth) / 2;
    const int centredY = (screenSize[1].toInt() - layout::clientHeight) / 2;
    QVERIFY2(qAbs(geometry.x() - centredX) <= 1 && qAbs(geometry.y() - centredY) <= 1,
             qPrintable(QStringLiteral("window at %1,%2, centred would be %3,%4")
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(centredX)
                            .arg(centredY)));

    QCOMPARE(x->windowName(x->mainWindow()), windowTitle);
    saveShot(QStringLiteral("e2e_start.png"));
}

void TestEndToEnd::categoryButtons_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QColor>("fromBand");
    QTest::addColumn<int>("to");
    QTest::addColumn<QColor>("toBand");
    // Each row first shows a skill of another colour, so the band cannot pass unchanged.
    QTest::newRow("defence after attack") << int(attack) << attackColour << int(defence) << QColor(64, 64, 255);
    QTest::newRow("attack after defence") << int(defence) << QColor(64, 64, 255) << int(attack) << attackColour;
    QTest::newRow("status after attack") << int(attack) << attackColour << int(status) << QColor(64, 255, 64);
    QTest::newRow("environment after defence") << int(defence) << QColor(64, 64, 255) << int(environment)
                                               << QColor(96, 255, 255);
}

// A category button refills the list, and its first entry colours the detail band.
void TestEndToEnd::categoryButtons()
{
    QFETCH(int, from);
    QFETCH(QColor, fromBand);
    QFETCH(int, to);
    QFETCH(QColor, toBand);
    QColor seen;
    if (from != attack) // the attack list is the one shown at start-up
        STEP(chooseFirstEntry(from));
    else
        x->click(FirstListRow());
    QVERIFY2(waitForPatch(BandPatch(), fromBand, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));
    STEP(chooseFirstEntry(to));
    QVERIFY2(waitForPatch(BandPatch(), toBand, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));
}

// Place with both buttons, save through the dialog, clear, load it back, empty a slot.
void TestEndToEnd::deckRoundTrip()
{
    QColor seen;
    STEP(chooseFirstEntry(defence));
    STEP(chooseFirstEntry(attack));
    QVERIFY2(waitForPatch(BandPatch(), attackColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));

    // Any button places the shown skill: a left press on slot 3, a right press on slot 4.
    x->click(Centre(layout::slot(3)), 1);
    x->click(Centre(layout::slot(4)), 3);
    STEP(verifySlots({3, 4}));

    // Saving sorts the deck first, on screen and in the file.
    const QString deckPath = work->filePath(QStringLiteral("decks/deck1.txt"));
    STEP(useFileDialog(layout::command(1), deckPath));
    QVERIFY2(WaitUntil([&] { return QFile::exists(deckPath); }), "no deck file was written");
    QFile saved(deckPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QFile expected(QStringLiteral(PORUMU_TEST_DATA "/e2e/deck_attack_pair.txt"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected.readAll());
    STEP(verifySlots({0, 1}));

    // 解体 empties every slot.
    x->click(Centre(layout::command(4)));
    STEP(verifySlots({}));

    STEP(useFileDialog(layout::command(2), deckPath));
    STEP(verifySlots({0, 1}));
    saveShot(QStringLiteral("e2e_loaded.png"));

    // A double click empties the slot, although its first press places the shown skill.
    x->moveTo(Centre(layout::slot(0)));
    x->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
    STEP(verifySlots({1}));
}

// Tab into a list with nothing chosen: Qt makes its first entry current, which is no
// choice, so the next slot press still places the skill the panel showed before.
void TestEndToEnd::tabIntoListChoosesNothing()
{
    const QColor defenceColour(64, 64, 255);
    QColor seen;
    STEP(chooseFirstEntry(defence));
    QVERIFY2(waitForPatch(BandPatch(), defenceColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));

    // 攻撃 refills the list with nothing chosen; the panel keeps the defence skill.
    STEP(pressCategory(attack));

    // 解体 takes the focus; Tab moves it on to the list, the first in the focus order.
    x->click(Centre(layout::command(4)));
    QVERIFY2(WaitUntil([&] {
                 return x->xdotool({QStringLiteral("getwindowfocus")}).out.trimmed() == QByteArray::number(x->mainWindow());
             }),
             "the window never got the keyboard focus");
    x->key(QStringLiteral("Tab"));
    x->click(Centre(layout::slot(3)));
    QVERIFY2(waitForPatch(SlotPatch(3), defenceColour, &seen),
             qPrintable(QStringLiteral("slot 3 shows ") + Describe(seen)));
    QVERIFY2(waitForPatch(BandPatch(), defenceColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));

    // The focus did reach the list: an arrow key there is a choice, and shows it.
    x->key(QStringLiteral("Down"));
    QVERIFY2(waitForPatch(BandPatch(), attackColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));
}

// A damaged skill.txt: the player sees one box naming the file, the line and the field,
// never the main window, and the program ends with a failure status.
void TestEndToEnd::startUpFailureShowsWhere()
{
    const QDir dir(work->path());
    QVERIFY(dir.mkpath(QStringLiteral("broken")));
    QVERIFY(QFile::copy(QStringLiteral(PORUMU_EXECUTABLE), work->filePath(QStringLiteral("broken/porumu"))));
    // Its second record's ninth field, a number, holds a word.
    QVERIFY(QFile::copy(QStringLiteral(PORUMU_TEST_DATA "/e2e/skill_bad_extra.txt"),
                        work->filePath(QStringLiteral("broken/skill.txt"))));
    const QString expectedText = QStringLiteral("skill.txt を読み込めませんでした。\n%1\n2 行目、9 番目の項目: 整数ではありません")
                                     .arg(work->filePath(QStringLiteral("broken/skill.txt")));
    x->xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}); // off any box

    programLog = work->filePath(QStringLiteral("program-broken.log"));
    QVERIFY2(x->startProgram(work->filePath(QStringLiteral("broken/porumu")), {}, programLog, work->path()),
             qPrintable(x->error()));
    const qulonglong box = x->mainWindow(); // the one window it shows
    QCOMPARE(x->windowName(box), windowTitle);
    const QRect boxGeometry = x->windowGeometry(box);
    QVERIFY2(boxGeometry.size() != QSize(layout::clientWidth, layout::clientHeight), "the main window was shown");
    const QImage shown = x->settledShot(boxGeometry);
    QVERIFY2(!shown.isNull(), "the box was never drawn");

    // OK ends the program, with a failure status and without its window ever appearing.
    x->xdotool({QStringLiteral("windowfocus"), QString::number(box)});
    x->key(QStringLiteral("Return"));
    QVERIFY2(x->program()->waitForFinished(stepTimeoutMs), "the program did not end after OK");
    QCOMPARE(x->program()->exitStatus(), QProcess::NormalExit);
    QVERIFY(x->program()->exitCode() != 0);
    x->stopProgram();

    // The same box with the expected text, drawn by this test with the program's look.
    QVERIFY2(x->startProgram(QCoreApplication::applicationFilePath(),
                             {QString::fromLatin1(showMessageBoxArgument), expectedText},
                             work->filePath(QStringLiteral("reference-box.log")), work->path()),
             qPrintable(x->error()));
    QCOMPARE(x->windowGeometry(x->mainWindow()), boxGeometry);
    const QImage expected = x->settledShot(boxGeometry);
    QVERIFY2(!expected.isNull(), "the expected box was never drawn");
    if (shown != expected) {
        shown.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("e2e_failure_box_shown.png")));
        expected.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("e2e_failure_box_expected.png")));
        QFAIL("the box does not show the expected text (pictures saved beside the test)");
    }
    x->stopProgram();
}

static int ShowMessageBoxMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseWindowLook(app);
    ShowMessageBox(nullptr, QString::fromUtf8(argv[2]), QMessageBox::Ok, QMessageBox::Ok);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], GrabScreenArgument) == 0)
        return GrabScreenMain(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], showMessageBoxArgument) == 0)
        return ShowMessageBoxMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_end_to_end.moc"
