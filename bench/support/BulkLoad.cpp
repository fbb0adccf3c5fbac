/*
 * Fills the benchmark data file with generated cards and phones at bulk speed. The data layer
 * first opens the card relations so that the file and its tables exist. A raw SQLite connection
 * then turns journaling and syncing off and drops the indexed keys. It inserts every card and its
 * phones through two prepared statements in one transaction, then restores WAL and rebuilds the
 * keys.
 */
#include "BulkLoad.h"

#include "data/CardFile.h"
#include "data/DataFile.h"
#include "data/PhoneFile.h"
#include "data/ThreadFiles.h"
#include "data/sqlite/SqliteConnection.h"

#include <cstdio>

namespace norva::bench {

namespace {

// Runs one SQL text; on failure it prints the statement and the driver's error to standard error
// and returns false.
bool exec(SqliteConnection &db, const QString &sql)
{
    if (const DriverError error = db.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(sql), qUtf8Printable(error.errorText()));
        return false;
    }
    return true;
}

} // namespace

bool bulkLoad(int cards, const CardMaker &make)
{
    {
        // Scoped so these files are released before the raw connection opens the same path.
        ThreadFiles files;
        if (files.cardRelations().open() != Level::Benign) {
            std::fprintf(stderr, "cannot create %s\n", qUtf8Printable(DataFile::path()));
            return false;
        }
        files.cardRelations().close();
    }
    SqliteConnection db(DataFile::path());
    if (db.acquire(OpenMode::ReadWrite))
        return false;
    bool ok = exec(db, QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN"));
    for (const TableDef *table : {&CardFile::tableDef(), &PhoneFile::tableDef()})
        for (const KeyDef &key : table->keys)
            if (ok && table->hasIndex(key))
                ok = exec(db, QStringLiteral("DROP INDEX %1").arg(table->indexName(key)));
    Statement *card = db.prepare(QStringLiteral(
        "INSERT INTO Name (CARDID, NAME, ADDRESS, ADDRESS2, ADDRESS3, CONTACT, NOTES, NAME_KEY, CONTACT_KEY) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, norva_fold(?2), norva_fold(?6))"));
    Statement *phone =
        db.prepare(QStringLiteral("INSERT INTO Phone (PHONEID, CARDID, PHONE, PHONETYPE, PRIORITY, PRIORITY_KEY) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, norva_fold(?5))"));
    ok = ok && card && phone;
    // Phone ids run across all cards from 1, so if the first card has two phones they get 1 and 2,
    // and the next card's phones start at 3.
    qint64 phoneId = 0;
    BulkCard made;
    QList<BulkPhone> phones;
    // The loop stops at the first failed insert, because each step tests ok.
    for (int id = 1; ok && id <= cards; ++id) {
        made = {};
        phones.clear();
        make(id, made, phones);
        card->bindAll({id, made.name, made.address, made.address2, made.address3, made.contact, made.notes});
        ok = card->execute().ok();
        for (const BulkPhone &p : phones) {
            phone->bindAll({++phoneId, id, p.number, p.type, p.priority});
            ok = ok && phone->execute().ok();
        }
    }
    ok = ok && exec(db, QStringLiteral("COMMIT; PRAGMA journal_mode=WAL"));
    ok = ok && db.rebuildKeys(CardFile::tableDef()).ok() && db.rebuildKeys(PhoneFile::tableDef()).ok();
    if (!ok)
        std::fprintf(stderr, "could not fill %s\n", qUtf8Printable(DataFile::path()));
    return ok;
}

} // namespace norva::bench
