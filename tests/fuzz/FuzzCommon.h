#pragma once

#include "legacy/Inspect.h"
#include "legacy/LegacyCsv.h"

#include <QString>
#include <QTextStream>

// Everything a reader offers after a successful open, so that every path over the parsed
// file runs: layout, every record, every memo, every value formatted, as inspect would.
inline void exerciseFile(const norva::LegacyFile &file)
{
    QString sink;
    QTextStream out(&sink);
    norva::describeLayout(file, out);
    const quint64 limit = norva::legacy_limits::maxYield(file.sourceSize());
    for (size_t t = 0; t < file.tables().size(); ++t) {
        if (norva::csvSize(file, int(t), limit) > limit)
            continue; // inspect refuses it
        norva::writeCsv(file, int(t), out);
        sink.clear();
        out.seek(0);
    }
}
