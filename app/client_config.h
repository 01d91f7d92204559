// Reading config.ini: the client's identity, the logging flag and the optional "Service" section
// that points the agent at its service (endpoint, print page, pass phrase, cipher key, trusted CA).
#pragma once

#include "protocol/client_values.h"

#include <string>

namespace tulmo {

// The placeholder token of a new config.ini: the cloud never accepts it.
inline constexpr const char *kDefaultClientToken = "FBP_WMQW_Ocroce_GDRPV_JYGX";

// Where the values of config.ini came from at this start.
enum class ConfigOrigin {
    Existing,   // the file was there
    SystemCopy, // copied just now from the machine-wide file (platform::SystemConfigFolder)
    Defaults,   // written just now with the default values
};

struct ClientConfig {
    ClientValues client;
    bool showLog = false;
    ConfigOrigin origin = ConfigOrigin::Existing;
};

// The values before config.ini is read: numbers 0, texts empty, the built-in service settings.
ClientValues BuiltInClientValues();

// Path of config.ini in appDirectory.
std::string ConfigPath(const std::string &appDirectory);

// When no file exists at path: copies the machine-wide config.ini there, or, without one, writes
// the default file (throws "Unable to write to <path>" when it can't). Then reads every key.
// Missing or unreadable keys take their defaults.
ClientConfig LoadClientConfig(const std::string &path);

} // namespace tulmo
