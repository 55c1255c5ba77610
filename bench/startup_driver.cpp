// Start-up from outside: the time from spawning a program until its top-level
// window is mapped on the X server, and the program's peak resident memory.
// ぽるむ and the reference window run alternately, each from its own copy in a
// temporary folder (ぽるむ beside the full catalogue as skill.txt).
//
// Linux-only bench tooling: fork/exec, /proc and Xlib are fine here.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef PORUMU_EXE
// An empty default means the path must come from --porumu; main stops before any launch if it is
// still empty or names no file.
#define PORUMU_EXE ""
#endif
#ifndef REFERENCE_EXE
#define REFERENCE_EXE ""
#endif
#ifndef CATALOGUE_FILE
#define CATALOGUE_FILE ""
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults come from the build-time macros and the member initialisers; Parse overrides them from
// the command line.
struct Options
{
    std::string porumu = PORUMU_EXE;
    std::string reference = REFERENCE_EXE;
    std::string catalogue = CATALOGUE_FILE;
    // Recorded runs per program, not counting the one warm-up run each gets; Parse rejects any
    // value below 1.
    int runs = 15;
    int settleMs = 400; // after mapping, so the first paint counts towards peak memory
    bool verbose = false;
};

// What one launch of one program yields; RunOnce fills every field.
struct Sample
{
    double mapMs = 0;
    double cpuMs = 0; // CPU time of all the program's threads when the map was seen
    long hwmKiB = 0; // VmHWM just before the kill
    // The mapped window's size as the X server reports it; main checks only ぽるむ's first sample
    // against 472x328.
    int width = 0;
    int height = 0;
};

// Samples grows by one per recorded run; the results of the warm-up runs are thrown away in main.
struct Program
{
    std::string name;
    std::string path;
    std::vector<Sample> samples;
};

// Prints to stderr and exits with status 1 straight away, without returning to the caller.
[[noreturn]] void Die(const std::string &text)
{
    std::fprintf(stderr, "porumu_startup_bench: %s\n", text.c_str());
    std::exit(1);
}

void Usage()
{
    std::printf("usage: porumu_startup_bench [--runs N] [--settle-ms M] [--porumu EXE] [--reference EXE]\n"
                "                            [--catalogue SKILL_TXT] [--verbose]\n"
                "Needs DISPLAY (an X server such as Xvfb, without a window manager).\n");
}

// Flags are read left to right, so a repeated flag keeps its last value.
Options Parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Advances i past the value it returns, so the loop never mistakes a flag's value for a
        // flag.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Die("missing value after " + argument);
            return argv[++i];
        };
        if (argument == "--runs")
            options.runs = std::stoi(value());
        else if (argument == "--settle-ms")
            options.settleMs = std::stoi(value());
        else if (argument == "--porumu")
            options.porumu = value();
        else if (argument == "--reference")
            options.reference = value();
        else if (argument == "--catalogue")
            options.catalogue = value();
        else if (argument == "--verbose")
            options.verbose = true;
        else if (argument == "--help" || argument == "-h") {
            Usage();
            std::exit(0);
        } else
            Die("unknown argument " + argument);
    }
    if (options.runs < 1)
        Die("--runs must be at least 1");
    return options;
}

