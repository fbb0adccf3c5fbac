#include "PhonebookReport.h"

#include "Report.h"

#include "data/ThreadFiles.h"
#include "shell/ProcedureRegistry.h"

#include <cmath>

namespace norva {

namespace {
constexpr int CardBlock = 1;
constexpr int OverflowLine = 2;
constexpr int PhoneSlots = 4;
// A card's phones and the next card's first, in one read for most cards.
constexpr int PhonesPerRead = 8;
constexpr const char *MemoLine = "?MEMOLINEBOX";
constexpr const char *MemoLineField = "?MEMOLINE";
} // namespace

QString PhonebookReport::procedure() const
{
    return QString::fromLatin1(procedures::PrintCardInfo);
}

QString PhonebookReport::definitionPath() const
{
    return QStringLiteral(":/forms/PrintCardInfo.report.json");
}

void PhonebookReport::prepare(ThreadFiles &files)
{
    files.phone().setReadAhead(PhonesPerRead);
}

void PhonebookReport::release(ThreadFiles &files)
{
    files.phone().setDefaultReadAhead();
}

void PhonebookReport::loadPhone(Report &report, int index)
{
    report.setValue(QStringLiteral("PHQ:PHONE"), index >= 0 ? m_phones.at(index).first : QString());
    report.setValue(QStringLiteral("PHQ:PHONETYPE"), index >= 0 ? m_phones.at(index).second : QString());
}

// The overflow line's notes column stands under the notes box, in its font, and prints one
// notes line a time from a value of its own.
void PhonebookReport::arrange(Report &report)
{
    const ReportElement *notes = report.element(QStringLiteral("CARD:NOTES"));
    ReportElement *memoLine = report.element(QString::fromLatin1(MemoLine));
    if (!notes || !memoLine)
        return;
    memoLine->x = notes->x;
    memoLine->y = 0;
    memoLine->width = notes->width;
    memoLine->font = notes->font;
    memoLine->field = QString::fromLatin1(MemoLineField);
    memoLine->countsTowardHeight = false;
}

bool PhonebookReport::printCard(Report &report, ThreadFiles &files)
{
    const CardRecord &card = files.card().buffer();
    PhoneFile &phones = files.phone();

    // The card's phones, in key order, until the first that is not the card's.
    m_phones.clear();
    phones.setOrderAtCard(card.cardId);
    while (phones.next() == Level::Benign && phones.buffer().cardId == card.cardId)
        m_phones.append({phones.buffer().phone, phones.buffer().phoneType});

    report.setValue(QStringLiteral("CARD:NAME"), card.name);
    report.setValue(QStringLiteral("CARD:ADDRESS"), card.address);
    report.setValue(QStringLiteral("CARD:ADDRESS2"), card.address2);
    report.setValue(QStringLiteral("CARD:ADDRESS3"), card.address3);
    report.setValue(QStringLiteral("CARD:CONTACT"), card.contact);
    report.setValue(QStringLiteral("CARD:NOTES"), card.notes);
    for (int slot = 0; slot < PhoneSlots; ++slot) {
        const bool used = slot < m_phones.size();
        report.setValue(QStringLiteral("PHONE%1").arg(slot + 1), used ? m_phones.at(slot).first : QString());
        report.setValue(QStringLiteral("PHONETYPE%1").arg(slot + 1), used ? m_phones.at(slot).second : QString());
    }
    if (!report.printBand(CardBlock))
        return false;

    int printedPhones = PhoneSlots;
    loadPhone(report, -1);

    // The notes lines that did not fit in the box go on overflow lines, beside further phones.
    const ReportElement *notes = report.element(QStringLiteral("CARD:NOTES"));
    if (!notes || !report.element(QString::fromLatin1(MemoLine)) || !report.band(OverflowLine))
        return printedPhones >= m_phones.size();
    const double lineHeight = report.lineHeight(*notes);
    const int firstHidden = int(notes->height / lineHeight) + 1;
    const int lines = report.lineCount(*notes);
    // A phone is taller than a notes line: the card's last overflow line, when it shows one,
    // is as high as the phone's text, so that the next card's rule or the footer's passes
    // below the phone rather than through it.
    const int overflowLines = qMax(lines - firstHidden + 1, int(m_phones.size()) - PhoneSlots);
    const ReportElement *phone = report.element(QStringLiteral("PHQ:PHONE"));
    const int phoneHeight =
        phone ? int(std::ceil(ReportMeasure::ascent(phone->font) + ReportMeasure::descent(phone->font))) : 0;
    auto printLine = [&](int index) {
        const bool lastWithPhone = index == overflowLines - 1 && printedPhones < m_phones.size();
        if (printedPhones < m_phones.size())
            loadPhone(report, printedPhones++);
        else
            loadPhone(report, -1);
        return report.printBand(OverflowLine, lastWithPhone ? qMax(int(lineHeight), phoneHeight) : int(lineHeight));
    };
    int printedLines = 0;
    for (int i = firstHidden; i <= lines; ++i) {
        report.setValue(QString::fromLatin1(MemoLineField), report.lineText(*notes, i));
        const bool printed = printLine(printedLines++);
        report.setValue(QString::fromLatin1(MemoLineField), QString());
        if (!printed)
            return false;
    }
    while (printedPhones < m_phones.size())
        if (!printLine(printedLines++))
            return false;
    return true;
}

} // namespace norva
