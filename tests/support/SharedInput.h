#pragma once

// Inputs a test reads from outside the project (the format samples, a second parser). Away from
// CI a test without them skips; under CI=true, where everything is installed and checked out,
// their absence is a fault of the run and fails the test.

#include <QtTest>

#define NORVA_NEEDS_SHARED_INPUT(present, what)                                                                        \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                QFAIL(what " missing, and CI runs every test");                                                        \
            QSKIP(what " not present");                                                                                \
        }                                                                                                              \
    } while (false)
