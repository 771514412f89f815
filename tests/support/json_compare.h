#pragma once
// QCOMPARE of JSON values, shown as JSON text when they differ. Without it
// QtTest looks for a QDebug operator for the value, and JSON's conversion to
// any type reaches the ones Qt declares for Windows' own types (MSG), which
// does not compile there.
#include <QtTest>

#include "common/json_file.h"

namespace QTest {

template <>
inline char* toString(const ojson& value) {
    return qstrdup(value.dump().c_str());
}

}  // namespace QTest
