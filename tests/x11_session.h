#pragma once
// A private X server with one program on it, driven from outside like a user would:
// xdotool moves and presses the pointer and types, and what the screen shows comes
// back as screenshots. Linux only (Xvfb, xdotool); the machine needs nothing else.
//
// Screenshots come from a second run of the test executable as a tiny X client, so
// the test's main() must hand GrabScreenArgument over to GrabScreenMain().

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// How long a step may take before the window is given up on. Generous: the first
// file dialog builds its file system model, and CI machines may be busy.
constexpr int stepTimeoutMs = 10000;

// Polls `condition` until it holds or the time is up.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = stepTimeoutMs);

// The one colour filling the rectangle, or an invalid colour when it is not uniform.
QColor UniformColour(const QImage &image, const QRect &r);

inline const char GrabScreenArgument[] = "--grab-x11-screen";
// Writes the X server's root window to stdout as PPM.
int GrabScreenMain(int argc, char *argv[]);

class X11Session
{
public:
    struct Output
    {
        int exitCode = -1; // -1 when the tool crashed or timed out
        QByteArray out;
    };

    // `workFolder` holds the logs and the children's run-time folder.
    explicit X11Session(const QString &workFolder);
    ~X11Session();

    // Xvfb and xdotool, or a sentence naming what is missing.
    static QString missingTools();

    // Starts Xvfb on the first free display from :90 to :99; on failure, error() says why.
    bool startServer();
    QString error() const { return lastError; }

    // Starts the program and waits until it shows exactly one window, which becomes
    // the main window. Its output goes to `logPath`.
    bool startProgram(const QString &path, const QStringList &arguments, const QString &logPath,
                      const QString &workingFolder);
    // Ends the program, if it runs; returns its exit code, or -1 when it had to be killed.
    int stopProgram();
    QProcess *program() const { return programProcess.get(); }

    qulonglong mainWindow() const { return mainWindowId; }
    // Where the main window's client area starts on the screen.
    QPoint windowOrigin() const { return origin; }

    Output xdotool(const QStringList &arguments) const;
    // The program's visible top-level windows.
    QList<qulonglong> visibleWindows() const;
    QRect windowGeometry(qulonglong window) const;
    QString windowName(qulonglong window) const;

    QImage screen() const;
    // The screen's `area` once two shots in a row agree (drawing has settled), or a
    // null image when it keeps changing for a whole step.
    QImage settledShot(const QRect &area) const;
    // The main window's client area, `size` pixels from its origin.
    QImage windowShot(const QSize &size) const;

    // Pointer and keys, in the main window's coordinates.
    void moveTo(const QPoint &p) const;
    void click(const QPoint &p, int button = 1) const;
    void key(const QString &keys) const;
    void type(const QString &text) const;

private:
    QProcessEnvironment childEnvironment() const;
    Output run(const QString &program, const QStringList &arguments) const;
    bool startServerOn(int display);

    QString work;
    QString lastError;
    QString displayName;
    QString serverLog;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> programProcess;
    qulonglong mainWindowId = 0;
    QPoint origin;
};
