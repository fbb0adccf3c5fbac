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
    NoCaseText, // text whose keys ignore case
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    QString blank = {}; // the stored value of a field never given ("" or a space)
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
    QString table;           // "Name"
    QList<ColumnDef> columns; // row order; the first is the primary key. Every row also has a version.
    QList<KeyDef> keys;      // in declared order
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
};

} // namespace norva
