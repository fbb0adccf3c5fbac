/*
 * Loads the PostgreSQL client library with dlopen the first time it is needed, then defines each
 * libpq function the driver calls as an extern "C" function with the library's own name and
 * signature. Each of these looks up the real symbol once and passes its call on to it. library()
 * makes the one load attempt and keeps its failure text, load() reports that text, and function()
 * finds a symbol. A forwarded function must not run before load() has returned an empty text, or
 * the program stops.
 */
#include "Libpq.h"

#include <QtGlobal>
#include <dlfcn.h>
#include <libpq-fe.h>

// libpq, with the TLS, Kerberos and LDAP libraries it brings, is loaded at the first server
// connection, not at every start: binding them took a fifth of the program's start for a phone
// book that is mostly a file. The functions the driver calls are defined here and pass on to the
// library's own.

namespace norva::libpq {

namespace {

// The client library's interface number, the same since PostgreSQL 8.
constexpr char LibraryName[] = "libpq.so.5";

// The result of the single dlopen attempt: why is filled only when handle is null, and then holds
// dlerror()'s text.
struct Library {
    void *handle = nullptr;
    QString why;
};

const Library &library()
{
    // A function-local static, so the lambda runs once, on the first call from any thread. A
    // failure is kept and never retried. RTLD_NOW resolves all of the library's symbols at load
    // time, so a missing dependency fails here and not at some later call.
    static const Library loaded = [] {
        Library result;
        result.handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!result.handle)
            result.why = QStringLiteral("the PostgreSQL client library cannot be loaded: %1")
                             .arg(QString::fromLocal8Bit(dlerror()));
        return result;
    }();
    return loaded;
}

} // namespace

QString load()
{
    // Calling it again gives the same text without a second dlopen.
    return library().why;
}

// Looks up name and casts it to the given function type, for example function<int (const PGconn
// *)>("PQsocket"). With no handle, found stays null and qFatal stops the program with the load
// reason, instead of handing back a pointer that would crash when called.
template <typename Function>
Function *function(const char *name)
{
    void *found = library().handle ? dlsym(library().handle, name) : nullptr;
    // The driver calls nothing before load() has said yes, and every libpq 5 has these.
    if (!found)
        qFatal("libpq: %s is missing (%s)", name, qPrintable(library().why));
    return reinterpret_cast<Function *>(found);
}

} // namespace norva::libpq

// parameters serves both as the parameter list of the definition and, with Result, as the function
// type given to function<>. arguments passes the parameters on in order. The static local resolves
// the symbol on the first call and keeps it for later calls.
#define NORVA_LIBPQ(Result, name, parameters, arguments)                                                               \
    extern "C" Result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto real = norva::libpq::function<Result parameters>(#name);                                     \
        return real arguments;                                                                                         \
    }

// clang-format off
NORVA_LIBPQ(PGconn *, PQconnectdb, (const char *conninfo), (conninfo))
NORVA_LIBPQ(PGconn *, PQconnectdbParams, (const char *const *keywords, const char *const *values, int expand), (keywords, values, expand))
NORVA_LIBPQ(PQconninfoOption *, PQconninfoParse, (const char *conninfo, char **errmsg), (conninfo, errmsg))
NORVA_LIBPQ(void, PQconninfoFree, (PQconninfoOption *options), (options))
NORVA_LIBPQ(void, PQfinish, (PGconn *conn), (conn))
NORVA_LIBPQ(void, PQreset, (PGconn *conn), (conn))
NORVA_LIBPQ(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
NORVA_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
NORVA_LIBPQ(char *, PQerrorMessage, (const PGconn *conn), (conn))
NORVA_LIBPQ(int, PQsocket, (const PGconn *conn), (conn))
NORVA_LIBPQ(int, PQbackendPID, (const PGconn *conn), (conn))
NORVA_LIBPQ(char *, PQhost, (const PGconn *conn), (conn))
NORVA_LIBPQ(char *, PQport, (const PGconn *conn), (conn))
NORVA_LIBPQ(char *, PQuser, (const PGconn *conn), (conn))
NORVA_LIBPQ(char *, PQdb, (const PGconn *conn), (conn))
NORVA_LIBPQ(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn *conn, PQnoticeProcessor proc, void *arg), (conn, proc, arg))
NORVA_LIBPQ(PGresult *, PQexec, (PGconn *conn, const char *query), (conn, query))
NORVA_LIBPQ(PGresult *, PQprepare, (PGconn *conn, const char *name, const char *query, int count, const Oid *types), (conn, name, query, count, types))
NORVA_LIBPQ(PGresult *, PQexecPrepared, (PGconn *conn, const char *name, int count, const char *const *values, const int *lengths, const int *formats, int resultFormat), (conn, name, count, values, lengths, formats, resultFormat))
NORVA_LIBPQ(PGresult *, PQgetResult, (PGconn *conn), (conn))
NORVA_LIBPQ(int, PQconsumeInput, (PGconn *conn), (conn))
NORVA_LIBPQ(PGnotify *, PQnotifies, (PGconn *conn), (conn))
NORVA_LIBPQ(int, PQputCopyData, (PGconn *conn, const char *buffer, int bytes), (conn, buffer, bytes))
NORVA_LIBPQ(int, PQputCopyEnd, (PGconn *conn, const char *errormsg), (conn, errormsg))
NORVA_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
NORVA_LIBPQ(char *, PQresultErrorField, (const PGresult *res, int field), (res, field))
NORVA_LIBPQ(int, PQntuples, (const PGresult *res), (res))
NORVA_LIBPQ(int, PQnfields, (const PGresult *res), (res))
NORVA_LIBPQ(Oid, PQftype, (const PGresult *res, int field), (res, field))
NORVA_LIBPQ(char *, PQgetvalue, (const PGresult *res, int row, int field), (res, row, field))
NORVA_LIBPQ(int, PQgetlength, (const PGresult *res, int row, int field), (res, row, field))
NORVA_LIBPQ(int, PQgetisnull, (const PGresult *res, int row, int field), (res, row, field))
NORVA_LIBPQ(char *, PQcmdTuples, (PGresult *res), (res))
NORVA_LIBPQ(void, PQclear, (PGresult *res), (res))
NORVA_LIBPQ(void, PQfreemem, (void *ptr), (ptr))
// clang-format on
