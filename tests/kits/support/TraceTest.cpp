#include "kits/support/Trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the traces print to standard output while tracing is as set.
std::string Printed() {
    testing::internal::CaptureStdout();
    trace_text("got dir...\n");
    trace_printf("%s %d\n", "sent", 3);
    return testing::internal::GetCapturedStdout();
}

class TraceTest : public testing::Test {
protected:
    void TearDown() override {
        unsetenv("QUAVER_VERBOSE");
        set_tracing(false);
    }
};

TEST_F(TraceTest, NothingIsPrintedUnlessTracingIsOn) {
    set_tracing(false);
    EXPECT_EQ(Printed(), "");
    set_tracing(true);
    EXPECT_EQ(Printed(), "got dir...\nsent 3\n");
}

TEST_F(TraceTest, TheEnvironmentTurnsTracingOnUnlessEmptyOrZero) {
    const struct {
        const char* value; // nullptr: not set
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv("QUAVER_VERBOSE", c.value, 1);
        else
            unsetenv("QUAVER_VERBOSE");
        set_tracing_from_environment();
        EXPECT_EQ(is_tracing(), c.on);
        EXPECT_EQ(Printed().empty(), !c.on);
    }
}

TEST_F(TraceTest, OnlyVerboseOnTheCommandLineTurnsTracingOn) {
    const struct {
        std::vector<const char*> arguments;
        bool on;
    } cases[] = {
        {{"quaver"}, false},
        {{"quaver", "--verbose"}, true},
        {{"quaver", "-v", "--verbosely", "verbose"}, false},
        // The program's own name is not an argument.
        {{"--verbose"}, false},
    };
    for (const auto& c : cases) {
        set_tracing(false);
        set_tracing_from_arguments(static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(is_tracing(), c.on) << c.arguments.size();
    }
}

} // namespace
