#pragma once

#include <QStringList>
#include <QTextStream>

namespace norva {

// `norvapbk import FILE`: a .vcf, .csv or the earlier program's NorvaPBK.TPS into the data file
// of the current folder, without asking; the summary on err. Exit 2 when nothing could be read,
// or, for NorvaPBK.TPS, when the data file already holds cards.
int runImport(const QStringList &args, QTextStream &out, QTextStream &err);

// `norvapbk export FILE`: every card to FILE.vcf or FILE.csv.
int runExport(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace norva
