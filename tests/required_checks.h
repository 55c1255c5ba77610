#pragma once
// A check that cannot run on this machine (no X server, no mount namespaces, no
// reference converter) is skipped, and ctest shows it as skipped. Where every check
// must run (CI, and scripts/test.sh --deep) it fails instead, with the same reason,
// so that no check can vanish unnoticed.

#include <QtTest>

inline bool EveryCheckRequired()
{
    return !qEnvironmentVariableIsEmpty("CI") || !qEnvironmentVariableIsEmpty("PORUMU_REQUIRE_ALL_CHECKS");
}

#define SKIP_OR_FAIL(reason)                                                                                     \
    do {                                                                                                        \
        if (EveryCheckRequired())                                                                               \
            QFAIL(qPrintable(QStringLiteral("cannot run here, and every check is required: ") + (reason)));      \
        QSKIP(qPrintable(QString(reason)));                                                                            \
    } while (false)
