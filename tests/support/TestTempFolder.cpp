// Linked into every test: before the test starts, TMPDIR names a folder the test made, so that
// the working copies and page files the code under test makes in the system temp folder (and
// the test's own QTemporaryDirs, and any program it runs) land there and go with it.
#include <QDir>
#include <QTemporaryDir>

namespace {

struct TestTempFolder {
    TestTempFolder()
    {
        if (!dir.isValid())
            qFatal("no temporary folder for the test: %s", qPrintable(dir.errorString()));
        // Others may pass through, not list: a test that reads as another user reaches the
        // folders it opened to that user inside.
        QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
    }
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/norva-test-XXXXXX")};
};

const TestTempFolder folder;

} // namespace
