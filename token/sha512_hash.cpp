/*
 * Computes SHA-512 through libcrypto's EVP interface, holding one digest context that the
 * constructor creates and initialises, Update feeds and Final closes. Moves hand the context over
 * and leave the source null, so Update and Final on a moved-from object throw.
 */
#include "token/sha512_hash.h"

#include "platform/agent_error.h"
#include "token/token_errors.h"

#include <openssl/evp.h>

#include <utility>

namespace tulmo {

namespace {

[[noreturn]] void HashFailed(const char *what)
{
    throw AgentError(kCipherErrorClass, std::string("SHA-512 ") + what + " failed");
}

} // namespace

Sha512Hash::Sha512Hash() : m_ctx(EVP_MD_CTX_new())
{
    if (m_ctx == nullptr)
        HashFailed("allocation");
    if (EVP_DigestInit_ex(m_ctx, EVP_sha512(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        EVP_MD_CTX_free(m_ctx);
        HashFailed("set-up");
    }
}

// libcrypto clears the digest state with zero bytes when the context is freed.
Sha512Hash::~Sha512Hash()
{
    EVP_MD_CTX_free(m_ctx);
}

Sha512Hash::Sha512Hash(Sha512Hash &&other) noexcept : m_ctx(std::exchange(other.m_ctx, nullptr)) {}

Sha512Hash &Sha512Hash::operator=(Sha512Hash &&other) noexcept
{
    if (this != &other) {
        // The target's own context is freed before it takes the other one.
        EVP_MD_CTX_free(m_ctx);
        m_ctx = std::exchange(other.m_ctx, nullptr);
    }
    return *this;
}

void Sha512Hash::Update(std::string_view bytes)
{
    if (m_ctx == nullptr || EVP_DigestUpdate(m_ctx, bytes.data(), bytes.size()) != 1)
        HashFailed("update");
}

void Sha512Hash::Final(Digest &digest)
{
    unsigned int written = 0;
    // A successful call must also report exactly 64 bytes written.
    if (m_ctx == nullptr || EVP_DigestFinal_ex(m_ctx, digest.data(), &written) != 1 ||
        written != digest.size())
        HashFailed("final");
}

} // namespace tulmo
