// Writes the hostile old files into the fuzz regressions folder given as the argument, so that
// the regression test and the fuzz targets replay them: write_hostile_regressions tests/fuzz/regressions
#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: write_hostile_regressions FOLDER\n";
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const norva::test::HostileFile &h : norva::test::hostileFiles()) {
        if (!h.regression)
            continue;
        QFile f(root.filePath((h.dat ? QStringLiteral("dat/") : QStringLiteral("tps/")) + h.name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(h.input) != h.input.size()) {
            err << "cannot write " << f.fileName() << ": " << f.errorString() << '\n';
            return 2;
        }
    }
    return 0;
}
