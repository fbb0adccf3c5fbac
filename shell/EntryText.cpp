#include "EntryText.h"
#include "data/Records.h"
#include "data/TextRule.h"

#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace norva {

namespace {

constexpr int Unlimited = 32767; // QLineEdit's own "no maximum"

class TextRuleValidator : public QValidator {
public:
    TextRuleValidator(int capacity, QObject *parent) : QValidator(parent), m_capacity(capacity) {}

    State validate(QString &input, int &pos) const override
    {
        QString before = singleLineText(QStringView(input).left(pos));
        QString after = singleLineText(QStringView(input).mid(pos));
        int excess = characterCount(before) + characterCount(after) - m_capacity;
        while (excess-- > 0) {
            if (!before.isEmpty())
                before.chop(before.size() > 1 && before.back().isLowSurrogate() && before.at(before.size() - 2).isHighSurrogate() ? 2 : 1);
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
    if (entry->validator())
        return;
    const int capacity = entry->maxLength() < Unlimited ? entry->maxLength() : std::numeric_limits<int>::max() / 2;
    if (entry->maxLength() < Unlimited)
        entry->setMaxLength(qMin(Unlimited, capacity * 2)); // room for a surrogate pair per character
    entry->setValidator(new TextRuleValidator(capacity, entry));
}

} // namespace norva
