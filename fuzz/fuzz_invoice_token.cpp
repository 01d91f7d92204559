// The invoice token reader and the string cipher's decryption under any key: bad hexadecimal or
// Base64 is refused with EConvertError and nothing else; what the agent encrypts reads back.
#include "platform/agent_error.h"
#include "token/invoice_token.h"
#include "token/single_byte.h"
#include "token/string_cipher.h"
#include "token/text_to_hex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // First byte: length of the key; then the key; the rest is the token (or the text).
    const size_t keyLength = std::min<size_t>(data[0], size - 1);
    const std::string key(reinterpret_cast<const char *>(data + 1), keyLength);
    const std::string rest(reinterpret_cast<const char *>(data + 1 + keyLength), size - 1 - keyLength);

    try {
        (void)tulmo::ReadInvoiceToken(rest, key);
    } catch (const tulmo::AgentError &e) {
        if (std::strcmp(e.className().c_str(), "EConvertError") != 0)
            std::abort();
    }

    const std::string token = tulmo::TextToHex(tulmo::EncryptText(rest, key), 0);
    if (tulmo::ReadInvoiceToken(token, key) != tulmo::ToSingleByte(rest))
        std::abort();

    if (rest.size() >= 28) {
        int32_t tulmoId;
        int64_t factorId, finId, reportId;
        std::memcpy(&tulmoId, rest.data(), 4);
        std::memcpy(&factorId, rest.data() + 4, 8);
        std::memcpy(&finId, rest.data() + 12, 8);
        std::memcpy(&reportId, rest.data() + 20, 8);
        const std::string plain = std::to_string(tulmoId) + "_1_" + std::to_string(factorId) + "_" +
                                  std::to_string(finId) + "_" + std::to_string(reportId);
        if (tulmo::ReadInvoiceToken(tulmo::BuildInvoiceToken(tulmoId, factorId, finId, reportId, key), key) !=
            plain)
            std::abort();
    }
    return 0;
}
