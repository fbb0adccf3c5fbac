/*
 * Decides from the environment whether tests run on the PostgreSQL test server and reaches it
 * through the socket folder read from the cluster's state file. Every URI names a database made
 * once per process, so the first testServerUri call also creates it. serverAdmin keeps one
 * administrator connection for the whole process and reopens it when closed. createTestSchema and
 * dropTestSchema run their SQL through that connection.
 */
#include "TestServer.h"
#include "data/postgres/PostgresConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

namespace norva::test {

bool onTestServer()
{
    return qEnvironmentVariable("NORVA_TEST_DRIVER") == QLatin1String("postgresql");
}

// The variable names a file whose trimmed content is the socket folder. An unset variable and an
// unreadable file both give an empty result, and why tells the two apart.
QString testServerSocket(QString *why)
{
    const QString state = qEnvironmentVariable("NORVA_PG_CLUSTER_STATE");
    QFile file(state);
    if (state.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = state.isEmpty() ? QStringLiteral("NORVA_PG_CLUSTER_STATE is not set (run through CTest)")
                                   : QStringLiteral("the cluster did not start (see the pg_cluster_start test)");
        return {};
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

namespace {

// Each test program has a database of its own, so that programs run side by side never hear
// each other's notices (a server notifies per database).
QString programDatabase()
{
    // The static initializer runs once per process, so the name n followed by the process id, and
    // its drop-and-create, come only from the first call.
    static const QString name = [] {
        const QString database = QStringLiteral("n%1").arg(QCoreApplication::applicationPid());
        PostgresConnection admin(QStringLiteral("postgresql://postgres@/norva?host=%1")
                                     .arg(QString::fromUtf8(QUrl::toPercentEncoding(testServerSocket()))));
        if (!admin.acquire(OpenMode::ReadWrite)) {
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
            admin.exec(QStringLiteral("CREATE DATABASE %1").arg(database));
        }
        return database;
    }();
    return name;
}

} // namespace

QString testServerUri(const QString &role, const QString &schema)
{
    QString uri = QStringLiteral("postgresql://%1@/%2?host=%3")
                      .arg(role, programDatabase(), QString::fromUtf8(QUrl::toPercentEncoding(testServerSocket())));
    // The schema goes in as a server option setting search_path, where %3D is the percent-encoded
    // equals sign.
    if (!schema.isEmpty())
        uri += QStringLiteral("&options=-csearch_path%3D") + schema;
    return uri;
}

bool serverAdmin(const QString &sql, QString *answer)
{
    // Kept across calls and replaced only when absent or no longer open.
    static std::unique_ptr<PostgresConnection> admin;
    if (!admin || !admin->isOpen()) {
        admin = std::make_unique<PostgresConnection>(testServerUri());
        if (admin->acquire(OpenMode::ReadWrite))
            return false;
    }
    if (!answer)
        return admin->exec(sql).ok();
    DriverError error;
    *answer = admin->value(sql, &error).toString();
    return error.ok();
}

QString createTestSchema()
{
    static int made = 0;
    // Schemas are numbered per process: the second one made by process 4321 is t4321_2. Any
    // leftover with that name is dropped first. A failed create gives an empty name, which
    // TempWorkDir turns into a schema that does not exist.
    const QString schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    serverAdmin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    return serverAdmin(QStringLiteral("CREATE SCHEMA %1").arg(schema)) ? schema : QString();
}

void dropTestSchema(const QString &schema)
{
    if (!schema.isEmpty())
        serverAdmin(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
}

} // namespace norva::test
