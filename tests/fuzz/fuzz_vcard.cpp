/*
 * Fuzz target that reads the input as an imported vCard file: the encoding is detected from its
 * bytes, the cards go to a NoReceiver, and the result is dropped.
 */
#include "exchange/ExchangeCard.h"
#include "exchange/TextDecoding.h"
#include "exchange/VCardReader.h"

#include <QBuffer>

#include <cstdint>

// Input: a vCard file as it would be imported.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    norva::NoReceiver to;
    norva::ExchangeSummary summary;
    norva::readVCards(in, norva::detectEncoding(QByteArrayView(bytes)), to, summary);
    return 0;
}
