// Builds a minimal but valid PDF (correct cross-reference offsets), small enough to read by eye.
#include "invoice_pdf.h"

#include <cstdio>

namespace tulmo::fake {

namespace {

std::string EscapePdfText(const std::string &line)
{
    std::string out;
    for (const char c : line) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

} // namespace

std::string InvoicePdf(const std::vector<std::string> &lines)
{
    std::string content = "BT /F1 14 Tf 56 780 Td 18 TL\n";
    for (const std::string &line : lines) {
        content += "(" + EscapePdfText(line) + ") Tj T*\n";
    }
    content += "ET\n";

    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };

    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    int number = 1;
    for (const std::string &body : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace tulmo::fake
