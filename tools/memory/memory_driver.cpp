// Reads one file as the program would and prints a single line:
//   OUTCOME<TAB>BYTES_READ<TAB>PEAK_KIB
//   memory_driver skill FILE      LoadSkillTable; OUTCOME is "ok" or the error's line, field and reason
//   memory_driver deck FILE SKILL ReadDeckFile against the catalogue SKILL; "ok" or "failed"
// BYTES_READ is how far into the file the reader got. PEAK_KIB is the process's peak
// resident memory from /proc (Linux), "?" where that is not available.

#include "catalogue/skill_file.h"
#include "deck/deck_file.h"
#include "deck/placement.h"
#include "window/null_window_ops.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace {

QString PeakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return QString::fromLatin1(line.mid(6).trimmed().split(' ').value(0));
        }
    }
    return QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const QString mode = args.value(1);
    if (!((mode == QLatin1String("skill") && args.size() == 3) || (mode == QLatin1String("deck") && args.size() == 4))) {
        QTextStream(stderr) << "usage: memory_driver skill FILE | memory_driver deck FILE SKILL_FILE\n";
        return 2;
    }

    auto table = std::make_unique<SkillTable>();
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot open " << args[2] << "\n";
        return 2;
    }

    QString outcome;
    if (mode == QLatin1String("skill")) {
        const std::optional<SkillFileError> error = LoadSkillTable(file, *table);
        outcome = error ? QStringLiteral("line %1 field %2: %3").arg(error->line).arg(error->field).arg(error->reason)
                        : QStringLiteral("ok");
    } else {
        if (const auto error = LoadSkillTable(args[3], *table)) {
            QTextStream(stderr) << error->message() << "\n";
            return 2;
        }
        NullWindowOps ops;
        Deck deck{};
        outcome = ReadDeckFile(file, deck, *table, ops) ? QStringLiteral("ok") : QStringLiteral("failed");
    }
    out << outcome << '\t' << file.pos() << '\t' << PeakKib() << '\n';
    return 0;
}
