// Loads a skill file with LoadSkillTable, for tst_catalogue to run as another user:
// root reads any file, so a file the player may not read is tried as "nobody".
//   skill_file_helper PATH
// Prints the failure's reason in UTF-8. Exit status 0 when the file loaded, 1 when
// it failed, 2 on a usage error.

#include "catalogue/skill_file.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    SkillTable table;
    const std::optional<SkillFileError> error = LoadSkillTable(args[1], table);
    if (!error)
        return 0;
    const QByteArray reason = error->reason.toUtf8();
    std::fwrite(reason.constData(), 1, size_t(reason.size()), stdout);
    return 1;
}
