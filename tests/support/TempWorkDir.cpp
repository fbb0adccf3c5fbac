#include "TempWorkDir.h"
#include "TestServer.h"
#include "data/DataFile.h"

#include <QDir>

namespace norva::test {

TempWorkDir::TempWorkDir() : m_previous(QDir::currentPath()), m_previousDataFolder(DataFile::folder())
{
    QDir::setCurrent(m_dir.path());
    DataFile::fixFolder(m_dir.path());
    qputenv("NORVAPBK_CONFIG_DIR", m_dir.path().toLocal8Bit());
    // Without its schema the store is one that does not exist: the test fails, never passes on the file.
    if (onTestServer()) {
        m_schema = createTestSchema();
        DataFile::setLocation(
            testServerUri(QStringLiteral("postgres"), m_schema.isEmpty() ? QStringLiteral("no_schema") : m_schema));
        qputenv("NORVAPBK_DATA", DataFile::path().toUtf8()); // for the other stations a test starts
    }
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(m_previous);
    DataFile::fixFolder(m_previousDataFolder);
    if (onTestServer()) {
        DataFile::setLocation({});
        qunsetenv("NORVAPBK_DATA");
        dropTestSchema(m_schema);
    }
}

} // namespace norva::test
