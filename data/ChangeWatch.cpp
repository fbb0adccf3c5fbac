/*
 * Counts watchers so that only the first watch starts looking and only the last unwatch stops it.
 */
#include "ChangeWatch.h"

namespace norva {

void ChangeWatch::watch()
{
    if (m_watchers++ == 0)
        startLooking();
}

void ChangeWatch::unwatch()
{
    if (m_watchers > 0 && --m_watchers == 0)
        stopLooking();
}

} // namespace norva
