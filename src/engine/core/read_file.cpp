/*
 * Reads the start of a regular file with plain POSIX calls. The path is opened first and its type
 * checked on the open descriptor, so the file checked is the file read. A missing file gets its
 * own status, and other failures pass through one helper that fills the optional reason.
 */
#include "engine/core/read_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace verdantia::engine {
namespace {

ReadStatus fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return ReadStatus::Failed;
}

}  // namespace

ReadStatus read_file_prefix(const std::filesystem::path& path, size_t max_bytes, std::vector<uint8_t>& bytes,
                            std::string* error) {
    bytes.clear();
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved at once, because later calls may change errno.
        const int err = errno;
        if (err == ENOENT) return ReadStatus::Missing;
        return fail(error, fmt::format("cannot open {}: {}", path.string(), std::strerror(err)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, fmt::format("{} is not a regular file", path.string()));
    }
    bytes.resize(max_bytes);
    size_t got = 0;
    // One read may return less than asked: with a limit of 10, reads of 6 and 4 take `got` to 6,
    // then 10.
    while (got < max_bytes) {
        const ssize_t r = ::read(fd, bytes.data() + got, max_bytes - got);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return fail(error, fmt::format("cannot read {}: {}", path.string(), std::strerror(err)));
        }
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    bytes.resize(got);
    return ReadStatus::Read;
}

}  // namespace verdantia::engine
