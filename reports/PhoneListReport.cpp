#include "PhoneListReport.h"

#include "Report.h"

#include "data/ThreadFiles.h"
#include "shell/ProcedureRegistry.h"

namespace norva {

namespace {
constexpr int PhoneLine = 1;
// Cards read per fetch while the list scans the card file.
constexpr int ScanReadAhead = 256;
constexpr int NormalReadAhead = 32;
} // namespace

QString PhoneListReport::procedure() const
{
    return QString::fromLatin1(procedures::PrintPhoneList);
}

QString PhoneListReport::definitionPath() const
{
    return QStringLiteral(":/forms/PrintPhoneList.report.json");
}

void PhoneListReport::prepare(ThreadFiles &files)
{
    files.card().setReadAhead(ScanReadAhead);
}

void PhoneListReport::release(ThreadFiles &files)
{
    files.card().setReadAhead(NormalReadAhead);
}

bool PhoneListReport::printCard(Report &report, ThreadFiles &files)
{
    const CardRecord &card = files.card().buffer();
    PhoneFile &phones = files.phone();
    phones.setOrderAtCard(card.cardId);
    // The first phone in PHN:CardKey order: lowest priority, then the one entered first.
    const bool found = phones.next() == Level::Benign && phones.buffer().cardId == card.cardId;
    report.setValue(QStringLiteral("CARD:NAME"), card.name);
    report.setValue(QStringLiteral("CARD:CONTACT"), card.contact);
    report.setValue(QStringLiteral("PHONE"), found ? phones.buffer().phone : QString());
    report.setValue(QStringLiteral("PHONETYPE"), found ? phones.buffer().phoneType : QString());
    return report.printBand(PhoneLine);
}

bool PhoneListReport::finish(Report &report, ThreadFiles &, bool operatorCancelled)
{
    if (operatorCancelled)
        return true;
    // An invisible closing band: a file without cards still yields its one page.
    const int closing = report.createBand(10);
    report.createText(closing, QStringLiteral("X"), QStringLiteral("X"), QRect(0, 0, 0, 0));
    return report.printBand(closing);
}

} // namespace norva
