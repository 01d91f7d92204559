// A PDF that shows a few lines of text on each of its pages, standing in for an invoice.
#pragma once

#include <string>
#include <vector>

namespace tulmo::fake {

// Lines are printed as given; keep them to printable ASCII.
std::string InvoicePdf(const std::vector<std::string> &lines, int pages = 1);

} // namespace tulmo::fake
