#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace norva::test {

// Old files made to make a reader or inspect use far more memory or time than their size
// justifies, in the fuzz targets' input form: a TopSpeed file as it is; a DAT file as a u32 LE
// length, the .DAT bytes, then the .MEM bytes.
struct HostileFile {
    enum Outcome {
        ReaderRefuses,  // the reader refuses it with the reason
        InspectRefuses, // the reader reads it, inspect refuses to print it with the reason
        Bounded,        // both read it; what it yields stays within the file's bounds
    };
    QString name; // its file name among the fuzz regressions
    bool dat = false;
    QByteArray input;
    Outcome outcome = ReaderRefuses;
    QString reason;         // part of the refusal
    bool regression = true; // kept in tests/fuzz/regressions (false: too large to keep)
};

std::vector<HostileFile> hostileFiles();

// A TopSpeed file of one table with the given fields (after the definition's 10-byte head),
// records numbered from 2, each holding data; with no data, each record is its head alone and
// shares all but two bytes of it with the record before.
QByteArray tpsOneTable(quint16 recordLength, const QByteArray &fields, quint16 fieldCount, int records,
                       const QByteArray &data, bool compress = true);

} // namespace norva::test
