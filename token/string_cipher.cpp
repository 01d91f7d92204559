#include "token/string_cipher.h"

#include "token/rc6_cipher.h"
#include "token/single_byte.h"

namespace tulmo {

std::string EncryptText(std::string_view text, std::string_view key) noexcept
{
    try {
        Rc6Cipher cipher;
        cipher.CipherMode = cmCBC;
        cipher.InitStr(ToSingleByte(key), HashKind::Sha512);
        std::string result = cipher.EncryptString(ToSingleByte(text));
        cipher.Reset();
        cipher.Burn();
        return result;
    } catch (...) {
        // The token's caller treats empty text as "no token"; the failed download shows it.
        return {};
    }
}

} // namespace tulmo
