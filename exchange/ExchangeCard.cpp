/*
 * Counts what an exchange moved and left out, words those counts for the user, passes cards and
 * phones on through receivers, and fits incoming values to a card's fields. CountingReceiver
 * stands before another receiver: each card and phone is counted into the summary, and phones past
 * MaxPhonesPerCard are dropped, counted per card id so that phones given after their card are
 * limited too. CardList gathers cards and hangs each later phone on the latest card with its id.
 * addToNotes writes label and value lines that notesValue splits again, both by the same mark.
 */
#include "ExchangeCard.h"
#include "data/Counted.h"

#include "data/TextRule.h"

#include <QStringList>

#include <algorithm>

namespace norva {

namespace {

// "3, 7-9, 12": every line, runs as ranges.
QString lineList(const QList<int> &lines)
{
    // Runs of consecutive numbers become ranges, in the order given: 3, 7, 8, 9, 12 give "3, 7-9,
    // 12"; a repeated number is listed twice.
    QStringList parts;
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
            ++j;
        parts << (j == i ? QString::number(lines[i]) : QStringLiteral("%1-%2").arg(lines[i]).arg(lines[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString ExchangeSummary::summary() const
{
    QString text = QStringLiteral("%1 and %2").arg(counted(cards, "card", "cards"), counted(phones, "phone", "phones"));
    if (orphanPhones > 0)
        text += QStringLiteral(", %1 without a card kept under \"%2\"")
                    .arg(counted(orphanPhones, "phone", "phones"), orphanCardName());
    if (blankCards > 0)
        text += QStringLiteral(", %1 blank in name and contact").arg(counted(blankCards, "card", "cards"));
    if (unreadableRecords > 0)
        text += QStringLiteral("; the file is damaged: %1 of its records could not be read").arg(unreadableRecords);
    if (toNotes > 0)
        text += QStringLiteral(", %1 kept in Notes").arg(counted(toNotes, "value", "values"));
    // What was left out is gathered first, so "left out:" is written once, its items joined with
    // commas.
    QStringList leftOut;
    if (duplicates > 0)
        leftOut << QStringLiteral("%1 already in the phone book").arg(counted(duplicates, "card", "cards"));
    if (notesFull > 0)
        leftOut << QStringLiteral("%1 that did not fit in Notes").arg(counted(notesFull, "value", "values"));
    if (tooLong > 0)
        leftOut << QStringLiteral("%1 longer than 1 MB").arg(counted(tooLong, "value", "values"));
    if (phonesOverLimit > 0)
        leftOut << QStringLiteral("%1 past %2 on a card")
                       .arg(counted(phonesOverLimit, "phone", "phones"))
                       .arg(MaxPhonesPerCard);
    if (!leftOut.isEmpty())
        text += QStringLiteral("; left out: ") + leftOut.join(QStringLiteral(", "));
    if (!skippedLines.isEmpty()) {
        text += QStringLiteral("; %1 could not be read (%2 %3)")
                    .arg(counted(skippedLines.size(), "entry", "entries"))
                    .arg(skippedLines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                    .arg(lineList(skippedLines));
    }
    return text;
}

QString ExchangeSummary::question() const
{
    QString text = QStringLiteral("Add %1 and %2 to the phone book")
                       .arg(counted(cards, "card", "cards"), counted(phones, "phone", "phones"));
    if (toNotes > 0)
        text += QStringLiteral(" (%1 in their Notes)").arg(counted(toNotes, "value", "values"));
    QStringList leftOut;
    if (duplicates > 0)
        leftOut << QStringLiteral("%1 already in it").arg(counted(duplicates, "card", "cards"));
    // Values too long for Notes and values over 1 MB are one item here.
    if (notesFull + tooLong > 0)
        leftOut << QStringLiteral("%1 too long for a card").arg(counted(notesFull + tooLong, "value", "values"));
    if (phonesOverLimit > 0)
        leftOut << QStringLiteral("%1 past %2 on a card")
                       .arg(counted(phonesOverLimit, "phone", "phones"))
                       .arg(MaxPhonesPerCard);
    if (!skippedLines.isEmpty())
        leftOut << QStringLiteral("%1 %2, which could not be read")
                       .arg(skippedLines.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                            lineList(skippedLines));
    // The last item is joined with "and": three items read "a, b and c".
    if (!leftOut.isEmpty()) {
        const QString last = leftOut.takeLast();
        text += QStringLiteral(", leaving out ")
            + (leftOut.isEmpty() ? last : leftOut.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    }
    return text + u'?';
}

bool ExchangeSummary::complete() const
{
    // Duplicates, blank cards and values moved to Notes do not make an exchange incomplete; only
    // values read but not kept do.
    return skippedLines.isEmpty() && notesFull == 0 && tooLong == 0 && phonesOverLimit == 0 && unreadableRecords == 0;
}

bool CountingReceiver::card(const ExchangeCard &card)
{
    ++m_summary.cards;
    if (card.card.name.isEmpty() && card.card.contact.isEmpty())
        ++m_summary.blankCards;
    // The card's phone count, capped, is where later phone() calls for the same id go on counting
    // from.
    m_phonesOf[card.card.cardId] = int(qMin(card.phones.size(), size_t(MaxPhonesPerCard)));
    if (card.phones.size() > size_t(MaxPhonesPerCard)) {
        m_summary.phonesOverLimit += qsizetype(card.phones.size()) - MaxPhonesPerCard;
        m_summary.phones += MaxPhonesPerCard;
        // A copy is made only when phones must be cut; otherwise the card is passed on as given.
        ExchangeCard cut = card;
        cut.phones.resize(MaxPhonesPerCard);
        return m_to.card(cut);
    }
    m_summary.phones += qsizetype(card.phones.size());
    return m_to.card(card);
}

bool CountingReceiver::phone(const PhoneRecord &phone)
{
    // A phone past the limit is counted and dropped, yet true is returned, so reading goes on.
    if (++m_phonesOf[phone.cardId] > MaxPhonesPerCard) {
        ++m_summary.phonesOverLimit;
        return true;
    }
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
    // Searched from the back: a phone given after its card finds it first. False when no card has
    // the id.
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

namespace {

// Line breaks and tabs part words; the text rule drops every other control character.
QString blanksForBreaks(const QString &text)
{
    // The Unicode line and paragraph separators count as breaks as well.
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // The text itself, not a copy, when it has no break: the usual case.
    if (std::none_of(text.begin(), text.end(), isBreak))
        return singleLineText(text);
    QString s = text;
    for (QChar &c : s) {
        if (isBreak(c))
            c = u' ';
    }
    return singleLineText(s);
}

// Nothing for singleLine to change: printable, no break or direction mark, no blank at either
// end. One pass instead of three, for most of every import's values.
bool plainLine(QStringView text)
{
    // A blank at either end fails at once. Printable ASCII passes; controls, DEL, C1 codes, the
    // line and paragraph separators, the direction embeddings and the isolates fail; anything from
    // 0xA0 up otherwise passes.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        return false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7F)
            continue;
        if (unit < 0xA0 || (unit >= 0x2028 && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069))
            return false;
    }
    return true;
}

// Every line break as CR LF, as a card keeps it; a text that has them so already, as is.
QString withCrLfBreaks(const QString &text)
{
    // "a\nb\r\nc\rd" gives "a\r\nb\r\nc\r\nd". out is filled only from the first lone break on;
    // with none, from stays 0 and the text is returned unbuilt.
    QString out;
    qsizetype from = 0; // what comes before is in out
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            out += QStringView(text).sliced(from, i - from);
            out += QLatin1StringView("\r\n");
            from = i + 1;
        }
    }
    if (from == 0)
        return text;
    out += QStringView(text).sliced(from);
    return out;
}

} // namespace

QString singleLine(const QString &text, int capacity)
{
    // The size is counted in UTF-16 units; text that passes both tests comes back as it was given.
    if (text.size() <= capacity && plainLine(text))
        return text;
    return cutToCapacity(blanksForBreaks(text).trimmed(), capacity);
}

QString storedLine(const QString &text, int capacity)
{
    // Only blanks at the end come off; leading blanks stay.
    QString s = blanksForBreaks(text);
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    s.truncate(end);
    return cutToCapacity(s, capacity);
}

QString importedNotes(const QString &text, ExchangeSummary *summary)
{
    if (text.isEmpty())
        return {};
    // Text past the capacity is counted as a value that did not fit, yet the part that fits is
    // kept.
    const QString s = notesText(withCrLfBreaks(text));
    if (summary && characterCount(s) > CardRecord::NotesCapacity)
        ++summary->notesFull;
    return cutToCapacity(s, CardRecord::NotesCapacity);
}

namespace {
// A colon then a no-break space, so an ordinary "word: text" in a user's notes is not taken for a
// label.
const QString NotesValueMark = QStringLiteral(":\u00a0");
} // namespace

void addToNotes(CardRecord &card, const QString &label, const QString &value, ExchangeSummary &summary)
{
    // A value that does not fit is left out whole, not cut; earlier lines stay and the new one
    // follows a CR LF.
    const QString text = singleLine(value, CardRecord::NotesCapacity);
    if (text.isEmpty())
        return;
    const QString line = label + NotesValueMark + text;
    const QString notes = card.notes.isEmpty() ? line : card.notes + QStringLiteral("\r\n") + line;
    if (characterCount(notes) > CardRecord::NotesCapacity) {
        ++summary.notesFull;
        return;
    }
    card.notes = notes;
    ++summary.toNotes;
}

bool notesValue(const QString &line, QString &label, QString &value)
{
    const qsizetype mark = line.indexOf(NotesValueMark);
    if (mark <= 0)
        return false;
    label = line.left(mark);
    value = line.mid(mark + NotesValueMark.size());
    return true;
}

} // namespace norva
