// case_names.h - table cases named by their `pszName` field, in failure messages and test
// names: the one way the lintara tests name their cases.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Table cases print as their names in failure messages.
#define LINTARA_PRINTS_NAME(Case)                                           \
    [[maybe_unused]] inline void PrintTo(const Case& c, std::ostream* os) { \
        *os << c.pszName;                                                   \
    }

namespace lt {

// The test name of a case: INSTANTIATE_TEST_SUITE_P(Group, Test, Values(...), CaseName{}).
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.pszName);
    }
};

}  // namespace lt
