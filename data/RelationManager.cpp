/*
 * Treats a file and the files related to it as one unit. open and close walk the relation graph,
 * keeping a visited list so each file is handled once even where relations loop. deleteRecord runs
 * refetch, cascade delete, delete and commit in one transaction and repeats it when the user asks
 * to try again. update wraps FileManager::update in a transaction, opening and closing the file
 * around it.
 */
#include "RelationManager.h"
#include "DamagedFile.h"
#include "Connection.h"

namespace norva {

RelationManager::RelationManager(FileManager &file, Connection *connection) : m_file(file), m_connection(connection) {}

void RelationManager::addRelation(Relation relation)
{
    m_relations.append(std::move(relation));
}

Level RelationManager::open()
{
    Visited visited;
    Visited opened;
    // opened lists, in order, the files this walk opened; a failing file never enters it.
    const Level result = openWalk(visited, opened);
    if (result != Level::Benign) {
        // All or nothing: the files this walk did open close again, so open counts stay right.
        for (RelationManager *manager : std::as_const(opened))
            manager->m_file.close();
    }
    return result;
}

Level RelationManager::openWalk(Visited &visited, Visited &opened)
{
    // The mark is set before opening, so a relation that loops back here ends at once.
    if (visited.contains(this))
        return Level::Benign;
    visited.append(this);
    const Level result = m_file.open();
    // The first failure stops the walk; files further along are never opened.
    if (result != Level::Benign)
        return result;
    opened.append(this);
    for (const Relation &relation : std::as_const(m_relations)) {
        const Level related = relation.related->openWalk(visited, opened);
        if (related != Level::Benign)
            return related;
    }
    return Level::Benign;
}

void RelationManager::close()
{
    Visited visited;
    closeWalk(visited);
}

void RelationManager::closeWalk(Visited &visited)
{
    if (visited.contains(this))
        return;
    visited.append(this);
    m_file.close();
    for (const Relation &relation : std::as_const(m_relations))
        relation.related->closeWalk(visited);
}

Level RelationManager::beginTransaction()
{
    if (!m_connection)
        return Level::Benign;
    if (const DriverError error = m_connection->begin()) {
        MessageArgs args{m_file.displayName(), error.errorText(), {}, {}};
        // The comma operator reports the message and then returns Notify whatever the reporter
        // answered.
        return ErrorReporter::instance().report(MessageId::TransactionCancelled, args), Level::Notify;
    }
    return Level::Benign;
}

// Deletes the children of the current record, depth first. On failure names the file that
// failed; nothing is rolled back here.
DriverError RelationManager::cascadeDelete(RelationManager **failedAt)
{
    for (const Relation &relation : std::as_const(m_relations)) {
        if (relation.deleteRule != RelationRule::Cascade)
            continue;
        FileManager &child = relation.related->file();
        relation.seekChildren();
        for (;;) {
            // RecordNotAvailable from next() is the normal end of the child file. Any other
            // failure names the child in failedAt and ends the cascade.
            if (child.next() != Level::Benign) {
                if (child.lastError() == DriverCode::RecordNotAvailable)
                    break; // end of the children
                *failedAt = relation.related;
                return DriverError::of(child.lastError()).told();
            }
            // Children are contiguous in key order, so the first record outside the parent ends
            // the scan.
            if (!relation.inRange())
                break;
            // Grandchildren go before their parent row, depth first, so no child is deleted while
            // its own children remain.
            if (const DriverError error = relation.related->cascadeDelete(failedAt))
                return error;
            if (const DriverError error = child.deleteCurrent()) {
                *failedAt = relation.related;
                return error;
            }
        }
    }
    return {};
}

Level RelationManager::deleteRecord(bool askFirst)
{
    // Any answer but Benign counts as No.
    if (askFirst && ErrorReporter::instance().report(MessageId::ConfirmDelete) != Level::Benign)
        return Level::Cancel;
    auto reportFailure = [](FileManager &file, const DriverError &error) {
        // Skips errors already reported and those DamagedFile::notice accepts, so each failure is
        // reported once.
        if (!error.reported && !DamagedFile::notice(error))
            ErrorReporter::instance().report(MessageId::RecordNotDeleted,
                                             MessageArgs{file.displayName(), error.errorText(), {}, {}});
    };
    // Each pass starts a fresh transaction; the loop repeats only while the user answers Benign to
    // RecordDeleteError.
    for (;;) {
        if (beginTransaction() != Level::Benign)
            return Level::Notify;
        auto rollback = [this] {
            if (m_connection)
                m_connection->rollback();
        };
        DriverError error = m_file.refetch();
        if (!error) {
            RelationManager *failedAt = nullptr;
            if (const DriverError childError = cascadeDelete(&failedAt)) {
                // Undoes the children already deleted before reporting; failedAt names the child
                // file whose read or delete failed.
                rollback();
                reportFailure(failedAt->file(), childError);
                return Level::Notify;
            }
            error = m_file.deleteCurrent();
        }
        // Files without a connection have no transaction, so no commit runs for them.
        if (!error && m_connection)
            error = m_connection->commit();
        if (!error)
            return Level::Benign;
        rollback();
        reportFailure(m_file, error);
        if (ErrorReporter::instance().report(MessageId::RecordDeleteError) != Level::Benign)
            return Level::Notify;
    }
}

Level RelationManager::update(UpdateOrigin origin)
{
    // The file is opened here and closed at the end, so the open count is unchanged whatever the
    // result.
    if (m_file.open() != Level::Benign)
        return Level::User;
    // A transaction that cannot start is a failure like any other, not a conflict: the
    // buffer still holds the user's values and saving again may succeed.
    Level result = beginTransaction() == Level::Benign ? m_file.update(origin) : Level::User;
    if (result == Level::Benign && m_connection) {
        if (const DriverError error = m_connection->commit()) {
            // Rolled back: the buffer is again a change over the version it was read as.
            m_file.writeRolledBack();
            if (!DamagedFile::notice(error))
                ErrorReporter::instance().report(MessageId::RecordNotUpdated,
                                                 MessageArgs{m_file.displayName(), error.errorText(), {}, {}});
            result = Level::User;
        }
    } else if (m_connection && m_connection->inTransaction()) {
        m_connection->rollback();
    }
    if (result != Level::Benign && result != Level::User)
        result = m_file.lastError() == DriverCode::RecordChangedByAnotherStation ? Level::Notify : Level::User;
    m_file.close();
    return result;
}

} // namespace norva
