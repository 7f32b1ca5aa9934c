// Feeds each file named on the command line, or found in a folder named there, once to a fuzz target's
// LLVMFuzzerTestOneInput, in name order. A crash or sanitizer report fails the run; so does finding
// no input at all, since a replay that reads nothing proves nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& where) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    if (std::filesystem::is_directory(where, ec)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(where, ec)) {
            if (entry.is_regular_file(ec)) found.push_back(entry.path());
        }
    } else if (std::filesystem::is_regular_file(where, ec)) {
        found.push_back(where);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        auto found = inputs_of(argv[i]);
        if (found.empty()) std::fprintf(stderr, "replay: no input files in %s\n", argv[i]);
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...: found nothing to replay\n", argv[0]);
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
