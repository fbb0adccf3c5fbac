/*
 * Prints the layout of a version 1.0 file and the records of one of its tables. runInspect reads
 * the arguments, opens the file with LegacyFile::open and refuses one with no readable table. It
 * writes the layout to err with describeLayout, then picks table 0 or the one named by --table.
 * Before writing anything to out, it checks the size of the CSV against a limit derived from the
 * file's size, then writes that CSV to out. Each failure prints one line on err and returns 2.
 */
#include "Inspect.h"

#include "LegacyCsv.h"

namespace norva {

void describeLayout(const LegacyFile &file, QTextStream &out)
{
    for (size_t t = 0; t < file.tables().size(); ++t) {
        const LegacyTable &table = file.tables()[t];
        out << "table " << table.name << " (number " << table.number << "): record length "
            << table.recordLength << ", " << file.recordCount(int(t)) << " records\n";
        for (const LegacyField &f : table.fields) {
            // A group reports the length of the whole group; any other field reports the size of
            // one element.
            const quint32 length = f.type == LegacyType::Group ? f.groupLength : f.elementSize;
            out << "  field " << f.name << ' ' << legacyTypeName(f.type);
            // An unrecognised type shows its raw code, so support can still tell the types apart.
            if (f.type == LegacyType::Unknown)
                out << " (code " << f.rawType << ')';
            if (f.type == LegacyType::Decimal)
                out << " (" << f.places << " places)";
            out << " offset " << f.offset() << " length " << length;
            // A dimensioned field shows its element count, taken from its element offsets.
            if (f.dimensioned && f.type != LegacyType::Group)
                out << " x " << f.elementOffsets.size() << " elements";
            out << '\n';
        }
        for (const LegacyMemo &m : table.memos) {
            out << "  memo " << m.name << ' ';
            if (m.blob)
                out << "BLOB";
            else
                out << "MEMO(" << m.length << ')' << (m.binary ? " binary" : "");
            out << '\n';
        }
        for (const LegacyKey &k : table.keys) {
            QStringList attributes, parts;
            // DUP is listed when the key is not unique.
            if (!k.unique)
                attributes << QStringLiteral("DUP");
            if (k.noCase)
                attributes << QStringLiteral("NOCASE");
            if (k.opt)
                attributes << QStringLiteral("OPT");
            if (k.primary)
                attributes << QStringLiteral("PRIMARY");
            // A key's fields are indexes into table.fields and are printed by name.
            for (int f : k.fields)
                parts << table.fields[size_t(f)].name;
            out << "  key " << k.name;
            if (!attributes.isEmpty())
                out << " (" << attributes.join(QStringLiteral(", ")) << ')';
            out << ": " << parts.join(QStringLiteral(", ")) << '\n';
        }
    }
    for (const QString &w : file.warnings())
        out << "warning: " << w << '\n';
    out.flush();
}

int runInspect(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: norvapbk inspect FILE [--table NAME]\n");
    QString path, tableName;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // --table takes the next word. As the last word, or as a second path or any other "--"
        // word, it is a usage error.
        if (args[i] == QLatin1String("--table") && i + 1 < args.size()) {
            tableName = args[++i];
        } else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            path = args[i];
        } else {
            err << usage;
            err.flush();
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << usage;
        err.flush();
        return 2;
    }
    QString why;
    const std::unique_ptr<LegacyFile> file = LegacyFile::open(path, &why);
    if (!file) {
        err << "norvapbk: cannot read " << path << ": " << why << '\n';
        err.flush();
        return 2;
    }
    if (file->tables().empty()) {
        // One line that says why: the first damage found, when there was any.
        err << "norvapbk: cannot read " << path << ": it holds no readable table";
        if (!file->warnings().isEmpty())
            err << " (" << file->warnings().first() << ')';
        err << '\n';
        err.flush();
        return 2;
    }
    // Only out is set to UTF-8: the CSV goes there, while the layout and complaints go to err.
    out.setEncoding(QStringConverter::Utf8);
    err << path << ": " << file->formatName() << " file, " << file->tables().size()
        << (file->tables().size() == 1 ? " table\n" : " tables\n");
    describeLayout(*file, err);
    int table = 0;
    if (!tableName.isEmpty()) {
        table = file->findTable(tableName);
        if (table < 0) {
            err << "norvapbk: " << path << " has no table named " << tableName << '\n';
            err.flush();
            return 2;
        }
    }
    const quint64 limit = legacy_limits::maxYield(file->sourceSize());
    // The size is measured before anything is written, so a refusal leaves out empty. The limit is
    // in bytes and is printed in megabytes by shifting 20 bits, so 3145728 prints as 3.
    if (csvSize(*file, table, limit) > limit) {
        err << "norvapbk: refused " << path << ": its records would print as more than "
            << (limit >> 20) << " MB of text from a file of " << file->sourceSize() << " bytes\n";
        err.flush();
        return 2;
    }
    // Returns 0 once writing starts, whatever writeCsv meets.
    writeCsv(*file, table, out);
    return 0;
}

} // namespace norva
