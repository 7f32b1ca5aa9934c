/*
 * Writes bytes to a hidden temporary file in the target's own folder, flushes it to disk and then
 * gives it its final name, so a failed write leaves an existing target as it was. An object is
 * built, written to as often as needed, then committed once, either replacing the target or taking
 * the first free numbered name. The open descriptor doubles as the state: while it is valid the
 * object owns the temporary file and must remove it if it gives up. Temporary files left behind
 * are recognised later by the shape of their name and swept by age.
 */
#include "engine/core/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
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

// Shared by the code that builds temporary names and the code that recognises them; after a
// change, files left under the old mark are no longer swept.
constexpr std::string_view TEMPORARY_MARK = ".verdantia-tmp-";

// Numbers the temporary files of this process, so that two writes to one path never share a name.
std::atomic<uint64_t> next_temporary_number{0};

// For "save.dat", process 4321 and number 7 this gives ".save.dat.verdantia-tmp-4321-7".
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

// Empty input counts as no number, so a name with nothing before or after the tail's dash is not
// taken for a temporary one.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Does not report failure by itself: the descriptor stays negative and the error is kept, so the
// next write or commit returns false.
AtomicFile::AtomicFile(std::filesystem::path path) : path_(std::move(path)) {
    const std::string final_name = path_.filename().string();
    if (final_name.empty() || final_name == "." || final_name == "..") {
        error_ = fmt::format("{} names no file", path_.string());
        return;
    }
    // O_EXCL: never write into a file someone else made, nor through a symbolic link.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary file must be in the target's folder because a rename cannot cross file
        // systems. Each attempt takes a fresh number, which steps past a leftover from an earlier
        // process with the same id.
        temporary_path_ = path_.parent_path() / temporary_name(final_name, next_temporary_number++);
        fd_ = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name is worth another try; a missing folder or a denied permission ends the
        // loop at once.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        errno_ = errno;
        error_ = fmt::format("cannot create {}: {}", temporary_path_.string(), std::strerror(errno_));
        temporary_path_.clear();
    }
}

AtomicFile::~AtomicFile() {
    _discard();
}

// The source's descriptor becomes -1, so only one of the two objects will close and unlink the
// temporary file.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_path_(std::move(other.temporary_path_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(std::move(other.error_)),
      errno_(other.errno_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // Must come before the paths are replaced, since it unlinks by the old temporary path.
        _discard();
        path_ = std::move(other.path_);
        temporary_path_ = std::move(other.temporary_path_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::move(other.error_);
        errno_ = other.errno_;
    }
    return *this;
}

// Successive calls append. The system may take fewer bytes than asked: if 4 of 10 are taken, the
// pointer moves by 4 and the loop goes on with 6. An empty span succeeds on an open file.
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

bool AtomicFile::_flush_and_close() {
    if (fd_ < 0) {
        if (error_.empty()) error_ = fmt::format("{} was already written or given up", path_.string());
        return false;
    }
    // The data has to reach the disk before the rename; otherwise a crash could leave the final
    // name on a file whose contents were never stored.
    if (::fsync(fd_) != 0) {
        _fail("fsync", errno);
        return false;
    }
    // Given up before the close, so a failed close is not tried again on a number that may have
    // been reused. From here _discard does nothing, and every later failure must unlink the
    // temporary file itself.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        errno_ = errno;
        ::unlink(temporary_path_.c_str());
        error_ = fmt::format("close {}: {}", temporary_path_.string(), std::strerror(errno_));
        return false;
    }
    return true;
}

void AtomicFile::_sync_folder() const {
    // The rename itself reaches the disk with the folder. The file is in place whatever this returns (some
    // file systems refuse to sync a folder), so it is not a failure of the write.
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool AtomicFile::commit() {
    if (!_flush_and_close()) return false;
    if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
        // Saved first, because the unlink and the formatting below may change errno.
        errno_ = errno;
        ::unlink(temporary_path_.c_str());
        error_ =
            fmt::format("cannot rename {} to {}: {}", temporary_path_.string(), path_.string(), std::strerror(errno_));
        return false;
    }
    _sync_folder();
    return true;
}

namespace {

// "<stem>_<n><ext>" beside `path`; n = 1 is the name itself.
std::filesystem::path numbered(const std::filesystem::path& path, int n) {
    // "shot.png" with n = 2 becomes "shot_2.png"; only the last extension is split off, so
    // "a.tar.gz" becomes "a.tar_2.gz".
    if (n <= 1) return path;
    std::filesystem::path name = path.stem();
    name += fmt::format("_{}", n);
    name += path.extension();
    return path.parent_path() / name;
}

// A file system that cannot do what was asked, as opposed to a name that is taken or a real failure.
bool unsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == ENOTTY;
}

}  // namespace

