// Which certificate authorities the agent trusts for https: the system's store, or the one file
// that config.ini names ([Service] CaFile=) for a shop whose service runs under its own CA.
// Peer and host name verification stay on either way; nothing here can turn them off.
#pragma once

#include <string>

namespace tulmo {

// Empty: the system's store. Set when config.ini is read, before the first request.
void SetTrustedCaFile(std::string path);
[[nodiscard]] std::string TrustedCaFile();

} // namespace tulmo
