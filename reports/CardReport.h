#pragma once

#include <QString>

namespace norva {

class Report;
class ThreadFiles;

// What one report adds to the common run: its definition, title and the step that prints the
// current card. Cards come in CARD:NameKey order; the card buffer holds the card.
class CardReport {
public:
    virtual ~CardReport() = default;

    virtual QString procedure() const = 0;      // also the print job's name
    virtual QString definitionPath() const = 0; // the report definition
    virtual QString title() const = 0;
    virtual bool showsPercentage() const = 0;
    // The previewer opens with the whole page height in view.
    virtual bool previewFitsPage() const { return false; }

    // The report is opened at the end of every run even when no card was read (its closing
    // band then makes one empty page).
    virtual bool opensAtEnd() const { return false; }

    // Before the first card is read.
    virtual void prepare(ThreadFiles &) {}
    // Once the report is open, before its first band: the place of elements the report moves
    // from their design. Nothing in the report's elements changes after this.
    virtual void arrange(Report &) {}
    // Prints the current card. False when a page could not be written (report.error()).
    virtual bool printCard(Report &report, ThreadFiles &files) = 0;
    // After the last card, once the report is open; operatorCancelled: the run was cancelled
    // and no partial preview was asked for. False when a page could not be written.
    virtual bool finish(Report &, ThreadFiles &, bool /*operatorCancelled*/) { return true; }
    // When the run's event loop has ended, whether or not the report was opened.
    virtual void release(ThreadFiles &) {}

    // The band printed after a cancellation.
    static constexpr const char *CancelledBand = "CANCELLED";
};

} // namespace norva
