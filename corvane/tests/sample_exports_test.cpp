// sample_exports_test.cpp - the sample exports behave as declared, called through the library.
#include <gtest/gtest.h>

#include "corvane/corvane.h"

namespace {

TEST(SampleExports, BehaveAsDeclared) {
    EXPECT_EQ(fnCorvane(), 42);
    EXPECT_EQ(nCorvane, 0);
    CCorvane a;
    const CCorvane b;
    CCorvane& assigned = (a = b);
    EXPECT_EQ(&assigned, &a);
}

}  // namespace
