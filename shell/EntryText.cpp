/*
 * Attaches a validator that rewrites each edit in place: the text on each side of the cursor is
 * folded to one line and passed through the text rule, characters over the capacity come off just
 * before the cursor, and the result is always Acceptable.
 */
#include "EntryText.h"
#include "data/Records.h"
#include "data/TextRule.h"

#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace norva {

namespace {

constexpr int Unlimited = 32767; // QLineEdit's own "no maximum"

bool partsWords(QChar c)
{
    return c == u'\r' || c == u'\n' || c == u'\t' || c == u'\v' || c == u'\f' || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// Pasted tabs and line breaks part words: each run of them becomes one space, before the text
// rule drops the other control characters.
QString singleLineEntry(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!partsWords(text[i])) {
            result += text[i];
            continue;
        }
        // For example "a\r\n\tb" becomes "a b": one space for the whole run of three.
        result += u' ';
        while (i + 1 < text.size() && partsWords(text[i + 1]))
            ++i;
    }
    return singleLineText(result);
}

class TextRuleValidator : public QValidator {
public:
    TextRuleValidator(int capacity, QObject *parent) : QValidator(parent), m_capacity(capacity) {}

    State validate(QString &input, int &pos) const override
    {
        QString before = singleLineEntry(QStringView(input).left(pos));
        QString after = singleLineEntry(QStringView(input).mid(pos));
        // Each character of excess takes one character off the end of before, a surrogate pair
        // whole; once before is empty, after is cut to the capacity.
        int excess = characterCount(before) + characterCount(after) - m_capacity;
        while (excess-- > 0) {
            if (!before.isEmpty())
                before.chop(before.size() > 1 && before.back().isLowSurrogate()
                                    && before.at(before.size() - 2).isHighSurrogate()
                                ? 2
                                : 1);
            else
                after = cutToCapacity(after, m_capacity);
        }
        input = before + after;
        pos = int(before.size());
        return Acceptable;
    }

private:
    int m_capacity;
};

} // namespace

void holdToTextRule(QLineEdit *entry)
{
    // An entry that already has a validator is left as it is, so a second call adds nothing.
    if (entry->validator())
        return;
    // A maxLength of 20 gives a capacity of 20 characters and a UTF-16 limit of 40; the Unlimited
    // default gives a capacity no entry reaches.
    const int capacity = entry->maxLength() < Unlimited ? entry->maxLength() : std::numeric_limits<int>::max() / 2;
    if (entry->maxLength() < Unlimited)
        entry->setMaxLength(qMin(Unlimited, capacity * 2)); // room for a surrogate pair per character
    entry->setValidator(new TextRuleValidator(capacity, entry));
}

} // namespace norva
