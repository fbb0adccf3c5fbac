#pragma once

#include "DriverError.h"
#include "ErrorReporter.h"
#include "Level.h"

#include <QString>

namespace norva {

enum class OpenMode { ReadWrite, ReadOnly }; // always shared: nobody is denied
enum class SeekFrom { Start, End, Buffer };  // Buffer: first record at or after the buffer's key
enum class UpdateOrigin { Program, Form };   // a form's conflict message tells about Ditto

// One file on one logical thread: its open count, its primed-record flag, its last error,
// and the opening algorithm with its messages. Reading and writing are the subclasses'.
class FileManager {
public:
    FileManager(QString label, QString displayName);
    virtual ~FileManager();
    FileManager(const FileManager &) = delete;
    FileManager &operator=(const FileManager &) = delete;

    const QString &label() const { return m_label; }
    // %File in messages.
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &name) { m_displayName = name; }

    // Adds one to the open count; opens physically when it goes from 0 to 1.
    // Benign on success; Fatal when the file could not be opened at all.
    Level open();
    // Subtracts one; closes physically when the count returns to 0.
    void close();
    int openCount() const { return m_openCount; }
    bool isOpen() const { return m_openCount > 0; }
    OpenMode openMode() const { return m_mode; }
    bool isPrimed() const { return m_primed; }
    int lastError() const { return m_lastError; }
    // The %ErrorText of the last failure reported ("The disk is full (28)"), for a caller that
    // ends on it with a line of its own.
    const QString &lastErrorText() const { return m_lastErrorText; }

    // Reading in key order. setOrder positions before the first record of the order, the last
    // (End, for previous()), or the first at or after the key fields of the buffer.
    virtual int keyCount() const = 0;
    virtual QString keyName(int key) const = 0;
    virtual Level setOrder(int key, SeekFrom from) = 0;
    // Benign, or Notify at the end of the order (no message) and after a reported error.
    virtual Level next() = 0;
    virtual Level previous() = 0;
    virtual qint64 recordCount() = 0;
    virtual void clearBuffer() = 0;

    // Writing. Files that cannot be written answer Notify.
    virtual Level primeAutoInc() { return Level::Benign; }
    virtual Level insert();
    virtual Level update(UpdateOrigin origin = UpdateOrigin::Program);
    // Deletes the current record by its primary key, without relations or questions.
    virtual DriverError deleteCurrent();
    // Reads the record again by the primary key in the buffer.
    virtual DriverError refetch();
    // The transaction of the last successful update was rolled back.
    virtual void writeRolledBack() {}

protected:
    // The driver's side of opening. openPhysical answers FileAlreadyOpen when already open.
    virtual DriverError openPhysical(OpenMode mode) = 0;
    virtual DriverError createPhysical() = 0;
    virtual DriverError rebuildKeys() { return {}; }
    virtual DriverError upgradeSortRule() { return {}; }
    virtual void setRecoverTime(int /*ms*/) {}
    virtual void closePhysical() = 0;

    Level report(MessageId id, const DriverError &error = {}, const QString &key = {});
    // The same with another file's name as %File.
    Level reportFor(const QString &file, MessageId id, const DriverError &error, const QString &key = {});
    void setLastError(int code) { m_lastError = code; }
    void setPrimed(bool primed) { m_primed = primed; }

private:
    QString m_label;
    QString m_displayName;
    int m_openCount = 0;
    OpenMode m_mode = OpenMode::ReadWrite;
    bool m_primed = false;
    int m_lastError = 0;
    QString m_lastErrorText;
};

} // namespace norva
