#include "catalogue/record_lines.h"

LineDrift RecordLines::ranOnFromLastLine() const
{
    // A quote left open there is the last field of its line.
    LineDrift drift{lastLine, lastPlace, false, std::nullopt};
    if (lastOpenQuoteTookComma)
        drift.quote = OpenQuote{lastLine, lastField};
    return drift;
}

void RecordLines::noteField(int field, int line, int placeOnLine, bool openQuoteTookComma)
{
    // A field stands where its line puts it when its place in the record is its
    // place on the line. Once out of place, fields stay so to the end of their line
    // (a record wraps from 12 to 1 mid-line only on a line that is out of place), so
    // a run ends only on a line whose first field begins a record.
    const bool misplaced = field != placeOnLine;
    if (!misplaced) {
        run.reset();
    } else if (!run) {
        // Either the record began on the last line with fields and ran on past its
        // end, or this line began one in its middle.
        run = placeOnLine == 1 ? ranOnFromLastLine() : LineDrift{line, placeOnLine, false, std::nullopt};
        // A line too full after lines that matched adds a record; one that takes up
        // what a short line left only makes up for it.
        if (!overfull && !run->ranOn())
            overfull = run;
    }
    // A line that holds too many fields is counted as they come.
    if (run && !run->ranOn() && run->line == line)
        run->fields = placeOnLine;
    if (overfull && overfull->line == line)
        overfull->fields = placeOnLine;
    lastMisplaced = misplaced;
    lastLine = line;
    lastPlace = placeOnLine;
    lastField = field;
    lastOpenQuoteTookComma = openQuoteTookComma;
}

LineDrift RecordLines::driftAtEnd() const
{
    return lastMisplaced ? *run : ranOnFromLastLine();
}
