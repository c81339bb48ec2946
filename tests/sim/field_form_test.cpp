// Tests of the field's choice of form: the program must run the widest form
// that its build holds and its processor has. The processor's features are
// read from the system's own account of it (/proc/cpuinfo), not from the
// field's detection, and the build's forms from the CMake option it was
// configured with. Part of field_test, so each build of one form checks that
// it runs that very form before the rest of field_test checks its results.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "field_forms.h"

namespace {

#if defined(__x86_64__)
// The feature flags of the first processor in /proc/cpuinfo ("flags" on
// x86-64); empty where there is no such file.
std::set<std::string> CpuFlags() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string flag; words >> flag;)
            flags.insert(flag);
        return flags;
    }
    return {};
}
#endif

// What the field must pick, given the option the build was configured with.
// The system lists the AVX-512 flags only where it also saves the registers.
std::string ExpectedForm(const std::string& option) {
    const bool wants128 = option == "auto" || option == "vec128";
    const bool wantsAvx2 = option == "auto" || option == "avx2";
    const bool wantsAvx512 = option == "auto" || option == "avx512";
#if defined(__aarch64__)
    (void)wantsAvx2;
    (void)wantsAvx512;
    return wants128 ? "vec128" : "portable";  // every ARM64 processor has NEON
#elif defined(__x86_64__)
    const std::set<std::string> flags = CpuFlags();
    if (flags.empty()) return "";
    if (wantsAvx512 && flags.count("avx512f") && flags.count("avx512bw")) return "avx512";
    if (wantsAvx2 && flags.count("avx2")) return "avx2";
    if (wants128 && flags.count("ssse3")) return "vec128";
    return "portable";
#else
    (void)wants128;
    (void)wantsAvx2;
    (void)wantsAvx512;
    return "portable";
#endif
}

TEST(FieldForm, TheWidestFormOfTheBuildThatTheProcessorHasIsPicked) {
    const std::string expected = ExpectedForm(CORVALA_TEST_FIELD_FORM);
    if (expected.empty()) GTEST_SKIP() << "no /proc/cpuinfo to say what the processor has";
    EXPECT_EQ(field::FormName(field::Picked()), expected)
        << "build configured with CORVALA_FIELD_FORM=" << CORVALA_TEST_FIELD_FORM;
    EXPECT_TRUE(field::Runs(field::Picked()));
}

// Every form wider than the picked one is either left out of the build or
// beyond the processor; the portable form always runs.
TEST(FieldForm, NoWiderFormRuns) {
    EXPECT_TRUE(field::Runs(field::Form::PORTABLE));
    for (const field::Form form : field::FORMS) {
        if (form > field::Picked()) {
            EXPECT_FALSE(field::Runs(form)) << field::FormName(form);
        }
    }
}

}  // namespace
