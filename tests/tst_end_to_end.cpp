// The real program on a real X server, driven from outside like a user would:
// xdotool moves and presses the pointer and types, and what the window shows is
// read back from screenshots of the server's root window.
//
// The test itself needs no display. It starts its own Xvfb, and screenshots come
// from a second run of this executable as a tiny xcb client (see main()), so the
// machine needs only Xvfb and xdotool besides Qt.

#include "window/layout.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace {

const char grabArgument[] = "--grab-x11-screen";

// The fixture's categories in the order of the category buttons, with their colours.
enum Category { attack = 0, defence = 1, status = 3, environment = 5 };
const QColor attackColour(255, 64, 64);
const QColor emptySlotColour(240, 240, 255);

const QString windowTitle = QStringLiteral("ぽるむ");

// How long a step may take before the window is given up on. Generous: the first
// file dialog builds its file system model, and CI machines may be busy.
constexpr int stepTimeoutMs = 10000;

// Children end with the test, even when it crashes, so no X server outlives it.
// SIGTERM rather than SIGKILL: Xvfb then removes its lock file and socket.
void EndWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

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
    return {layout::list.left + 30, layout::list.top + 10};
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

// The one colour filling the rectangle, or an invalid colour when it is not uniform.
QColor UniformColour(const QImage &image, const QRect &r)
{
    if (image.isNull() || !image.rect().contains(r))
        return {};
    const QRgb first = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixel(x, y) != first)
                return {};
        }
    }
    return QColor(first);
}

// Helpers check with QVERIFY, which leaves only the helper; this leaves the test too.
#define STEP(call) \
    do { \
        call; \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = stepTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

// Asks a process to end, and makes it end if it has not within three seconds.
void Stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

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

private:
    struct Output
    {
        int exitCode = -1;
        QByteArray out;
    };

    QProcessEnvironment childEnvironment() const;
    Output runTool(const QString &program, const QStringList &arguments) const;
    Output xdotool(const QStringList &arguments) const { return runTool(QStringLiteral("xdotool"), arguments); }
    bool startXvfb(int display);
    QList<qulonglong> visibleWindows() const;
    QRect windowGeometry(qulonglong window) const;

    QImage screen() const;
    QImage windowShot() const;
    void saveShot(const QString &name, bool wholeScreen = false) const;
    bool waitForPatch(const QRect &patch, const QColor &colour, QColor *seen);

    void moveTo(const QPoint &p) const;
    void click(const QPoint &p, int button = 1) const;
    void chooseFirstEntry(int category);
    void useFileDialog(const Rect &command, const QString &path);
    void verifySlots(const QList<int> &attackSlots);

    std::unique_ptr<QTemporaryDir> work; // the program's folder, decks and run-time dir
    std::unique_ptr<QProcess> xvfb;
    std::unique_ptr<QProcess> program;
    QString displayName;
    QString xvfbLog;
    QString programLog;
    qulonglong mainWindow = 0;
    QPoint windowOrigin;
};

QProcessEnvironment TestEndToEnd::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    // Whatever the test runner forces on the test itself, the children draw on X.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work->filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Scaling, themes and styles from the desktop would move or recolour what is measured.
    for (const char *name : {"XAUTHORITY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_DEBUG_PLUGINS"})
        env.remove(QString::fromLatin1(name));
    return env;
}

