/*
 * Base of the per-thread file objects. It counts nested opens so that only the first opens
 * physically and the last closes. Its opening algorithm recovers from a missing file, denied
 * access, a foreign sort rule or broken keys, and it reports failures through ErrorReporter.
 * Writes here refuse as read-only; writable subclasses override them.
 */
#include "FileManager.h"
#include "Connection.h"
#include "DamagedFile.h"

namespace norva {

FileManager::FileManager(QString label, QString displayName)
    : m_label(std::move(label)), m_displayName(std::move(displayName))
{
}

FileManager::~FileManager() = default;

Level FileManager::open()
{
    // A nested open changes only the count; the mode and primed state of the first open stay.
    if (m_openCount > 0) {
        ++m_openCount;
        return Level::Benign;
    }
    DriverError error;
    // Pass 1 may repair the cause and retry; a failure on pass 2 is final, so each repair is tried
    // at most once.
    for (int pass = 1; pass <= 2; ++pass) {
        error = openPhysical(m_mode);
        if (error.code == DriverCode::AccessDenied) {
            // On AccessDenied the driver is given the stations' lock recovery time and the open is
            // tried once more before it is handled as a failure.
            setRecoverTime(stationWaits().lockRecoveryMs);
            error = openPhysical(m_mode);
        }
        // FileAlreadyOpen counts as success, because the physical file is open already.
        if (error.ok() || error.code == DriverCode::FileAlreadyOpen) {
            m_openCount = 1;
            m_primed = false;
            m_lastError = DriverCode::None;
            return Level::Benign;
        }
        m_lastError = error.code;
        if (pass == 2)
            break;
        switch (error.code) {
        case DriverCode::FileNotFound:
            // A missing file is created and then opened on pass 2; if creation fails, opening ends
            // here.
            if (const DriverError created = createPhysical()) {
                m_lastError = created.code;
                return report(MessageId::FileCreationError, created);
            }
            continue;
        case DriverCode::AccessDenied:
            // Read-write denied falls back to read-only after telling the user; if even read-only
            // is denied, opening ends.
            if (m_mode == OpenMode::ReadOnly)
                return report(MessageId::FileAccessError, error);
            report(MessageId::AccessDenied, error);
            m_mode = OpenMode::ReadOnly;
            continue;
        case DriverCode::NewerSortRule:
            report(MessageId::SortedByNewerProgram, error);
            m_mode = OpenMode::ReadOnly;
            continue;
        case DriverCode::OlderSortRule:
            // Put in the program's order now, or read as it lies while another station has it.
            if (const DriverError upgraded = upgradeSortRule()) {
                // Only AccessDenied on the upgrade falls back to reading read-only; any other
                // failure ends opening.
                if (upgraded.code != DriverCode::AccessDenied) {
                    m_lastError = upgraded.code;
                    return report(MessageId::KeyNotBuilt, upgraded);
                }
                report(MessageId::SortedByOlderProgram, upgraded);
                m_mode = OpenMode::ReadOnly;
            }
            continue;
        case DriverCode::KeyFileMustBeRebuilt:
            report(MessageId::InvalidKey, error);
            if (const DriverError rebuilt = rebuildKeys()) {
                m_lastError = rebuilt.code;
                return report(MessageId::KeyNotBuilt, rebuilt);
            }
            continue;
        default: return report(MessageId::FileAccessError, error);
        }
    }
    return report(MessageId::FileAccessError, error);
}

void FileManager::close()
{
    // A close on a closed file is ignored, so the count never goes negative.
    if (m_openCount == 0)
        return;
    if (--m_openCount == 0) {
        closePhysical();
        m_primed = false;
    }
}

Level FileManager::insert()
{
    m_lastError = DriverCode::AccessDenied;
    return report(MessageId::RecordInsertError, DriverError::of(DriverCode::AccessDenied));
}

Level FileManager::update(UpdateOrigin)
{
    m_lastError = DriverCode::AccessDenied;
    return report(MessageId::RecordNotUpdated, DriverError::of(DriverCode::AccessDenied));
}

DriverError FileManager::deleteCurrent()
{
    return DriverError::of(DriverCode::AccessDenied);
}

DriverError FileManager::refetch()
{
    return DriverError::of(DriverCode::RecordNotAvailable);
}

Level FileManager::report(MessageId id, const DriverError &error, const QString &key)
{
    return reportFor(m_displayName, id, error, key);
}

Level FileManager::reportFor(const QString &file, MessageId id, const DriverError &error, const QString &key)
{
    // Kept even when damage suppresses the message, so lastErrorText still names the cause.
    m_lastErrorText = error.errorText();
    // Damage has a message of its own; only a fatal one still follows it.
    if (DamagedFile::notice(error) && messageDef(id).level != Level::Fatal)
        return Level::Notify;
    MessageArgs args;
    args.file = file;
    args.errorText = error.errorText();
    args.key = key;
    // key fills both %Key and %Message.
    args.message = key;
    return ErrorReporter::instance().report(id, args);
}

} // namespace norva
