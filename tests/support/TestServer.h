#pragma once

#include <QString>
#include <QtTest>

// The data layer's suites run against either driver: the data file (the default), or a
// database on the throwaway server the test run starts (scripts/pg-test-cluster.sh), when CTest
// runs them with NORVA_TEST_DRIVER=postgresql. TempWorkDir then gives each test a fresh, empty
// database (a schema of its own) and makes it the store.
namespace norva::test {

bool onTestServer();
// The run's server: its socket folder, empty when none runs (why says so).
QString testServerSocket(QString *why = nullptr);
// A URI on the run's server for this role and schema (search path), without a password.
QString testServerUri(const QString &role = QStringLiteral("postgres"), const QString &schema = {});
// SQL as the server's administrator, in the tests' database; the first value of the first row.
bool serverAdmin(const QString &sql, QString *answer = nullptr);
// A fresh schema, and its removal with what it holds.
QString createTestSchema();
void dropTestSchema(const QString &schema);

} // namespace norva::test

// A test that needs the run's server: skipped without one, failed under CI=true.
#define NORVA_NEEDS_TEST_SERVER()                                                                                      \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (norva::test::testServerSocket(&why_).isEmpty()) {                                                          \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                QFAIL(qPrintable("no PostgreSQL test server, and CI runs every test: " + why_));                       \
            QSKIP(qPrintable("no PostgreSQL test server: " + why_));                                                   \
        }                                                                                                              \
    } while (false)

// A case about the data file itself (its side files, locks, bytes): run on the file only.
#define NORVA_FILE_ONLY()                                                                                              \
    do {                                                                                                               \
        if (norva::test::onTestServer())                                                                               \
            QSKIP("about the data file itself");                                                                       \
    } while (false)
