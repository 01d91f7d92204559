/*
 * Turns a hexadecimal test literal into its bytes, two digits per byte, and rejects a literal of
 * odd length.
 */
#include "tests/token/token_test_support.h"

#include <stdexcept>

namespace tulmo::test {

std::string Unhex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex literal");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

} // namespace tulmo::test
