#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norva {

// What a table of the data file holds, in terms every driver understands; each driver turns it
// into its own schema and statements.
enum class ColumnType {
    Integer,    // a whole number; 0 when not given
    Text,       // text; empty when not given
    SortKey,    // SortKey::fold of the column `source`, written with every row; compared as bytes
    NoCaseText, // text under the first rule's collation: only in files sorted by that rule
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    QString blank = {};  // the stored value of a field never given ("" or a space)
    QString source = {}; // SortKey: the column it is made from
};

struct KeyDef {
    QString name;            // the description shown in messages ("CARD:NameKey")
    QStringList columns;     // order columns; DUP keys end with the primary column
    bool optional = false;   // OPT: records whose first column is blank are left out
    bool autoNumber = false; // the primary key numbers new records
};

// A column that holds the primary value of a row of another table (a phone's card). The file
// itself refuses a row whose parent is missing and deletes the rows of a deleted parent.
struct ParentLink {
    QString column;      // "CARDID"
    QString parent;      // "Name"
    QString labelColumn; // where a row made to hold rows without a parent takes its label
    QString orphanLabel; // "(phones without a card)"
};

// A table whose rows belong to this table's rows, and the column that links them.
struct ChildLink {
    QString table;
    QString column;
};

struct TableDef {
    QString table; // "Name"
    // Row order; the first is the primary key, the SortKey columns come last. Every row also has
    // a version.
    QList<ColumnDef> columns;
    QList<KeyDef> keys; // in declared order
    QList<ParentLink> parents = {};
    QList<ChildLink> children = {};

    QStringList columnNames() const
    {
        QStringList names;
        for (const ColumnDef &column : columns)
            names << column.name;
        return names;
    }
    // The key's index name: the table, an underscore and the key's own part ("Name_NameKey").
    QString indexName(const KeyDef &key) const
    {
        return table + QLatin1Char('_') + key.name.section(QLatin1Char(':'), 1);
    }
    // Keys kept apart from the table: all but the one on the primary column alone.
    bool hasIndex(const KeyDef &key) const { return key.columns != QStringList{columns.first().name}; }
    const ColumnDef *column(const QString &name) const
    {
        for (const ColumnDef &c : columns)
            if (c.name == name)
                return &c;
        return nullptr;
    }
    // The columns a record holds: all but the SortKey ones.
    int recordColumns() const
    {
        int n = 0;
        while (n < columns.size() && columns.at(n).type != ColumnType::SortKey)
            ++n;
        return n;
    }
    // The table as files sorted by the first rule hold it: no SortKey columns, their sources
    // under that rule's collation, and keys on the sources (the text was the key, so the
    // source that follows a SortKey column in a key goes with it).
    TableDef firstRuleLayout() const
    {
        TableDef old = *this;
        old.columns = columns.mid(0, recordColumns());
        for (const ColumnDef &c : columns) {
            if (c.type != ColumnType::SortKey)
                continue;
            for (ColumnDef &source : old.columns)
                if (source.name == c.source)
                    source.type = ColumnType::NoCaseText;
            for (KeyDef &key : old.keys) {
                const qsizetype at = key.columns.indexOf(c.name);
                if (at < 0)
                    continue;
                key.columns[at] = c.source;
                if (at + 1 < key.columns.size() && key.columns.at(at + 1) == c.source)
                    key.columns.removeAt(at + 1);
            }
        }
        return old;
    }
};

} // namespace norva
