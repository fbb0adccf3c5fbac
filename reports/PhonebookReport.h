#pragma once

#include "CardReport.h"

#include <QList>
#include <QPair>

namespace norva {

// PrintCardInfo: every card as a block with its addresses, four phone slots and the start of
// its notes; further phones and the rest of the notes on overflow lines under the block.
class PhonebookReport : public CardReport {
public:
    QString procedure() const override;
    QString definitionPath() const override;
    QString title() const override { return QStringLiteral("NORVA PHONEBOOK REPORT"); }
    bool showsPercentage() const override { return false; }
    void prepare(ThreadFiles &files) override;
    void arrange(Report &report) override;
    bool printCard(Report &report, ThreadFiles &files) override;
    void release(ThreadFiles &files) override;

private:
    void loadPhone(Report &report, int index); // 0-based; -1 blanks the columns

    // PHQ: the card's phones, (number, type), in PHN:CardKey order.
    QList<QPair<QString, QString>> m_phones;
};

} // namespace norva
