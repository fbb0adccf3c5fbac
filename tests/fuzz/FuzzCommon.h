#pragma once

#include "convert/Inspect.h"
#include "convert/LegacyCsv.h"

#include <QString>
#include <QTextStream>

// Everything a reader offers after a successful open, so that every path over the parsed
// file runs: layout, every record, every memo, every value formatted.
inline void exerciseFile(const norva::LegacyFile &file)
{
    QString sink;
    QTextStream out(&sink);
    norva::describeLayout(file, out);
    for (size_t t = 0; t < file.tables().size(); ++t) {
        norva::writeCsv(file, int(t), out);
        sink.clear();
        out.seek(0);
    }
}