TestEndToEnd::Output TestEndToEnd::runTool(const QString &programPath, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessEnvironment(childEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(programPath, arguments);
    Output result;
    if (!process.waitForFinished(stepTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool TestEndToEnd::startXvfb(int display)
{
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(display);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    if (QFile::exists(lock) || QFile::exists(socket))
        return false;
    displayName = QStringLiteral(":%1").arg(display);
    xvfbLog = work->filePath(QStringLiteral("xvfb-%1.log").arg(display));
    xvfb = std::make_unique<QProcess>();
    xvfb->setStandardInputFile(QProcess::nullDevice());
    xvfb->setStandardOutputFile(xvfbLog);
    xvfb->setStandardErrorFile(xvfbLog, QIODevice::Append);
    xvfb->setChildProcessModifier(EndWithParent);
    // -noreset: the server outlives each program run and each screenshot client.
    xvfb->start(QStringLiteral("Xvfb"), {displayName, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                                         QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-noreset")});
    if (!xvfb->waitForStarted()) {
        xvfb.reset();
        return false;
    }
    // Ready when the lock names our server (not one that won a race for the number)
    // and a client can talk to it.
    const QByteArray ourPid = QByteArray::number(xvfb->processId());
    const bool ready = WaitUntil([&] {
        if (xvfb->state() != QProcess::Running)
            return true;
        QFile lockFile(lock);
        if (!lockFile.open(QIODevice::ReadOnly) || lockFile.readAll().trimmed() != ourPid)
            return false;
        return xdotool({QStringLiteral("getdisplaygeometry")}).exitCode == 0;
    });
    if (ready && xvfb->state() == QProcess::Running)
        return true;
    xvfb->kill();
    xvfb->waitForFinished();
    xvfb.reset();
    return false;
}

void TestEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb); the end-to-end test needs its own X server.");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (Debian package xdotool); the end-to-end test drives the window with it.");

    work = std::make_unique<QTemporaryDir>();
    QVERIFY2(work->isValid(), qPrintable(work->errorString()));
    const QDir dir(work->path());
    QVERIFY(dir.mkdir(QStringLiteral("program")));
    QVERIFY(dir.mkdir(QStringLiteral("decks")));
    QVERIFY(dir.mkdir(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(work->filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The program reads skill.txt from its own folder only, so it runs from a copy beside the fixture.
    QVERIFY2(QFile::copy(QStringLiteral(PORUMU_EXECUTABLE), work->filePath(QStringLiteral("program/porumu"))),
             PORUMU_EXECUTABLE);
    QVERIFY(QFile::copy(QStringLiteral(PORUMU_TEST_DATA "/e2e/skill.txt"),
                        work->filePath(QStringLiteral("program/skill.txt"))));

    // Failure screenshots of an earlier run would only mislead.
    const QDir output(QCoreApplication::applicationDirPath());
    for (const QString &old : output.entryList({QStringLiteral("e2e_failure_*.png")}, QDir::Files))
        QFile::remove(output.filePath(old));

    for (int display = 90; display <= 99 && !xvfb; ++display)
        startXvfb(display);
    if (!xvfb) {
        QFile log(xvfbLog);
        const QString last = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        QFAIL(qPrintable(QStringLiteral("no Xvfb could be started on displays :90 to :99\n") + last));
    }
}

void TestEndToEnd::init()
{
    QVERIFY(xvfb && xvfb->state() == QProcess::Running);
    programLog = work->filePath(QStringLiteral("program-%1.log").arg(QString::fromLatin1(QTest::currentTestFunction())));
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(childEnvironment());
    program->setStandardInputFile(QProcess::nullDevice());
    program->setStandardOutputFile(programLog);
    program->setStandardErrorFile(programLog, QIODevice::Append);
    program->setWorkingDirectory(work->path()); // not its own folder: skill.txt must still be found
    program->setChildProcessModifier(EndWithParent);
    program->start(work->filePath(QStringLiteral("program/porumu")), {});
    QVERIFY2(program->waitForStarted(), qPrintable(program->errorString()));

    QVERIFY2(WaitUntil([&] {
                 const QList<qulonglong> windows = visibleWindows();
                 if (windows.size() != 1)
                     return false;
                 mainWindow = windows.first();
                 return true;
             }),
             "the program's window did not appear");
    windowOrigin = windowGeometry(mainWindow).topLeft();
    // The slots show the filler once the window has been drawn.
    QVERIFY2(waitForPatch(SlotPatch(0), emptySlotColour, nullptr), "the window was never drawn");
}

void TestEndToEnd::cleanup()
{
    if (QTest::currentTestFailed()) {
        saveShot(QStringLiteral("e2e_failure_%1.png").arg(QString::fromLatin1(QTest::currentTestFunction())), true);
        QFile log(programLog);
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "program output:\n" << QString::fromLocal8Bit(log.readAll());
    }
    if (program) {
        Stop(*program);
        program.reset();
    }
    mainWindow = 0;
}

void TestEndToEnd::cleanupTestCase()
{
    if (xvfb) {
        Stop(*xvfb);
        xvfb.reset();
    }
    work.reset();
}

QList<qulonglong> TestEndToEnd::visibleWindows() const
{
    if (!program)
        return {};
    const Output found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                  QString::number(program->processId())});
    QList<qulonglong> windows;
    for (const QByteArray &line : found.out.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            windows.append(id);
    }
    return windows;
}

QRect TestEndToEnd::windowGeometry(qulonglong window) const
{
    const Output shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    QMap<QByteArray, int> values;
    for (const QByteArray &line : shell.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1).trimmed().toInt();
    }
    return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
}

QImage TestEndToEnd::screen() const
{
    QProcess grab;
    grab.setProcessEnvironment(childEnvironment());
    grab.setStandardInputFile(QProcess::nullDevice());
    grab.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(grabArgument)});
    if (!grab.waitForFinished(stepTimeoutMs) || grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0) {
        qWarning().noquote() << "screenshot failed:" << QString::fromLocal8Bit(grab.readAllStandardError());
        grab.kill();
        grab.waitForFinished();
        return {};
    }
    return QImage::fromData(grab.readAllStandardOutput(), "PPM");
}

QImage TestEndToEnd::windowShot() const
{
    return screen().copy(QRect(windowOrigin, QSize(layout::clientWidth, layout::clientHeight)));
}

// Beside the test executable, in the build folder, for a human to look at: the
// window alone, or the whole screen when a dialog may be part of the story.
void TestEndToEnd::saveShot(const QString &name, bool wholeScreen) const
{
    const QImage shot = wholeScreen ? screen() : windowShot();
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

void TestEndToEnd::moveTo(const QPoint &p) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(mainWindow),
             QString::number(p.x()), QString::number(p.y())});
}

