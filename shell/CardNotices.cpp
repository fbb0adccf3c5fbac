/*
 * Holds the one process-wide CardNotices, created on first use.
 */
#include "CardNotices.h"

namespace norva {

CardNotices &CardNotices::instance()
{
    static CardNotices notices;
    return notices;
}

} // namespace norva