// Tries names in order without replacing an existing file. With "shot.png" and "shot_2.png" taken,
// n = 1 and n = 2 end in EEXIST and n = 3 yields "shot_3.png", which path_ then holds.
bool AtomicFile::commit_new(Claim claim) {
    if (!_flush_and_close()) return false;
    const std::filesystem::path base = path_;
    const char* from = temporary_path_.c_str();
    for (int n = 1; n <= MAX_NAME_SUFFIX; ++n) {
        const std::filesystem::path to = numbered(base, n);
        int err = 0;
        if (claim == Claim::Best) {
            if (::renameat2(AT_FDCWD, from, AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
                path_ = to;
                _sync_folder();
                return true;
            }
            err = errno;
            // Falls through to the next method for the same n, so no name is skipped. The weaker
            // claim stays in force for the later names too.
            if (unsupported(err)) claim = Claim::Link;
        }
        if (claim == Claim::Link) {
            // A hard link fails on a taken name; the temporary name goes once the link is made.
            if (::link(from, to.c_str()) == 0) {
                ::unlink(from);
                path_ = to;
                _sync_folder();
                return true;
            }
            err = errno;
            if (unsupported(err)) claim = Claim::ExclusiveCreate;
        }
        if (claim == Claim::ExclusiveCreate) {
            // The name is ours once made with O_EXCL; the rename then fills it.
            const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                // Replaces the empty placeholder just made; until then others can see an empty
                // file under the final name.
                if (::rename(from, to.c_str()) == 0) {
                    path_ = to;
                    _sync_folder();
                    return true;
                }
                err = errno;
                ::unlink(to.c_str());
            } else {
                err = errno;
            }
        }
        // Only a taken name moves on to the next number; any other error would not be cured by a
        // new name.
        if (err == EEXIST) continue;
        errno_ = err;
        ::unlink(from);
        error_ = fmt::format("cannot put {} in place as {}: {}", temporary_path_.string(), to.string(),
                             std::strerror(err));
        return false;
    }
    errno_ = EEXIST;
    ::unlink(from);
    error_ = fmt::format("every name from {} to its _{} is taken", base.string(), MAX_NAME_SUFFIX);
    return false;
}

// The first failure's number and text are kept. The error number is passed in by value because
// formatting and cleanup may change errno.
void AtomicFile::_fail(std::string_view step, int err) {
    if (errno_ == 0) errno_ = err;
    if (error_.empty()) error_ = fmt::format("{} {}: {}", step, temporary_path_.string(), std::strerror(err));
    _discard();
}

// A negative descriptor means nothing is owned: never opened, moved from, closed for a commit or
// already discarded. Repeated calls therefore do no harm.
void AtomicFile::_discard() {
    if (fd_ < 0) return;
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_path_.c_str());
}

namespace {

// Makes `path`'s parent folders; false with the reason set when that fails.
bool make_parent(const std::filesystem::path& path, std::string* error, int* error_number) {
    if (!path.has_parent_path()) return true;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec) return true;
    if (error) *error = fmt::format("cannot create the folder {}: {}", path.parent_path().string(), ec.message());
    if (error_number) *error_number = ec.value();
    return false;
}

}  // namespace

// Replaces an existing file. Both out pointers may be null and are written only on failure. If the
// temporary file could not be made, write returns false at once and the constructor's error is the
// one passed on.
bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error,
                           int* error_number) {
    if (!make_parent(path, error, error_number)) return false;
    AtomicFile file(path);
    if (file.write(bytes) && file.commit()) return true;
    if (error) *error = file.error();
    if (error_number) *error_number = file.error_number();
    return false;
}

// The returned path may carry a number and so differ from the one asked for; an empty path means
// failure.
std::filesystem::path write_new_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                                std::string* error, int* error_number) {
    if (!make_parent(path, error, error_number)) return {};
    AtomicFile file(path);
    if (file.write(bytes) && file.commit_new()) return file.path();
    if (error) *error = file.error();
    if (error_number) *error_number = file.error_number();
    return {};
}

bool is_temporary_file_name(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    // Searched from the end, since the final name may itself contain the mark. In
    // ".a.verdantia-tmp-12-3" the mark is at 2, the least allowed, as the dot and one character of
    // the name precede it; the tail "12-3" splits into two numbers.
    const size_t mark = name.rfind(TEMPORARY_MARK);
    if (mark == std::string_view::npos || mark < 2) return false;
    const std::string_view tail = name.substr(mark + TEMPORARY_MARK.size());
    const size_t dash = tail.find('-');
    return dash != std::string_view::npos && all_digits(tail.substr(0, dash)) && all_digits(tail.substr(dash + 1));
}

int remove_stale_temporary_files_beside(const std::filesystem::path& file) {
    return remove_stale_temporary_files(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
}

// The minimum age spares files that another process may still be writing. A folder that cannot be
// opened counts as nothing removed.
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
        // With a minimum of 3600, a file changed 600 seconds ago stays. A modification time in the
        // future gives a negative age, which stays below any minimum of zero or more.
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
