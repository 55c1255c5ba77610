#pragma once
// Follows how skill.txt's records sit on its lines. Fields run on across line ends, so
// one comma too many or too few on a line moves every later field into the wrong
// place of its record, and the error that shows it is found lines below. This keeps
// where the records stopped matching the lines, to name that line beside the error.

#include <optional>

// A quoted field that no closing quote ended on its line.
struct OpenQuote
{
    int line = 0;
    int field = 0; // its place in its record, 1 to 12
};

// The first line of a run of fields out of place.
struct LineDrift
{
    static constexpr int fieldsPerRecord = 12;

    int line = 0;
    int fields = 0;             // how many fields that line held
    bool fieldsAtLeast = false; // the count stopped short of the line's end
    // The quote left open whose value took in the line's last commas, when the line
    // ran on because of it.
    std::optional<OpenQuote> quote;

    // Fewer than twelve: a record ran on past the line's end. More: the next record
    // began in its middle.
    bool ranOn() const { return fields < fieldsPerRecord; }
};

class RecordLines
{
public:
    // Each field read, in order: its place in its record (1 to 12), its line, its place
    // among the fields of that line, and whether it is a quote left open that took in
    // a comma.
    void noteField(int field, int line, int placeOnLine, bool openQuoteTookComma);

    // False when the last field noted stood where its line puts it.
    bool lastFieldMisplaced() const { return lastMisplaced; }
    // The run of misplaced fields under way: where it began.
    std::optional<LineDrift> drift() const { return run; }
    // Where the records stopped matching the lines, for an input that ended inside a
    // record: that run, or else the last line, which ran on into the end.
    LineDrift driftAtEnd() const;
    // The first line, after lines that matched, that held more than twelve fields.
    std::optional<LineDrift> firstOverfullLine() const { return overfull; }

private:
    LineDrift ranOnFromLastLine() const;

    std::optional<LineDrift> run;
    std::optional<LineDrift> overfull;
    bool lastMisplaced = false;
    int lastLine = 0;
    int lastPlace = 0;
    int lastField = 0;
    bool lastOpenQuoteTookComma = false;
};
