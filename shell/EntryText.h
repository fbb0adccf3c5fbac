#pragma once

class QLineEdit;

namespace norva {

// Holds an entry to the single-line text rule as the user types or pastes: control and
// bidirectional control characters are dropped, and its capacity (the maxLength its window
// definition gives) counts characters, not UTF-16 units, so an emoji takes one place and a
// surrogate pair is never split. When a change would go past the capacity, the characters just
// before the cursor (the ones typed or pasted) give way.
void holdToTextRule(QLineEdit *entry);

} // namespace norva
