/*
 * Declares the phone list report. Between prepare and release it raises the card file's
 * read-ahead, printCard prints one band per card with its first phone, and finish adds an
 * invisible closing band.
 */
#pragma once

#include "CardReport.h"

namespace norva {

// PrintPhoneList: one line per card with its name, first phone and contact.
class PhoneListReport : public CardReport {
public:
    QString procedure() const override;
    QString definitionPath() const override;
    QString title() const override { return QStringLiteral("NORVA PHONEBOOK LIST"); }
    bool showsPercentage() const override { return true; }
    bool previewFitsPage() const override { return true; }
    // True, so the print command opens the report after the card loop even when there are no
    // cards.
    bool opensAtEnd() const override { return true; }

    void prepare(ThreadFiles &files) override;
    bool printCard(Report &report, ThreadFiles &files) override;
    bool finish(Report &report, ThreadFiles &files, bool operatorCancelled) override;
    void release(ThreadFiles &files) override;
};

} // namespace norva
