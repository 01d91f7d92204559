/*
 * Backs Sha512Hash with Windows CNG. The constructor opens a SHA-512 provider, asks for the size
 * of the hash object, allocates that buffer and creates the hash inside it. Update feeds data, and
 * Final writes the digest and then destroys the hash. All handles live in a State whose destructor
 * releases them, and an object whose set-up failed or that was moved from has no State, so its
 * calls throw.
 */
#include "token/sha512_hash.h"

#include "platform/agent_error.h"
#include "token/token_errors.h"

#include <windows.h>

#include <bcrypt.h>

#include <utility>
#include <vector>

namespace tulmo {

namespace {

[[noreturn]] void HashFailed(const char *what)
{
    throw AgentError(kCipherErrorClass, std::string("SHA-512 ") + what + " failed");
}

bool Ok(NTSTATUS status)
{
    // NTSTATUS values of zero and above are success or informational codes; negative ones are
    // errors.
    return status >= 0;
}

} // namespace

// A provider opened per hash: MinGW's headers lack the shared pseudo-handle of newer systems.
struct Sha512Hash::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> object; // the hash object's memory, owned by us
    // The hash is destroyed before its object buffer is zeroed and the provider is closed, since
    // the hash lives in that buffer and came from that provider.
    ~State()
    {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        SecureZeroMemory(object.data(), object.size());
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha512Hash::Sha512Hash() : m_state(std::make_unique<State>())
{
    DWORD objectSize = 0;
    ULONG got = 0;
    bool ok = Ok(BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA512_ALGORITHM, nullptr, 0)) &&
              Ok(BCryptGetProperty(m_state->algorithm, BCRYPT_OBJECT_LENGTH,
                                   reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize, &got, 0));
    if (ok) {
        m_state->object.resize(objectSize);
        ok = Ok(BCryptCreateHash(m_state->algorithm, &m_state->hash, m_state->object.data(), objectSize,
                                 nullptr, 0, 0));
    }
    if (!ok) {
        // Dropping the State releases whatever part of the provider and hash was set up before the
        // failure.
        m_state.reset();
        HashFailed("set-up");
    }
}

Sha512Hash::~Sha512Hash() = default;
Sha512Hash::Sha512Hash(Sha512Hash &&other) noexcept = default;
Sha512Hash &Sha512Hash::operator=(Sha512Hash &&other) noexcept = default;

void Sha512Hash::Update(std::string_view bytes)
{
    if (m_state == nullptr || m_state->hash == nullptr)
        HashFailed("update");
    // BCryptHashData takes at most 4 GiB at a time.
    while (!bytes.empty()) {
        // The input goes in pieces of at most 0x40000000 bytes, so each length fits in a ULONG.
        const ULONG chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(bytes.size());
        if (!Ok(BCryptHashData(m_state->hash, reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                               chunk, 0)))
            HashFailed("update");
        bytes.remove_prefix(chunk);
    }
}

void Sha512Hash::Final(Digest &digest)
{
    if (m_state == nullptr || m_state->hash == nullptr ||
        !Ok(BCryptFinishHash(m_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        HashFailed("final");
    // A finished hash object takes no more data.
    BCryptDestroyHash(m_state->hash);
    // With the handle null, a later Update or Final throws and the State destructor skips it.
    m_state->hash = nullptr;
}

} // namespace tulmo
