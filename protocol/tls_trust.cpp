#include "protocol/tls_trust.h"

#include <mutex>

namespace tulmo {

namespace {

std::mutex g_mutex; // requests run on worker threads
std::string g_caFile;

} // namespace

void SetTrustedCaFile(std::string path)
{
    std::lock_guard lock(g_mutex);
    g_caFile = std::move(path);
}

std::string TrustedCaFile()
{
    std::lock_guard lock(g_mutex);
    return g_caFile;
}

} // namespace tulmo
