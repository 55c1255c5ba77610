#include "x11_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Children end with the test, even when it crashes, so no X server outlives it.
// SIGTERM rather than SIGKILL: Xvfb then removes its lock file and socket.
void EndWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Asks a process to end, and makes it end if it has not within three seconds.
// Returns its exit code, or -1 when it had to be killed or crashed.
int Stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs)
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

int GrabScreenMain(int argc, char *argv[])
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

X11Session::X11Session(const QString &workFolder)
    : work(workFolder)
{
}

X11Session::~X11Session()
{
    stopProgram();
    if (server)
        Stop(*server);
}

QString X11Session::missingTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Xvfb is not installed (Debian package xvfb); the end-to-end test needs its own X server.");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed (Debian package xdotool); the end-to-end test drives the window with it.");
    return {};
}

QProcessEnvironment X11Session::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    // Whatever the test runner forces on the test itself, the children draw on X.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(work).filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Scaling, themes and styles from the desktop would move or recolour what is measured.
    for (const char *name : {"XAUTHORITY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_DEBUG_PLUGINS"})
        env.remove(QString::fromLatin1(name));
    return env;
}

X11Session::Output X11Session::run(const QString &programPath, const QStringList &arguments) const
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

X11Session::Output X11Session::xdotool(const QStringList &arguments) const
{
    return run(QStringLiteral("xdotool"), arguments);
}

// The one Xvfb not started by scripts/lib.sh: ctest runs this test on its own, with
// no shell around it, and the server must be this process's child so that it ends
// with the test however the test ends.
bool X11Session::startServer()
{
    const QDir dir(work);
    if (!dir.exists(QStringLiteral("runtime")) && !dir.mkdir(QStringLiteral("runtime"))) {
        lastError = QStringLiteral("cannot make the run-time folder in ") + work;
        return false;
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int display = 90; display <= 99; ++display) {
        if (startServerOn(display))
            return true;
    }
    QFile log(serverLog);
    const QString last = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    lastError = QStringLiteral("no Xvfb could be started on displays :90 to :99\n") + last;
    return false;
}

bool X11Session::startServerOn(int display)
{
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(display);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    if (QFile::exists(lock) || QFile::exists(socket))
        return false;
    displayName = QStringLiteral(":%1").arg(display);
    serverLog = QDir(work).filePath(QStringLiteral("xvfb-%1.log").arg(display));
    server = std::make_unique<QProcess>();
    server->setStandardInputFile(QProcess::nullDevice());
    server->setStandardOutputFile(serverLog);
    server->setStandardErrorFile(serverLog, QIODevice::Append);
    server->setChildProcessModifier(EndWithParent);
    // -noreset: the server outlives each program run and each screenshot client.
    server->start(QStringLiteral("Xvfb"), {displayName, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                                           QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-noreset")});
    if (!server->waitForStarted()) {
        server.reset();
        return false;
    }
    // Ready when the lock names our server (not one that won a race for the number)
    // and a client can talk to it.
    const QByteArray ourPid = QByteArray::number(server->processId());
    const bool ready = WaitUntil([&] {
        if (server->state() != QProcess::Running)
            return true;
        QFile lockFile(lock);
        if (!lockFile.open(QIODevice::ReadOnly) || lockFile.readAll().trimmed() != ourPid)
            return false;
        return xdotool({QStringLiteral("getdisplaygeometry")}).exitCode == 0;
    });
    if (ready && server->state() == QProcess::Running)
        return true;
    server->kill();
    server->waitForFinished();
    server.reset();
    return false;
}

bool X11Session::startProgram(const QString &path, const QStringList &arguments, const QString &logPath,
                              const QString &workingFolder)
{
    mainWindowId = 0;
    programProcess = std::make_unique<QProcess>();
    programProcess->setProcessEnvironment(childEnvironment());
    programProcess->setStandardInputFile(QProcess::nullDevice());
    programProcess->setStandardOutputFile(logPath);
    programProcess->setStandardErrorFile(logPath, QIODevice::Append);
    programProcess->setWorkingDirectory(workingFolder);
    programProcess->setChildProcessModifier(EndWithParent);
    programProcess->start(path, arguments);
    if (!programProcess->waitForStarted()) {
        lastError = programProcess->errorString();
        return false;
    }
    const bool shown = WaitUntil([&] {
        const QList<qulonglong> windows = visibleWindows();
        if (windows.size() != 1)
            return false;
        mainWindowId = windows.first();
        return true;
    });
    if (!shown) {
        lastError = QStringLiteral("the program's window did not appear");
        return false;
    }
    origin = windowGeometry(mainWindowId).topLeft();
    return true;
}

int X11Session::stopProgram()
{
    mainWindowId = 0;
    if (!programProcess)
        return -1;
    const int code = Stop(*programProcess);
    programProcess.reset();
    return code;
}

QList<qulonglong> X11Session::visibleWindows() const
{
    if (!programProcess)
        return {};
    const Output found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                  QString::number(programProcess->processId())});
    QList<qulonglong> windows;
    for (const QByteArray &line : found.out.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            windows.append(id);
    }
    return windows;
}

QRect X11Session::windowGeometry(qulonglong window) const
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

QString X11Session::windowName(qulonglong window) const
{
    return QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), QString::number(window)}).out.trimmed());
}

QImage X11Session::screen() const
{
    QProcess grab;
    grab.setProcessEnvironment(childEnvironment());
    grab.setStandardInputFile(QProcess::nullDevice());
    grab.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(GrabScreenArgument)});
    if (!grab.waitForFinished(stepTimeoutMs) || grab.exitStatus() != QProcess::NormalExit || grab.exitCode() != 0) {
        qWarning().noquote() << "screenshot failed:" << QString::fromLocal8Bit(grab.readAllStandardError());
        grab.kill();
        grab.waitForFinished();
        return {};
    }
    return QImage::fromData(grab.readAllStandardOutput(), "PPM");
}

QImage X11Session::settledShot(const QRect &area) const
{
    QImage shot;
    const bool settled = WaitUntil([&] {
        const QImage previous = shot;
        shot = screen().copy(area);
        return !shot.isNull() && shot == previous;
    });
    return settled ? shot : QImage();
}

QImage X11Session::windowShot(const QSize &size) const
{
    return screen().copy(QRect(origin, size));
}

void X11Session::moveTo(const QPoint &p) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(mainWindowId),
             QString::number(p.x()), QString::number(p.y())});
}

void X11Session::click(const QPoint &p, int button) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(mainWindowId),
             QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"), QString::number(button)});
}

void X11Session::key(const QString &keys) const
{
    xdotool({QStringLiteral("key"), keys});
}

void X11Session::type(const QString &text) const
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
}
