#pragma once

#include <QString>
#include <QTemporaryDir>

namespace norva::test {

// A fresh temporary folder made the working directory, the data file's folder and the
// settings folder, for the lifetime of the object. Run against the test server (TestServer.h),
// the store is a fresh schema of the server's instead of the data file.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    QString m_previousDataFolder;
    QString m_schema;
};

} // namespace norva::test
