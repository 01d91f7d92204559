// The PDF download: one libcurl GET written into an exclusively created file.
#pragma once

#include "jobs/pdf_signature.h"
#include "platform/temp_file.h"

#include <cstdint>
#include <string>

namespace tulmo {

struct PdfDownloadReply {
    long status = 0;         // 0 when no reply was had
    std::string statusText;  // reason phrase of the final reply's status line
    std::string contentType; // its Content-Type value as received, empty when missing
    std::string head;        // the final reply body's first bytes, up to kPdfHeadBytes
};

// The largest invoice written to disk; an invoice PDF is some hundred kilobytes.
inline constexpr int64_t kMaxInvoiceBytes = 50 * 1024 * 1024;

// GETs url (http or https, up to 5 redirects, 60 s to connect and in all) with no headers of
// ours, writing the body into file as it arrives. Throws AgentError("ENetHTTPClientException",
// curl's message) when no reply could be had, AgentError("ENetHTTPClientException", "Reply
// larger than <maxBytes> bytes") when the body is longer than maxBytes (the part written stays
// in the file), and AgentError("EWriteError", ...) when the body could not be written.
[[nodiscard]] PdfDownloadReply DownloadToFile(const std::string &url, platform::ExclusiveFile &file,
                                              int64_t maxBytes = kMaxInvoiceBytes);

} // namespace tulmo
