// Opens inputs as real files on disk through every reader and importer that takes them, as the
// program does: the fuzz targets read from memory, and a fault of reading from a file (a
// buffer freed under a view of it) shows only here. Built with the sanitizers, it fails on any
// fault they find; built plainly, on a crash.
//   replay_from_disk [--hostile] FOLDER...
// Each FOLDER holds subfolders dat/, tps/, vcard/ and csv/ of inputs in the fuzz targets' form;
// --hostile adds the hostile old files made by the tests' generator, the large ones too.

#include "FuzzCommon.h"

#include "legacy/DatFile.h"
#include "convert/OldCardFile.h"
#include "convert/OldCardFileConversion.h"
#include "legacy/TpsFile.h"
#include "data/CommandContext.h"
#include "exchange/ExchangeFiles.h"
#include "HostileFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

using namespace norva;

namespace {

bool write(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes.data(), bytes.size()) == bytes.size();
}

void exercise(std::unique_ptr<LegacyFile> file)
{
    if (file)
        exerciseFile(*file);
}

// A version 1.0 card file as the conversion reads it: checked, opened, every record in both
// orders.
void convertFrom(const QString &path, OldFormat format)
{
    if (!checkConversionSource(path))
        return;
    OldCardFiles sources;
    if (sources.relations(format).open() != Level::Benign)
        return;
    OldCardFile &file = sources.file(format);
    for (int key : {int(OldCardFile::NameKey), int(OldCardFile::ContactKey)}) {
        file.setOrder(key, SeekFrom::Start);
        while (file.next() == Level::Benign) {}
    }
    file.setNamelessOrder();
    while (file.next() == Level::Benign) {}
    sources.relations(format).close();
}

void import(const QString &path)
{
    NoReceiver to;
    ExchangeSummary summary;
    QString why;
    readExchangeFile(path, to, summary, &why);
}

// One input in the fuzz targets' form, written out and read back through every way in.
void replay(const QDir &work, const QString &kind, const QString &name, const QByteArray &input)
{
    QString why;
    if (kind == QLatin1String("dat")) {
        // u32 LE length of the .DAT part, the .DAT bytes, then the .MEM bytes.
        const quint32 length = input.size() >= 4 ? qFromLittleEndian<quint32>(input.constData()) : 0;
        const QByteArray rest = input.mid(4);
        const QString dat = work.filePath(name + QStringLiteral(".DAT"));
        const QByteArray mem = rest.mid(qMin<qsizetype>(length, rest.size()));
        if (!write(dat, QByteArrayView(rest).first(qMin<qsizetype>(length, rest.size())))
            || (!mem.isEmpty() && !write(work.filePath(name + QStringLiteral(".MEM")), mem)))
            return;
        exercise(DatFile::load(dat, &why));
        exercise(DatFile::loadLayout(dat, &why));
        exercise(LegacyFile::open(dat, &why));
        convertFrom(dat, OldFormat::Dat);
    } else if (kind == QLatin1String("tps")) {
        const QString tps = work.filePath(name + QStringLiteral(".TPS"));
        if (!write(tps, input))
            return;
        exercise(TpsFile::load(tps, &why));
        exercise(TpsFile::loadLayout(tps, &why));
        exercise(LegacyFile::open(tps, &why));
        convertFrom(tps, OldFormat::Tps);
        import(tps); // as the earlier program's phone book
    } else {
        const QString file =
            work.filePath(name + (kind == QLatin1String("csv") ? QStringLiteral(".csv") : QStringLiteral(".vcf")));
        if (write(file, input))
            import(file);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout), err(stderr);
    QString messages;
    QTextStream messageStream(&messages);
    CommandContext quiet(messageStream, messageStream); // the readers' messages are no part of the run
    QTemporaryDir work;
    if (!work.isValid()) {
        err << "replay_from_disk: no temporary folder\n";
        return 2;
    }
    const QDir dir(work.path());
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--hostile")) {
            for (const test::HostileFile &h : test::hostileFiles()) {
                replay(dir, h.dat ? QStringLiteral("dat") : QStringLiteral("tps"), QStringLiteral("hostile"), h.input);
                ++replayed;
            }
            continue;
        }
        for (const QString &kind :
             {QStringLiteral("dat"), QStringLiteral("tps"), QStringLiteral("vcard"), QStringLiteral("csv")}) {
            QDirIterator it(QDir(arg).filePath(kind), QDir::Files | QDir::Hidden);
            while (it.hasNext()) {
                QFile f(it.next());
                if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
                    continue;
                replay(dir, kind, QStringLiteral("input"), f.readAll());
                ++replayed;
            }
        }
    }
    out << "replayed " << replayed << " inputs from disk\n";
    return replayed > 0 ? 0 : 2;
}
