/*
 * Builds the invoice token by joining five numbers with "_", encrypting them with EncryptText and
 * hex-encoding the result. It reads a token back by undoing the hex and then decrypting with a
 * fresh Rc6Cipher, whose CV starts at the IV just as the encryption's did.
 */
#include "token/invoice_token.h"

#include "token/rc6_cipher.h"
#include "token/single_byte.h"
#include "token/string_cipher.h"
#include "token/text_to_hex.h"

namespace tulmo {

std::string BuildInvoiceToken(int32_t tulmoId, int64_t factorId, int64_t finId, int64_t reportId,
                              const std::string &cipherKey)
{
    // The web application splits on "_" and reads plain decimal; the layout is its contract.
    const std::string plaintext = std::to_string(tulmoId) + "_1_" + std::to_string(factorId) + "_" +
                                  std::to_string(finId) + "_" + std::to_string(reportId);
    // For ids 7, 12, 3 and 9 the plaintext is "7_1_12_3_9"; an empty cipher result gives an empty
    // token.
    return TextToHex(EncryptText(plaintext, cipherKey), 0);
}

std::string ReadInvoiceToken(const std::string &token, const std::string &cipherKey)
{
    const std::string base64 = HexToText(token);
    Rc6Cipher cipher;
    cipher.InitStr(ToSingleByte(cipherKey), HashKind::Sha512);
    return cipher.DecryptString(base64);
}

} // namespace tulmo
