// CaseName: names the cases of a parameterised test by their `name` field,
// for INSTANTIATE_TEST_SUITE_P, so that a failure and a --gtest_filter say
// which row of the table it is. Shared by every test binary.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};
