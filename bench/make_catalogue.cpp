// Writes the full catalogue for the benchmarks, and the reference window's list
// entries as a header, so the reference shows the same names without any logic.
// Usage: porumu_make_catalogue <skill.txt> <entries header>

#include "full_catalogue.h"

#include <QFile>

#include <cstdio>

namespace {

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <skill.txt> <entries header>\n", argv[0]);
        return 2;
    }
    QByteArray header = "// Written by porumu_make_catalogue: the start-up list of the full catalogue.\n"
                        "static const char16_t *const referenceEntries[] = {\n";
    for (const QString &name : FullCatalogueAttackNames())
        header += "    u\"" + name.toUtf8() + "\",\n";
    header += "};\n";
    const QByteArray catalogue = FullCatalogueBytes();
    if (catalogue.isEmpty())
        return 1;
    return Write(QString::fromLocal8Bit(argv[1]), catalogue) && Write(QString::fromLocal8Bit(argv[2]), header) ? 0 : 1;
}
