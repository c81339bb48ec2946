// Tests of the field's choice of form: the program must run the widest form
// that its build holds and its processor has. Here, the processor's features
// are read from the system's own account of it (/proc/cpuinfo), not from the
// field's detection, and the build's forms from the CMake option it was
// configured with; and a table of what other processors and systems may
// answer gives the form each must get. Part of field_test, so each build of
// one form checks that it runs that very form before the rest of field_test
// checks its results; the default build also builds these tests once for
// each form alone (tests/sim/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "case_name.h"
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

// The forms a build holds, by its option: every form of the processor
// family, or the one named beside the portable one.
std::set<std::string> BuiltForms(const std::string& option) {
#if defined(__x86_64__)
    const std::set<std::string> family = {"portable", "vec128", "avx2", "avx512"};
#elif defined(__aarch64__)
    const std::set<std::string> family = {"portable", "vec128"};
#else
    const std::set<std::string> family = {"portable"};
#endif
    if (option == "auto") return family;
    return {"portable", option};
}

TEST(FieldForm, TheBuildHoldsTheFormsOfItsOption) {
    const std::set<std::string> wanted = BuiltForms(CORVALA_TEST_FIELD_FORM);
    for (const field::Form form : field::FORMS) {
        EXPECT_EQ(field::Built(form), wanted.count(field::FormName(form)) == 1)
            << field::FormName(form)
            << " in a build configured with CORVALA_FIELD_FORM=" << CORVALA_TEST_FIELD_FORM;
    }
}

#if defined(__x86_64__)
// What processors and systems may answer, and the widest form each runs:
// each row differs from a full answer in what its name says. The XCR0
// values are what xgetbv would read; without OSXSAVE the system does not
// enable xgetbv, and whatever the field holds must not count.
constexpr std::uint32_t SSSE3 = 1u << 9, OSXSAVE = 1u << 27;
constexpr std::uint32_t AVX2 = 1u << 5, AVX512F = 1u << 16, AVX512BW = 1u << 30;
constexpr std::uint32_t LEAF1 = SSSE3 | OSXSAVE, LEAF7 = AVX2 | AVX512F | AVX512BW;
constexpr std::uint64_t XCR0 = 0xE7;  // x87, SSE, AVX, opmask, ZMM0-15 high, ZMM16-31

struct Answers {
    const char* name;
    field::CpuAnswers cpu;
    const char* widest;  // in a build of every form
};

void PrintTo(const Answers& a, std::ostream* os) { *os << a.name; }

const Answers kAnswers[] = {
    {"Everything", {LEAF1, LEAF7, XCR0}, "avx512"},
    {"Nothing", {0, 0, 0}, "portable"},
    {"Ssse3Only", {SSSE3, 0, 0}, "vec128"},
    {"Avx2Processor", {LEAF1, AVX2, 0x07}, "avx2"},
    {"NoAvx512Bw", {LEAF1, AVX2 | AVX512F, XCR0}, "avx2"},
    {"NoAvx512F", {LEAF1, AVX2 | AVX512BW, XCR0}, "avx2"},
    {"SystemSavesNoOpmask", {LEAF1, LEAF7, XCR0 & ~0x20u}, "avx2"},
    {"SystemSavesNoZmmHighHalves", {LEAF1, LEAF7, XCR0 & ~0x40u}, "avx2"},
    {"SystemSavesNoZmm16To31", {LEAF1, LEAF7, XCR0 & ~0x80u}, "avx2"},
    {"SystemSavesOnlyAvx", {LEAF1, LEAF7, 0x07}, "avx2"},
    {"SystemSavesNoYmm", {LEAF1, LEAF7, XCR0 & ~0x04u}, "vec128"},
    {"SystemSavesNoXmm", {LEAF1, LEAF7, XCR0 & ~0x02u}, "vec128"},
    {"SystemSavesOnlyX87", {LEAF1, LEAF7, 0x01}, "vec128"},
    {"NoOsxsave", {SSSE3, LEAF7, XCR0}, "vec128"},
    {"NoOsxsaveNoSsse3", {0, LEAF7, XCR0}, "portable"},
};

class FieldChoice : public testing::TestWithParam<Answers> {};

// The form picked from the answers: the row's, where this build holds it;
// in a build of one form, that form where the row's widest is at least as
// wide, and otherwise the portable form.
TEST_P(FieldChoice, IsTheWidestFormTheAnswersAllowAndTheBuildHolds) {
    const Answers& a = GetParam();
    const std::string option = CORVALA_TEST_FIELD_FORM;
    std::string wanted = a.widest;
    if (option != "auto") {
        const std::string order[] = {"portable", "vec128", "avx2", "avx512"};
        const auto rank = [&](const std::string& name) {
            return std::find(std::begin(order), std::end(order), name) - std::begin(order);
        };
        wanted = rank(option) <= rank(a.widest) ? option : "portable";
    }
    EXPECT_EQ(field::FormName(field::Widest(a.cpu)), wanted)
        << std::hex << "for cpuid leaf 1 ECX 0x" << a.cpu.leaf1Ecx << ", leaf 7 EBX 0x"
        << a.cpu.leaf7Ebx << ", XCR0 0x" << a.cpu.xcr0 << ", in a build configured with "
        << "CORVALA_FIELD_FORM=" << option;
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldChoice, testing::ValuesIn(kAnswers), CaseName());
#endif

}  // namespace
