#pragma once

#include <QRandomGenerator>
#include <QString>

namespace norva::bench {

// Where the benchmarks keep the large files they generate once: $NORVA_BENCH_DIR (default
// /tmp/norva-bench), or the named folder inside it; made when missing.
QString benchDir(const QString &inside = QString());

// A pronounceable word of minLength to maxLength letters, capitalised, for generated names.
QString randomWord(QRandomGenerator &random, int minLength, int maxLength);

} // namespace norva::bench
