/*
 * Builds the client's settings from config.ini on top of the built-in values: Client keys give the
 * identity and the logging flag, and non-empty Service keys replace the built-in service settings.
 * A missing file is seeded first, copied from the machine-wide folder when that works, or else
 * written with default Client keys, and origin records which of these happened. Loading also sets
 * the process-wide trusted CA file, so it has to run before the first request.
 */
#include "app/client_config.h"

#include "app/ini_integer.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "protocol/tls_trust.h"

// TULMO_DEFAULT_API_URL and TULMO_DEFAULT_PRINT_PAGE_URL come from the build (CMake cache variables).

namespace tulmo {

namespace {

const char kClient[] = "Client";
const char kService[] = "Service";

// A key that is missing or doesn't parse as an integer reads as defaultValue; every key read this
// way is in the Client section.
int32_t readInteger(const std::string &path, const char *key, int32_t defaultValue)
{
    const std::string text = platform::ReadIniString(path, kClient, key, "");
    return ParseIniInteger(text).value_or(defaultValue);
}

} // namespace

ClientValues BuiltInClientValues()
{
    ClientValues values;
    values.apiBaseUrl = TULMO_DEFAULT_API_URL;
    values.printPageUrl = TULMO_DEFAULT_PRINT_PAGE_URL;
    values.agentPass = "KmTrW8080*#(456";
    values.cipherKey = "kotulkotul";
    return values;
}

std::string ConfigPath(const std::string &appDirectory)
{
    return platform::JoinPath(appDirectory, "config.ini");
}

ClientConfig LoadClientConfig(const std::string &path)
{
    ClientConfig config;
    if (!platform::PathExists(path)) {
        // A machine image carries one prepared config.ini; each user starts from a copy of it.
        const std::string systemFolder = platform::SystemConfigFolder();
        if (!systemFolder.empty() &&
            platform::CopyNewFile(platform::JoinPath(systemFolder, "config.ini"), path)) {
            config.origin = ConfigOrigin::SystemCopy;
        } else if (!platform::PathExists(path)) {
            platform::WriteIniString(path, kClient, "TulmoId", "30380");
            platform::WriteIniString(path, kClient, "PcNumber", "1");
            platform::WriteIniString(path, kClient, "ReportId", "0");
            platform::WriteIniString(path, kClient, "ClientToken", kDefaultClientToken);
            config.origin = ConfigOrigin::Defaults;
        }
    }

    config.client = BuiltInClientValues();
    config.client.tulmoId = readInteger(path, "TulmoId", 0);
    config.client.pcNumber = readInteger(path, "PcNumber", 0);
    // Unlike the other two identity numbers, a missing ReportId reads as -3.
    config.client.reportId = readInteger(path, "ReportId", -3);
    config.client.clientToken = platform::ReadIniString(path, kClient, "ClientToken", "");
    // Only the low byte counts: showLog=1 or 257 turns logging on, while 256 reads as off.
    config.showLog = (static_cast<uint32_t>(readInteger(path, "showLog", 0)) & 0xFFu) != 0;

    // The service settings are never written into the default file; they override built-ins.
    auto override = [&path](const char *key, std::string &target) {
        const std::string value = platform::ReadIniString(path, kService, key, "");
        if (!value.empty())
            target = value;
    };
    override("ApiUrl", config.client.apiBaseUrl);
    override("PrintPageUrl", config.client.printPageUrl);
    override("AgentPass", config.client.agentPass);
    override("CipherKey", config.client.cipherKey);
    // Trust is the transport's, process-wide; set here, before the first request.
    SetTrustedCaFile(platform::ReadIniString(path, kService, "CaFile", ""));
    return config;
}

} // namespace tulmo
