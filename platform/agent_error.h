// The agent's own raised error: a class name and a message, as the error box and the
// download routine's log line show them. Third-party failures are turned into this once, at the edge.
#pragma once

#include <stdexcept>
#include <string>

namespace tulmo {

class AgentError : public std::runtime_error {
public:
    AgentError(std::string className, const std::string &message)
        : std::runtime_error(message), m_className(std::move(className))
    {
    }

    const std::string &className() const noexcept { return m_className; }

private:
    std::string m_className;
};

} // namespace tulmo
