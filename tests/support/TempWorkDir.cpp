#include "TempWorkDir.h"
#include "data/DataFile.h"

#include <QDir>

namespace norva::test {

TempWorkDir::TempWorkDir() : m_previous(QDir::currentPath()), m_previousDataFolder(DataFile::folder())
{
    QDir::setCurrent(m_dir.path());
    DataFile::fixFolder(m_dir.path());
    qputenv("NORVAPBK_CONFIG_DIR", m_dir.path().toLocal8Bit());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(m_previous);
    DataFile::fixFolder(m_previousDataFolder);
}

} // namespace norva::test
