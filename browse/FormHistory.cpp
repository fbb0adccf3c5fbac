/*
 * Keeps one ditto history per logical thread, keyed by the thread's serial, in a map made on first
 * use.
 */
#include "FormHistory.h"

#include "shell/LogicalThread.h"
#include "shell/ThreadRegistry.h"

#include <QKeyEvent>
#include <map>

namespace norva {

namespace {

struct ThreadHistory {
    int number = 0;
    FormHistory history;
};

std::map<quint64, ThreadHistory> &histories()
{
    static std::map<quint64, ThreadHistory> all;
    // Connected once, on the first call, before any history can exist; it drops every entry whose
    // stored number matches the ended thread.
    static const bool cleared = [] {
        // A thread's number is reused after it ends; its history is not.
        QObject::connect(&ThreadRegistry::instance(), &ThreadRegistry::threadEnded, [](int number) {
            std::erase_if(all, [number](const auto &entry) { return entry.second.number == number; });
        });
        return true;
    }();
    Q_UNUSED(cleared);
    return all;
}

} // namespace

FormHistory &formHistory(const LogicalThread &thread)
{
    ThreadHistory &entry = histories()[thread.serial()];
    // Refreshed on every lookup so that the end-of-thread erase can find this entry.
    entry.number = thread.number();
    return entry.history;
}

bool isDittoKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Apostrophe && (event->modifiers() & Qt::ControlModifier)
        && !(event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier));
}

} // namespace norva