void TestEndToEnd::click(const QPoint &p, int button) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(mainWindow),
             QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"), QString::number(button)});
}

// Presses a category button and picks the first entry of the list it fills.
void TestEndToEnd::chooseFirstEntry(int category)
{
    const QRect list = ToQRect(layout::list);
    // The pointer goes to the button first and the list is let settle, so that a
    // change of hover drawing cannot pass for a refill.
    const QPoint button = Centre(layout::option(category));
    moveTo(button);
    QImage before;
    QVERIFY2(WaitUntil([&] {
                 const QImage previous = before;
                 before = windowShot().copy(list);
                 return !before.isNull() && before == previous;
             }),
             "the list never stopped changing");
    click(button);
    // Every fixture category has its own entries, so a list that looks the same was not refilled.
    QVERIFY2(WaitUntil([&] { return windowShot().copy(list) != before; }), "the list did not change");
    click(FirstListRow());
}

// Opens a file dialog with a command button, types a full path into its file name
// field and confirms with Return, as a user who knows where the file is.
void TestEndToEnd::useFileDialog(const Rect &command, const QString &path)
{
    click(Centre(command));
    qulonglong dialog = 0;
    QVERIFY2(WaitUntil([&] {
                 for (qulonglong w : visibleWindows()) {
                     if (w != mainWindow)
                         dialog = w;
                 }
                 return dialog != 0;
             }),
             "no file dialog appeared");
    // Keys go where the X focus is; Qt gives it to the dialog once it is shown.
    QVERIFY2(WaitUntil([&] {
                 return xdotool({QStringLiteral("getwindowfocus")}).out.trimmed() == QByteArray::number(dialog);
             }),
             "the file dialog never got the keyboard focus");
    // The field may still hold an earlier name; typing replaces the selection.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(WaitUntil([&] { return !visibleWindows().contains(dialog); }), "the file dialog did not close");
    // Nothing may stay open over the window afterwards: not a message box, and not the
    // dialog's file name completion list, which would swallow the next click.
    QVERIFY2(WaitUntil([&] { return visibleWindows() == QList<qulonglong>{mainWindow}; }),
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
    const QRect geometry = windowGeometry(mainWindow);
    QCOMPARE(geometry.size(), QSize(layout::clientWidth, layout::clientHeight));

    const QList<QByteArray> screenSize = xdotool({QStringLiteral("getdisplaygeometry")}).out.trimmed().split(' ');
    QCOMPARE(screenSize.size(), 2);
    const int centredX = (screenSize[0].toInt() - layout::clientWidth) / 2;
    const int centredY = (screenSize[1].toInt() - layout::clientHeight) / 2;
    QVERIFY2(qAbs(geometry.x() - centredX) <= 1 && qAbs(geometry.y() - centredY) <= 1,
             qPrintable(QStringLiteral("window at %1,%2, centred would be %3,%4")
                            .arg(geometry.x())
                            .arg(geometry.y())
                            .arg(centredX)
                            .arg(centredY)));

    const Output name = xdotool({QStringLiteral("getwindowname"), QString::number(mainWindow)});
    QCOMPARE(QString::fromUtf8(name.out.trimmed()), windowTitle);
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
        click(FirstListRow());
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
    click(Centre(layout::slot(3)), 1);
    click(Centre(layout::slot(4)), 3);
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
    click(Centre(layout::command(4)));
    STEP(verifySlots({}));

    STEP(useFileDialog(layout::command(2), deckPath));
    STEP(verifySlots({0, 1}));
    saveShot(QStringLiteral("e2e_loaded.png"));

    // A double click empties the slot, although its first press places the shown skill.
    moveTo(Centre(layout::slot(0)));
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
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
    const QRect list = ToQRect(layout::list);
    const QPoint attackButton = Centre(layout::option(attack));
    moveTo(attackButton);
    QImage before;
    QVERIFY2(WaitUntil([&] {
                 const QImage previous = before;
                 before = windowShot().copy(list);
                 return !before.isNull() && before == previous;
             }),
             "the list never stopped changing");
    click(attackButton);
    QVERIFY2(WaitUntil([&] { return windowShot().copy(list) != before; }), "the list did not refill");

    // 解体 takes the focus; Tab moves it on to the list, the first in the focus order.
    click(Centre(layout::command(4)));
    QVERIFY2(WaitUntil([&] {
                 return xdotool({QStringLiteral("getwindowfocus")}).out.trimmed() == QByteArray::number(mainWindow);
             }),
             "the window never got the keyboard focus");
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    click(Centre(layout::slot(3)));
    QVERIFY2(waitForPatch(SlotPatch(3), defenceColour, &seen),
             qPrintable(QStringLiteral("slot 3 shows ") + Describe(seen)));
    QVERIFY2(waitForPatch(BandPatch(), defenceColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));

    // The focus did reach the list: an arrow key there is a choice, and shows it.
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    QVERIFY2(waitForPatch(BandPatch(), attackColour, &seen), qPrintable(QStringLiteral("band shows ") + Describe(seen)));
}

// Screenshots: this executable, run again as an X client, writes the root window to stdout.
static int GrabScreen(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 2;
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QFile out;
    if (image.isNull() || !out.open(stdout, QIODevice::WriteOnly))
        return 3;
    return image.save(&out, "PPM") ? 0 : 4;
}

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], grabArgument) == 0)
        return GrabScreen(argc, argv);
    QCoreApplication app(argc, argv);
    TestEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_end_to_end.moc"
