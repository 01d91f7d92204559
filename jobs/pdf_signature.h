// Whether a downloaded body is a PDF at all: a proxy's notice or a login page can come back as
// status 200, and the print tool would print it as the invoice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tulmo {

// How much of a body's start is kept to decide; PDF readers look no further for the header.
inline constexpr size_t kPdfHeadBytes = 1024;

// True when head starts with "%PDF-" after optional white space (the six white-space bytes of
// PDF: NUL, tab, line feed, form feed, carriage return, space).
[[nodiscard]] bool StartsLikePdf(std::string_view head);

// The first bytes of head for a log line: at most 40, each byte outside printable ASCII as
// "\xNN", so a binary or markup body never spills into the log.
[[nodiscard]] std::string PrintableStart(std::string_view head);

} // namespace tulmo
