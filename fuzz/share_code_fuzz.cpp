// The share code's reader on arbitrary text: it never reads past the input or inflates past its limit,
// says in one line why whenever it refuses, and what it accepts is a recipe the writer takes, which
// writes and reads back as itself.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/share/share_code.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace verdantia::game::share;
    constexpr int grid = 64;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DecodedShare got = decode_share_code(text, grid);
    if (!got.recipe) {
        require(!got.error.empty() && got.error.find('\n') == std::string::npos);
        return 0;
    }
    require(got.error.empty());
    require(check_recipe(*got.recipe, grid).empty());
    const std::optional<std::string> again = encode_share_code(*got.recipe, grid);
    require(again.has_value());
    const DecodedShare back = decode_share_code(*again, grid);
    require(back.recipe && *back.recipe == *got.recipe);
    return 0;
}
