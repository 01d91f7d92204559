// The bytes a request body is made of: both encoding passes, the template split, and what the
// stand-in service actually receives.
#include "platform/agent_error.h"
#include "protocol/http_transport.h"
#include "protocol/json_value.h"
#include "tools/fake_service/fake_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tulmo {
namespace {

// One value and the bytes of each encoding step.
struct EncodedValue {
    std::string value;
    std::string firstPass; // UrlEncodeValue
    std::string onWire;    // what the service receives for the value
};

// The first pass keeps letters, digits and $'()@_.-*, turns a space into "+", and writes other
// bytes as %XX. The second pass also escapes "%", "+" and most of those marks. For example, "a b!"
// becomes "a+b!", then "a%2Bb%21".
const EncodedValue kValues[] = {
    {"", "", ""},
    {"12", "12", "12"},
    {"-7", "-7", "-7"},
    {"a b!", "a+b!", "a%2Bb%21"},
    {"x/y", "x%2Fy", "x%252Fy"},
    {"~", "%7E", "%257E"},
    {"&", "%26", "%2526"},
    {"=", "%3D", "%253D"},
    {"\"", "%22", "%2522"},
    {"%", "%25", "%2525"},
    {"+", "%2B", "%252B"},
    {"\t", "%09", "%2509"},
    {"$'()@_.-*", "$'()@_.-*", "%24%27%28%29%40_.-*"},
    {"KmTrW8080*#(456", "KmTrW8080*%23(456", "KmTrW8080*%2523%28456"},
    {"\xC3\xA9", "%C3%A9", "%25C3%25A9"},                         // é
    {"\xF0\x9F\x98\x80", "%F0%9F%98%80", "%25F0%259F%2598%2580"}, // U+1F600
    {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "%D8%B3%D9%84%D8%A7%D9%85",
     "%25D8%25B3%25D9%2584%25D8%25A7%25D9%2585"}, // سلام
};

TEST(UrlEncodeValue, EncodesEachValueOfTheTable)
{
    for (const EncodedValue &row : kValues) {
        EXPECT_EQ(UrlEncodeValue(row.value), row.firstPass) << "value: " << row.value;
        EXPECT_EQ(FormEncode(UrlEncodeValue(row.value)), row.onWire) << "value: " << row.value;
    }
}

TEST(FormEncode, EscapesEveryByteButLettersDigitsAndFourMarks)
{
    std::string all;
    // The loop starts at 1 so that no NUL byte is encoded.
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    const std::string encoded = FormEncode(all);
    std::string kept;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // Skips the two hex digits after "%", so `kept` holds only the bytes left as they were.
        if (encoded[i] == '%') {
            i += 2;
        } else {
            kept += encoded[i];
        }
    }
    EXPECT_EQ(kept,
              "+*-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"); // "+" is the space
    // The marks that UrlEncodeValue keeps are escaped here, "%" and "+" become %25 and %2B, and a
    // space becomes "+".
    EXPECT_EQ(FormEncode("!$'()@%+ "), "%21%24%27%28%29%40%25%2B+");
    EXPECT_EQ(FormEncode("\xFF"), "%FF");
}

TEST(BuildFormText, SplitsAtAmpersandsAndDropsItemsWithoutEquals)
{
    // Each item is split at its first "=", and the name and value are encoded apart. "a=b=c" keeps
    // its first "=" and escapes the second; empty items and items without "=" are dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"cmd=chkAuth&pass=a+b!", "cmd=chkAuth&pass=a%2Bb%21"},
        {"a=1&", "a=1"},
        {"&&a=1&&b=2&", "a=1&b=2"},
        {"a=&b=", "a=&b="},
        {"a=b=c", "a=b%3Dc"},
        {" a = b ", "+a+=+b+"},
        {"noequals&x=1", "x=1"},
        {"=v", "=v"},
    };
    for (const auto &[bodyTemplate, form] : cases) {
        EXPECT_EQ(BuildFormText(bodyTemplate), form) << "template: " << bodyTemplate;
    }
}

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    // Binary mode keeps the bytes exactly as the service wrote them.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(PostAgentRequest, ServiceReceivesTheDoubleEncodedValuesByteForByte)
{
    const auto recordPath = std::filesystem::path(testing::TempDir()) / "transport_encoding_record.jsonl";
    fake::ServiceOptions options;
    options.recordPath = recordPath.string();
    fake::FakeService service(options);
    service.start();

    for (const EncodedValue &row : kValues) {
        // The value sits between two fixed fields, so the check also shows that the encoding
        // leaves the "&" separators alone.
        const std::string bodyTemplate = "cmd=chkAuth&v=" + UrlEncodeValue(row.value) + "&end=1";
        const HttpResponse response = PostAgentRequest(service.apiUrl(), bodyTemplate, "tok");
        EXPECT_EQ(response.status, 200);
    }
    service.stop();

    // The record file is what a test outside this process would read: one JSON line per request.
    const std::string record = ReadFile(recordPath);
    size_t lineStart = 0;
    for (const EncodedValue &row : kValues) {
        const size_t lineEnd = record.find('\n', lineStart);
        ASSERT_NE(lineEnd, std::string::npos) << "missing record for " << row.value;
        const auto line = ParseJsonReply(record.substr(lineStart, lineEnd - lineStart));
        ASSERT_NE(line, nullptr);
        // The recorded body holds the second-pass bytes, byte for byte.
        EXPECT_EQ(JsonStr(line.get(), "body"), "cmd=chkAuth&v=" + row.onWire + "&end=1")
            << "value: " << row.value;
        lineStart = lineEnd + 1;
    }
    // The read ends exactly at the end of the file, so there is one line per request and nothing
    // more.
    EXPECT_EQ(lineStart, record.size());
}

} // namespace
} // namespace tulmo
