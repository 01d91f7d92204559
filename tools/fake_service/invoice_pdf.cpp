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

// Entry i of objects is PDF object i+1. Entry 1, the page tree, stays empty until every page's
// number is known, and a page count below 1 is raised to 1.
std::string InvoicePdf(const std::vector<std::string> &lines, int pages)
{
    pages = pages < 1 ? 1 : pages;
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its contents for each page.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int page = 1; page <= pages; ++page) {
        std::string content = "BT /F1 14 Tf 56 780 Td 18 TL\n";
        for (const std::string &line : lines) {
            content += "(" + EscapePdfText(line) + ") Tj T*\n";
        }
        if (pages > 1) {
            content += "(page " + std::to_string(page) + " of " + std::to_string(pages) + ") Tj T*\n";
        }
        content += "ET\n";
        // Numbering starts at 1, so the first page is object 4 and its contents object 5; a second
        // page gets 6 and 7.
        const size_t pageObject = objects.size() + 1;
        kids += (kids.empty() ? "" : " ") + std::to_string(pageObject) + " 0 R";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(pageObject + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        // /Length is the byte count of content alone, between the "stream" line and "endstream".
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "endstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";

    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    int number = 1;
    for (const std::string &body : objects) {
        // Each offset is the byte position of its "N 0 obj" line, which the cross-reference table
        // must give exactly.
        offsets.push_back(pdf.size());
        pdf += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The count includes the free object 0. Each entry, the free one too, is exactly 20 bytes, as
    // the format requires: ten digits, a space, five digits, a space, a letter, a space and a
    // newline.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // startxref holds the byte offset of the "xref" keyword taken before the table was written.
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace tulmo::fake
