#include <sys/resource.h>

#include <gtest/gtest.h>

#include "kits/kernel/OS.h"

namespace {

// Sets the soft descriptor limit while it lives, and puts it back.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        applied = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

    bool applied = false;

private:
    rlimit saved{};
};

TEST(ProcessLimits, TheDescriptorLimitIsTheSoftOne) {
    for (const rlim_t soft : {rlim_t{200}, rlim_t{513}}) {
        SoftDescriptorLimit limit(soft);
        ASSERT_TRUE(limit.applied) << soft;
        EXPECT_EQ(descriptor_limit(), static_cast<int32>(soft));
    }
}

} // namespace
