#include "token/base64.h"

#include "platform/agent_error.h"
#include "token/token_errors.h"

#include <openssl/evp.h>

#include <climits>

namespace tulmo {

namespace {

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

[[noreturn]] void BadBase64()
{
    throw AgentError(kConvertErrorClass, "Invalid Base64 text");
}

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3))
        throw AgentError(kConvertErrorClass, "Text too long for Base64");
    const std::size_t outLen = 4 * ((bytes.size() + 2) / 3);
    // EVP_EncodeBlock writes a terminating NUL after the characters.
    std::string out(outLen + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                        reinterpret_cast<const unsigned char *>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    if (written < 0 || static_cast<std::size_t>(written) != outLen)
        throw AgentError(kConvertErrorClass, "Base64 encoding failed");
    out.resize(outLen);
    return out;
}

std::string Base64Decode(std::string_view text)
{
    // EVP_DecodeBlock forgives surrounding blanks and hands back padding as zero bytes, so the
    // shape is checked here and the padding taken off afterwards.
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX))
        BadBase64();
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!IsBase64Char(text[i]))
            BadBase64();
    if (text.empty())
        return {};

    std::string out(text.size() / 4 * 3, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) != out.size())
        BadBase64();
    out.resize(out.size() - padding);
    return out;
}

} // namespace tulmo
