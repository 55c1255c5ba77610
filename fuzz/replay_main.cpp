// Runs a fuzz target's checking function over given inputs without libFuzzer, so the
// harness's checks run with the test suite. Each argument is a file or a folder,
// read recursively. Fails when a check fails (the harness aborts) or no input was found.

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

QStringList InputFiles(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return {path};
    QStringList files;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort(); // the same order on every machine, for a readable log
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    // The paths from Qt, not from argv: Windows hands argv over in its ANSI code page,
    // which turns a folder named in Japanese into question marks.
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    int replayed = 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        for (const QString &file : InputFiles(arguments[i])) {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            const QByteArray bytes = input.readAll();
            std::printf("%s\n", qPrintable(file));
            std::fflush(stdout); // so a failing input is the last name in the log
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
