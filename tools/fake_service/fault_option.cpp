// Names of request kinds and fault types, and the two ways of writing a fault down.
#include "fault_option.h"

#include "json_text.h"

#include <rapidjson/document.h>

#include <stdexcept>

namespace tulmo::fake {

namespace {

// The one table that both KindName and KindFromName read, so a name and its kind cannot drift
// apart; lookups scan it in order.
constexpr std::pair<RequestKind, const char *> kKinds[] = {{RequestKind::ChkAuth, "chkAuth"},
                                                           {RequestKind::Poll, "poll"},
                                                           {RequestKind::Confirm, "confirm"},
                                                           {RequestKind::PrintPage, "printPage"}};
// Likewise the one table behind FaultTypeName and FaultTypeFromName.
constexpr std::pair<FaultType, const char *> kTypes[] = {{FaultType::Status, "status"},
                                                         {FaultType::Delay, "delay"},
                                                         {FaultType::Garbage, "garbage"},
                                                         {FaultType::Truncate, "truncate"},
                                                         {FaultType::Drop, "drop"}};

// Shared by both parsers so an unknown name fails the same way in each, with the name in the
// message.
RequestKind KindOrThrow(const std::string &name)
{
    const auto kind = KindFromName(name);
    if (!kind) {
        throw std::invalid_argument("unknown request kind: " + name);
    }
    return *kind;
}

FaultType TypeOrThrow(const std::string &name)
{
    const auto type = FaultTypeFromName(name);
    if (!type) {
        throw std::invalid_argument("unknown fault type: " + name);
    }
    return *type;
}

// Takes the whole text as a decimal integer from -1 through 0x7FFFFFFF, the same bounds for
// status, delay and count; "count=-1" passes, while "delay=1.5", "status=" or "status=5xx" throw.
int IntOrThrow(const std::string &text, const std::string &what)
{
    const auto value = ParseWholeInt(text);
    if (!value || *value < -1 || *value > 0x7FFFFFFF) {
        throw std::invalid_argument("bad " + what + ": " + text);
    }
    return static_cast<int>(*value);
}

} // namespace

// "other" is returned only for a value outside kKinds; it is the same word the record uses for
// requests of no known kind.
const char *KindName(RequestKind kind)
{
    for (const auto &[k, name] : kKinds) {
        if (k == kind) {
            return name;
        }
    }
    return "other";
}

std::optional<RequestKind> KindFromName(const std::string &name)
{
    for (const auto &[k, text] : kKinds) {
        if (name == text) {
            return k;
        }
    }
    return std::nullopt;
}

// "?" is returned only for a value outside kTypes.
const char *FaultTypeName(FaultType type)
{
    for (const auto &[t, name] : kTypes) {
        if (t == type) {
            return name;
        }
    }
    return "?";
}

std::optional<FaultType> FaultTypeFromName(const std::string &name)
{
    for (const auto &[t, text] : kTypes) {
        if (name == text) {
            return t;
        }
    }
    return std::nullopt;
}

// Splits at colons until a segment begins "body="; that segment and everything after it become one
// part. For example, "poll:status:status=503:body=a:b" gives the parts "poll", "status",
// "status=503" and "body=a:b", so the body is "a:b".
std::pair<RequestKind, Fault> ParseFaultOption(const std::string &option)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = option.find(':', start);
        std::string part =
            option.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Only a segment that starts with "body=" ends the split; "x=body=1" is an ordinary part.
        if (part.starts_with("body=")) {
            parts.push_back(option.substr(start)); // the body takes the rest, colons and all
            break;
        }
        parts.push_back(std::move(part));
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    // For example, "poll" alone, or an empty option.
    if (parts.size() < 2) {
        throw std::invalid_argument("fault needs <kind>:<type>: " + option);
    }
    const RequestKind kind = KindOrThrow(parts[0]);
    Fault fault;
    fault.type = TypeOrThrow(parts[1]);
    // Options after the type may come in any order, and a repeated key keeps its last value; every
    // key is accepted whatever the fault type. A part without "=" has an empty value, so "status"
    // alone throws through IntOrThrow, and an empty part from "::" throws as an unknown option.
    for (size_t i = 2; i < parts.size(); ++i) {
        const size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
        if (key == "status") {
            fault.status = IntOrThrow(value, key);
        } else if (key == "delay") {
            fault.delayMs = IntOrThrow(value, key);
        } else if (key == "count") {
            fault.count = IntOrThrow(value, key);
        } else if (key == "content-type") {
            fault.contentType = value;
        } else if (key == "body") {
            fault.body = value;
        } else {
            throw std::invalid_argument("unknown fault option: " + key);
        }
    }
    return {kind, fault};
}

// Only kind and type are required. Other members take the Fault defaults (status 500, no delay,
// count -1, empty body and content type), and members it does not look for are ignored. The type
// is checked before the kind, so when both are wrong the error names the type.
std::pair<RequestKind, Fault> ParseFaultJson(const std::string &json)
{
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        throw std::invalid_argument("a fault is a JSON object");
    }
    // HasMember and [], not FindMember: comparing rapidjson's member iterators is ambiguous in C++20.
    const auto text = [&](const char *name) -> std::optional<std::string> {
        if (!document.HasMember(name)) {
            return std::nullopt;
        }
        const rapidjson::Value &value = document[name];
        if (!value.IsString()) {
            throw std::invalid_argument(std::string(name) + " must be text");
        }
        return std::string(value.GetString(), value.GetStringLength());
    };
    // IsInt rejects 5.0 and integers beyond int range, as well as text such as "5".
    const auto number = [&](const char *name, int fallback) {
        if (!document.HasMember(name)) {
            return fallback;
        }
        const rapidjson::Value &value = document[name];
        if (!value.IsInt()) {
            throw std::invalid_argument(std::string(name) + " must be an integer");
        }
        return value.GetInt();
    };
    const auto kindName = text("kind");
    const auto typeName = text("type");
    if (!kindName || !typeName) {
        throw std::invalid_argument("a fault needs kind and type");
    }
    Fault fault;
    fault.type = TypeOrThrow(*typeName);
    fault.status = number("status", fault.status);
    fault.delayMs = number("delayMs", 0);
    fault.count = number("count", -1);
    fault.body = text("body").value_or("");
    fault.contentType = text("contentType").value_or("");
    return {KindOrThrow(*kindName), fault};
}

} // namespace tulmo::fake
