/*
 * Backs Sha512Hash with libcrypto's EVP interface and keeps the digest context in a State that
 * frees it on destruction. The defaulted moves transfer the State, so a moved-from object has a
 * null m_state, and then Update and Final throw.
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

struct Sha512Hash::State {
    EVP_MD_CTX *ctx = nullptr;
    // libcrypto clears the digest state with zero bytes when the context is freed.
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha512Hash::Sha512Hash() : m_state(std::make_unique<State>())
{
    m_state->ctx = EVP_MD_CTX_new();
    if (m_state->ctx == nullptr || EVP_DigestInit_ex(m_state->ctx, EVP_sha512(), nullptr) != 1) {
        // Dropping the State frees a context that was created but failed to initialise, before the
        // error leaves the constructor.
        m_state.reset();
        HashFailed("set-up");
    }
}

Sha512Hash::~Sha512Hash() = default;
Sha512Hash::Sha512Hash(Sha512Hash &&other) noexcept = default;
Sha512Hash &Sha512Hash::operator=(Sha512Hash &&other) noexcept = default;

void Sha512Hash::Update(std::string_view bytes)
{
    if (m_state == nullptr || EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size()) != 1)
        HashFailed("update");
}

void Sha512Hash::Final(Digest &digest)
{
    unsigned int written = 0;
    // Success also requires exactly 64 bytes written.
    if (m_state == nullptr || EVP_DigestFinal_ex(m_state->ctx, digest.data(), &written) != 1 ||
        written != digest.size())
        HashFailed("final");
}

} // namespace tulmo
