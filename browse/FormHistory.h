#pragma once

#include "data/Records.h"

class QKeyEvent;

namespace norva {

class LogicalThread;

// The forms' history records (ditto): one card and one phone per logical thread, blank until an
// OK in a form of that kind on the thread fills them. They go when the thread ends.
struct FormHistory {
    CardRecord card;
    PhoneRecord phone;
};
FormHistory &formHistory(const LogicalThread &thread);

// The ditto key, Ctrl+'.
bool isDittoKey(const QKeyEvent *event);

} // namespace norva
