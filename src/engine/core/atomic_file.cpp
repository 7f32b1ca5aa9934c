#include "engine/core/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/core/log.hpp"

namespace verdantia::engine {
namespace {

constexpr std::string_view TEMPORARY_MARK = ".verdantia-tmp-";

// Numbers the temporary files of this process, so that two writes to one path never share a name.
std::atomic<uint64_t> next_temporary_number{0};

std::string temporary_name(const std::string& final_name, uint64_t number) {
    const std::string tail = fmt::format("{}{}-{}", TEMPORARY_MARK, static_cast<long>(getpid()), number);
    // Keep the whole within the file-system limit on a name; the final name gives way, never the tail.
    const size_t room = NAME_MAX - 1 - tail.size();
    std::string name;
    name.reserve(NAME_MAX);
    name += '.';
    name.append(final_name, 0, std::min(room, final_name.size()));
    name += tail;
    return name;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path path) : path_(std::move(path)) {
    const std::string final_name = path_.filename().string();
    if (final_name.empty() || final_name == "." || final_name == "..") {
        error_ = fmt::format("{} names no file", path_.string());
        return;
    }
    // O_EXCL: never write into a file someone else made, nor through a symbolic link.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_path_ = path_.parent_path() / temporary_name(final_name, next_temporary_number++);
        fd_ = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = fmt::format("cannot create {}: {}", temporary_path_.string(), std::strerror(errno));
        temporary_path_.clear();
    }
}

AtomicFile::~AtomicFile() {
    _discard();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_path_(std::move(other.temporary_path_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(std::move(other.error_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        _discard();
        path_ = std::move(other.path_);
        temporary_path_ = std::move(other.temporary_path_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool AtomicFile::write(std::span<const uint8_t> bytes) {
    if (fd_ < 0) return false;
    const uint8_t* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            _fail("write", errno);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0) {
        if (error_.empty()) error_ = fmt::format("{} was already written or given up", path_.string());
        return false;
    }
    if (::fsync(fd_) != 0) {
        _fail("fsync", errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary_path_.c_str());
        error_ = fmt::format("close {}: {}", temporary_path_.string(), std::strerror(err));
        return false;
    }
    if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary_path_.c_str());
        error_ =
            fmt::format("cannot rename {} to {}: {}", temporary_path_.string(), path_.string(), std::strerror(err));
        return false;
    }
    // The rename itself reaches the disk with the folder. The file is in place whatever this returns (some
    // file systems refuse to sync a folder), so it is not a failure of the write.
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::_fail(std::string_view step, int err) {
    if (error_.empty()) error_ = fmt::format("{} {}: {}", step, temporary_path_.string(), std::strerror(err));
    _discard();
}

void AtomicFile::_discard() {
    if (fd_ < 0) return;
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_path_.c_str());
}

bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error) {
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            if (error)
                *error = fmt::format("cannot create the folder {}: {}", path.parent_path().string(), ec.message());
            return false;
        }
    }
    AtomicFile file(path);
    if (file.write(bytes) && file.commit()) return true;
    if (error) *error = file.error();
    return false;
}

bool is_temporary_file_name(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t mark = name.rfind(TEMPORARY_MARK);
    if (mark == std::string_view::npos || mark < 2) return false;
    const std::string_view tail = name.substr(mark + TEMPORARY_MARK.size());
    const size_t dash = tail.find('-');
    return dash != std::string_view::npos && all_digits(tail.substr(0, dash)) && all_digits(tail.substr(dash + 1));
}

int remove_stale_temporary_files_beside(const std::filesystem::path& file) {
    return remove_stale_temporary_files(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
}

int remove_stale_temporary_files(const std::filesystem::path& folder, std::chrono::seconds min_age) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    // Stepped with an error code: the range form throws when a step fails.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (!is_temporary_file_name(p.filename().string())) continue;
        // lstat: a link or a folder of that name is not one of ours.
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtim.tv_sec < min_age.count()) continue;
        if (::unlink(p.c_str()) != 0) {
            log_warning("[Files] cannot remove the stale temporary file {}: {}", p.string(), std::strerror(errno));
            continue;
        }
        ++removed;
    }
    if (removed > 0) log_info("[Files] removed {} stale temporary file(s) from {}", removed, folder.string());
    return removed;
}

}  // namespace verdantia::engine
