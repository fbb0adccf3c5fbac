/*
 * Writes a plain-text description of an opened old file's layout. For each table it writes a
 * heading line with the record length and record count, then one indented line per field, memo and
 * key, and last the file's warnings. It asks the file only for its tables, its record counts and
 * its warnings, never for record data.
 */
#include "Inspect.h"

#include "LegacyCsv.h"

namespace norva {

void describeLayout(const LegacyFile &file, QTextStream &out)
{
    for (size_t t = 0; t < file.tables().size(); ++t) {
        const LegacyTable &table = file.tables()[t];
        out << "table " << table.name << " (number " << table.number << "): record length " << table.recordLength
            << ", " << file.recordCount(int(t)) << " records\n";
        for (const LegacyField &f : table.fields) {
            // A group reports the bytes of all its elements together. Any other field reports the
            // size of one element, and the element count follows after "x" when the field is
            // dimensioned.
            const quint32 length = f.type == LegacyType::Group ? f.groupLength : f.elementSize;
            out << "  field " << f.name << ' ' << legacyTypeName(f.type);
            if (f.type == LegacyType::Unknown)
                out << " (code " << f.rawType << ')';
            if (f.type == LegacyType::Decimal)
                out << " (" << f.places << " places)";
            out << " offset " << f.offset() << " length " << length;
            // A dimensioned group gets no element count here, because its groupLength already
            // spans all of its elements.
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
            // A key that is not unique allows duplicates, so it is shown as DUP.
            if (!k.unique)
                attributes << QStringLiteral("DUP");
            if (k.noCase)
                attributes << QStringLiteral("NOCASE");
            if (k.opt)
                attributes << QStringLiteral("OPT");
            if (k.primary)
                attributes << QStringLiteral("PRIMARY");
            // Key fields are indexes into table.fields and are used without a range check, so the
            // reader must store only indexes of fields it kept.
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
    // Flushed so that the whole description reaches the device before the caller goes on.
    out.flush();
}

} // namespace norva
