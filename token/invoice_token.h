// The token that names an invoice to the invoice web application: five numbers joined by "_",
// encrypted with the string cipher under a key string, Base64, then hexadecimal.
#pragma once

#include <cstdint>
#include <string>

namespace tulmo {

// Upper-case hexadecimal token, or empty text when the cipher failed.
std::string BuildInvoiceToken(int32_t tulmoId, int64_t factorId, int64_t finId, int64_t reportId,
                              const std::string &cipherKey);

// Reads a token back to its plaintext (hex to Base64 text, then DecryptString).
// Throws AgentError when the token is not valid hexadecimal or Base64.
std::string ReadInvoiceToken(const std::string &token, const std::string &cipherKey);

} // namespace tulmo
