/*
 * Gives the plain-http build a TLS context whose constructor always throws, so no context object
 * ever exists to accept on.
 */
#include "tls_session.h"

#include <stdexcept>

namespace tulmo::fake {

struct TlsServerContext::Impl {};

TlsServerContext::TlsServerContext(const std::string &, const std::string &)
{
    throw std::runtime_error("this build of the stand-in serves plain http only");
}

TlsServerContext::~TlsServerContext() = default;

std::unique_ptr<TlsSession> TlsServerContext::accept(socket_t) const
{
    return nullptr;
}

} // namespace tulmo::fake
