#include "TempWorkDir.h"

#include <QDir>

namespace norva::test {

TempWorkDir::TempWorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    qputenv("NORVAPBK_CONFIG_DIR", m_dir.path().toLocal8Bit());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(m_previous);
}

} // namespace norva::test
