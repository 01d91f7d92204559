// Helpers shared by the token tests: hex literals for vectors and checks of raised AgentErrors.
#pragma once

#include "platform/agent_error.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tulmo::test {

// The cipher key of a new config.ini, which the published vectors use.
inline constexpr const char *kCipherKey = "kotulkotul";

// Bytes of a hexadecimal literal; independent of the code under test.
std::string Unhex(std::string_view hex);

// Runs f and checks that it raises an AgentError with the given class name and message.
template <class F> void ExpectAgentError(F &&f, const std::string &className, const std::string &message)
{
    try {
        f();
        ADD_FAILURE() << "expected AgentError \"" << message << "\"";
    } catch (const AgentError &e) {
        EXPECT_EQ(e.className(), className);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace tulmo::test
