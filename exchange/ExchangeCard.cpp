#include "ExchangeCard.h"
#include "data/Counted.h"

#include "data/TextRule.h"

#include <QStringList>

namespace norva {

QString ExchangeSummary::summary() const
{
    QString text = QStringLiteral("%1 and %2").arg(counted(cards, "card", "cards"), counted(phones, "phone", "phones"));
    if (orphanPhones > 0)
        text += QStringLiteral(", %1 without a card kept under \"%2\"").arg(counted(orphanPhones, "phone", "phones"), orphanCardName());
    if (blankCards > 0)
        text += QStringLiteral(", %1 blank in name and contact").arg(counted(blankCards, "card", "cards"));
    if (!skippedLines.isEmpty()) {
        QStringList lines;
        for (qsizetype i = 0; i < skippedLines.size() && i < 10; ++i)
            lines << QString::number(skippedLines[i]);
        if (skippedLines.size() > 10)
            lines << QStringLiteral("...");
        text += QStringLiteral("; %1 %2 could not be read (line %3)")
                    .arg(skippedLines.size())
                    .arg(skippedLines.size() == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                    .arg(lines.join(QStringLiteral(", ")));
    }
    return text;
}

bool CountingReceiver::card(const ExchangeCard &card)
{
    ++m_summary.cards;
    m_summary.phones += qsizetype(card.phones.size());
    if (card.card.name.isEmpty() && card.card.contact.isEmpty())
        ++m_summary.blankCards;
    return m_to.card(card);
}

bool CountingReceiver::phone(const PhoneRecord &phone)
{
    ++m_summary.phones;
    return m_to.phone(phone);
}

bool CardList::card(const ExchangeCard &card)
{
    cards.push_back(card);
    return true;
}

bool CardList::phone(const PhoneRecord &phone)
{
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        if (it->card.cardId == phone.cardId) {
            it->phones.push_back(phone);
            return true;
        }
    }
    return false;
}

QString orphanCardName()
{
    return QStringLiteral("(phones without a card)");
}

QString singleLine(const QString &text, int capacity)
{
    // Line breaks and tabs part words; the text rule drops every other control character.
    QString s = text;
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return cutToCapacity(singleLineText(s).trimmed(), capacity);
}

QString importedNotes(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return cutToCapacity(notesText(s), CardRecord::NotesCapacity);
}

} // namespace norva
