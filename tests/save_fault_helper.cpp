// Saves a long-name deck with WriteDeckFile, for tst_save_faults to run in a
// separate process: under another user, or in a mount namespace with a tiny disk.
//   save_fault_helper PATH NAME_LENGTH
// Exit status 0 when the save reported success, 1 when it reported failure,
// 2 on a usage error.

#include "deck/deck_file.h"
#include "long_name_deck.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int nameLength = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || nameLength < 1 || nameLength > 32767)
        return 2;
    const LongNameDeck d = MakeLongNameDeck(nameLength);
    return WriteDeckFile(args[1], d.deck, d.table) ? 0 : 1;
}
