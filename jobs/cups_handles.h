// Owning handles of libcups objects, so that every way out of a CUPS call frees them.
#pragma once

#include <cups/cups.h>

#include <memory>

namespace tulmo {

struct HttpCloser {
    void operator()(http_t *http) const noexcept { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
    void operator()(ipp_t *ipp) const noexcept { ippDelete(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

struct DestDeleter {
    void operator()(cups_dest_t *dest) const noexcept { cupsFreeDests(1, dest); }
};
using Destination = std::unique_ptr<cups_dest_t, DestDeleter>;

} // namespace tulmo
