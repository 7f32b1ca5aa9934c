// The PNG reader on arbitrary bytes: it either refuses them or returns an image whose pixel buffer
// matches its size.

#include <cstdint>
#include <cstdlib>

#include "engine/image/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = verdantia::engine::decode_png(data, size);
    if (image && (image->empty() || image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)) {
        std::abort();
    }
    return 0;
}
