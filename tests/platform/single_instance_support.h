// Runs the single-instance helper program as a second process: one try, or a holder of the lock.
#pragma once

#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tulmo::test {

// The helper's exit code (0 lock taken, 3 refused), or 0xFFFFFFFF when it gave none.
inline uint32_t RunSingleInstanceHelper(const std::vector<std::string> &args)
{
    using platform::ChildProcess;
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(SINGLE_INSTANCE_HELPER, args, error);
    EXPECT_TRUE(child.started()) << error;
    EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0xFFFFFFFF;
    EXPECT_TRUE(child.exitCode(code, error));
    return code;
}

// Starts a holder of the lock name and returns once it has the lock (or fails the test after 10 s).
inline platform::ChildProcess StartLockHolder(const std::string &name, const std::string &ready)
{
    using platform::ChildProcess;
    uint32_t error = 0;
    ChildProcess holder = ChildProcess::start(SINGLE_INSTANCE_HELPER, {"hold", name, ready}, error);
    EXPECT_TRUE(holder.started()) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "holder never took the lock";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return holder;
}

} // namespace tulmo::test
