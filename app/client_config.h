// Reading config.ini: the client's identity, the logging flag and the optional "Service" section
// that points the agent at its service (endpoint, print page, pass phrase, cipher key, trusted CA).
#pragma once

#include "protocol/client_values.h"

#include <string>

namespace tulmo {

struct ClientConfig {
    ClientValues client;
    bool showLog = false;
};

// The values before config.ini is read: numbers 0, texts empty, the built-in service settings.
ClientValues BuiltInClientValues();

// Path of config.ini in appDirectory.
std::string ConfigPath(const std::string &appDirectory);

// Writes the default file when none exists at path (throws "Unable to write to <path>" when it
// can't), then reads every key. Missing or unreadable keys take their defaults.
ClientConfig LoadClientConfig(const std::string &path);

} // namespace tulmo
