#pragma once

#include <QString>

class QKeyEvent;

namespace norva {

// The search text of an incremental locator, built from the keys typed into a list.
class LocatorText {
public:
    explicit LocatorText(int capacity) : m_capacity(capacity) {}

    enum class Outcome {
        NotMine,   // not a locator key: the list handles it
        Unchanged, // a locator key that changed nothing (full text, Backspace on empty)
        Changed,
    };
    Outcome take(const QKeyEvent *event);

    const QString &text() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    int m_capacity;
    QString m_text;
};

} // namespace norva