// Reads the first number after "key:", so a line such as "VmHWM:   51234 kB" gives 51234, since
// stol skips the spaces and stops at " kB". Returns -1 when no line matches, which includes a
// process whose status file can no longer be opened.
long StatusKiB(pid_t pid, const char *key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        // rfind from position 0 is a starts-with test; the colon in the prefix keeps a key from
        // matching a longer key that begins the same way.
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Summed over the threads; /proc/<pid>/task/*/schedstat counts in nanoseconds,
// unlike the clock ticks of /proc/<pid>/stat.
double CpuMs(pid_t pid)
{
    // The first number in each schedstat is that thread's time on CPU; passing an error_code makes
    // a vanished task folder yield 0 instead of throwing.
    double ns = 0;
    std::error_code error;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu)
            ns += onCpu;
    }
    return ns / 1e6;
}

// The connection to the X server, watching the root window for top-level windows being mapped.
class XServerWatch
{
public:
    // Dies if the display cannot be opened, so every other member may assume a live connection.
    XServerWatch()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            Die("cannot open the X display (is DISPLAY set?)");
        root = DefaultRootWindow(display);
        // Every top-level window is a child of the root without a window manager,
        // so its MapNotify reaches us here.
        XSelectInput(display, root, SubstructureNotifyMask);
        // The property windowPid reads to tell the launched program's window from anyone else's.
        pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        // Flushes the event selection to the server, so the first program's map cannot happen
        // before we are listening.
        XSync(display, False);
    }
    ~XServerWatch() { XCloseDisplay(display); }

    // Throws away every queued event, so a map notice left over from an earlier run cannot be
    // taken for the next program's window; XSync first pulls in whatever the server still holds.
    void drain()
    {
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
        }
    }

    // Waits for a MapNotify on the root; returns the mapped window, or 0 on timeout.
    Window waitForMap(Clock::time_point deadline)
    {
        // Handles what is already queued, then sleeps on the connection's socket for at most 50
        // ms, so the deadline is rechecked at least that often. Any event other than MapNotify is
        // discarded.
        for (;;) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify)
                    return e.xmap.window;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return 0;
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            // The poll result is not needed: the loop asks XPending again either way.
            poll(&connection, 1, int(std::min<long long>(left, 50)));
        }
    }

    // Reads one 32-bit CARDINAL; Xlib hands format-32 data back as longs, hence the unsigned long
    // read. Gives -1 when the window has no such property.
    long windowPid(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data && format == 32 && count == 1)
            pid = long(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

    void size(Window window, int &width, int &height)
    {
        Window root;
        int x, y;
        unsigned int w = 0, h = 0, border, depth;
        XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth);
        width = int(w);
        height = int(h);
    }

private:
    Display *display = nullptr;
    Window root = 0;
    Atom pidAtom = None;
};

// Draining before the clock starts means only maps that follow this fork count; the clock starts
// before fork, so fork and exec time are part of mapMs.
Sample RunOnce(XServerWatch &server, const Program &program, const Options &options)
{
    server.drain();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        Die("fork failed");
    if (pid == 0) {
        if (!options.verbose) {
            // Unless --verbose, the child's output is sent to /dev/null so it does not interleave
            // with the report.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execl(program.path.c_str(), program.path.c_str(), static_cast<char *>(nullptr));
        // If exec fails, the child exits without a window, and the parent gives up after the
        // 20-second deadline below.
        _exit(127);
    }

    Sample sample;
    const auto deadline = start + std::chrono::seconds(20);
    for (;;) {
        const Window window = server.waitForMap(deadline);
        // Taken straight after the event, before the property and /proc reads, so those do not
        // inflate mapMs.
        const auto mapped = Clock::now();
        if (!window) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            Die(program.name + ": no window mapped within 20 s");
        }
        // Windows of other clients (none, normally) are not ours to time.
        if (server.windowPid(window) != pid)
            continue;
        sample.cpuMs = CpuMs(pid);
        sample.mapMs = std::chrono::duration<double, std::milli>(mapped - start).count();
        server.size(window, sample.width, sample.height);
        break;
    }

    // Memory is read only after the settle time, so allocations made by the first paint are
    // included in VmHWM.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    sample.hwmKiB = StatusKiB(pid, "VmHWM");
    // SIGTERM, then wait4 both reaps the child and collects its rusage for the fallback below.
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // On Linux ru_maxrss is in KiB, the same unit as VmHWM.
    if (sample.hwmKiB < 0)
        sample.hwmKiB = usage.ru_maxrss; // the process ended early; its own record still holds
    return sample;
}

// Takes a copy to sort; with an even count it averages the middle two, so {1, 3, 5, 7} gives 4.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary
{
    double medianMs, minMs, maxMs, medianCpuMs, medianHwmMiB;
};

// Peak memory is converted from KiB to MiB here, so 2048 KiB becomes 2.00.
Summary Summarise(const Program &p)
{
    std::vector<double> ms, cpu, hwm;
    for (const Sample &s : p.samples) {
        ms.push_back(s.mapMs);
        cpu.push_back(s.cpuMs);
        hwm.push_back(s.hwmKiB / 1024.0);
    }
    return {Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
            Median(cpu), Median(hwm)};
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = Parse(argc, argv);
    for (const auto &[what, path] : {std::pair{"--porumu", options.porumu}, std::pair{"--reference", options.reference},
                                     std::pair{"--catalogue", options.catalogue}}) {
        if (path.empty() || !fs::exists(path))
            Die(std::string(what) + " names no file: '" + path + "'");
    }

    // Fresh copies, so neither program gains from where the build put it.
    char pattern[] = "/tmp/porumu-startup-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern holds the new folder's name afterwards.
    if (!mkdtemp(pattern))
        Die("cannot make a temporary folder");
    const fs::path tmp = pattern;
    fs::create_directories(tmp / "porumu");
    fs::create_directories(tmp / "reference");
    const fs::path porumuCopy = tmp / "porumu" / fs::path(options.porumu).filename();
    const fs::path referenceCopy = tmp / "reference" / fs::path(options.reference).filename();
    fs::copy_file(options.porumu, porumuCopy);
    fs::copy_file(options.catalogue, tmp / "porumu" / "skill.txt");
    fs::copy_file(options.reference, referenceCopy);

    Program programs[] = {{"porumu", porumuCopy.string(), {}}, {"reference", referenceCopy.string(), {}}};
    XServerWatch server;

    // One unrecorded run each: font caches, shared libraries and the copies enter the page cache.
    for (const Program &p : programs)
        RunOnce(server, p, options);
    for (int r = 0; r < options.runs; ++r) {
        // Alternate which goes first, so neither always follows the other.
        for (int j = 0; j < 2; ++j) {
            // With r = 0 ぽるむ goes first and the reference second; with r = 1 the order flips, and
            // so on.
            Program &p = programs[(r + j) % 2];
            p.samples.push_back(RunOnce(server, p, options));
            const Sample &s = p.samples.back();
            if (options.verbose)
                std::printf("%-9s run %2d: mapped after %7.2f ms (CPU %6.2f ms), %dx%d, VmHWM %ld KiB\n",
                            p.name.c_str(), r + 1, s.mapMs, s.cpuMs, s.width, s.height, s.hwmKiB);
        }
    }
    // Removed after all runs, since every run launches from these copies.
    fs::remove_all(tmp);

    // programs[0] is always ぽるむ, and only its first recorded run is checked.
    const Sample &first = programs[0].samples.front();
    if (first.width != 472 || first.height != 328)
        std::printf("warning: ぽるむ's window measured %dx%d, not 472x328\n", first.width, first.height);

    const Summary porumu = Summarise(programs[0]);
    const Summary reference = Summarise(programs[1]);
    // Compares medians, so with ぽるむ at 110 ms and the reference at 100 ms the ratio is 1.10, which
    // still meets the target.
    const double ratio = porumu.medianMs / reference.medianMs;
    const double extraMiB = porumu.medianHwmMiB - reference.medianHwmMiB;
    std::printf("start-up until the window is mapped, %d runs each (alternating, after one warm-up each):\n", options.runs);
    for (const auto &[name, s] : {std::pair{"ぽるむ   ", porumu}, std::pair{"reference", reference}})
        std::printf("  %s  median %7.2f ms  (min %7.2f, max %7.2f; CPU median %7.2f ms)  peak RSS median %6.2f MiB\n",
                    name, s.medianMs, s.minMs, s.maxMs, s.medianCpuMs, s.medianHwmMiB);
    std::printf("  ratio %.3f (target at most 1.10: %s); CPU-time ratio %.3f\n", ratio, ratio <= 1.10 ? "met" : "MISSED",
                porumu.medianCpuMs / reference.medianCpuMs);
    std::printf("  peak memory difference %+.2f MiB (target at most +2.00: %s)\n", extraMiB,
                extraMiB <= 2.0 ? "met" : "MISSED");
    // The verdicts are printed only; the exit status is 0 whether or not the targets were met.
    return 0;
}
