#pragma once
// Files written so that a reader, a crash or a kill sees the old file or the whole new one, never a part.
// The bytes go to a temporary file beside the final one, named
//     .<final-name>.verdantia-tmp-<pid>-<n>
// (the final name shortened if the whole would pass the file-system limit), which is flushed to disk and
// renamed over the final name; the folder is then flushed too. A writer killed on the way leaves its
// temporary file behind: at start the program calls `remove_stale_temporary_files` on each folder it
// writes to.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace verdantia::engine {

/// One atomic write in progress. The temporary file is made by the constructor; `commit` puts it in place.
/// Destroyed without a successful commit, it removes the temporary file and leaves the final one as it was.
/// Move-only; not for use from two threads at once.
class AtomicFile {
public:
    /// Creates the temporary file beside `path`, whose folder must exist. Check `is_open`.
    explicit AtomicFile(std::filesystem::path path);
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// True while the temporary file is open for writing: made, no write failed, not yet committed.
    [[nodiscard]] bool is_open() const { return fd_ >= 0; }
    /// Appends `bytes`. False once any step failed; the file is then discarded.
    [[nodiscard]] bool write(std::span<const uint8_t> bytes);
    /// Flushes the data to disk and renames the temporary file over the final path. False (the final file
    /// untouched, the temporary one removed) on any failure, including an earlier failed write.
    [[nodiscard]] bool commit();

    /// How `commit_new` takes a name without replacing a file. `Best` tries the no-replace rename, then a
    /// hard link, then an exclusive create, each where the file system refuses the one before; the others
    /// start at that step (for tests of file systems that have neither).
    enum class Claim { Best, Link, ExclusiveCreate };
    /// Like `commit`, but it never replaces a file: the data takes the final path's name or, while that is
    /// taken, the first free of "<stem>_2<ext>", "<stem>_3<ext>", ... up to `MAX_NAME_SUFFIX`, even against
    /// another process making the same name at the same moment. On success `path()` is the name taken.
    /// With `ExclusiveCreate`, a crash between claiming the name and the rename leaves an empty file there.
    [[nodiscard]] bool commit_new(Claim claim = Claim::Best);
    static constexpr int MAX_NAME_SUFFIX = 9999;

    /// The reason of the first failure, with the system's message ("" while all went well).
    [[nodiscard]] const std::string& error() const { return error_; }
    /// The system's error number of the first failure (0 while all went well, or for a failure of no call).
    [[nodiscard]] int error_number() const { return errno_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] const std::filesystem::path& temporary_path() const { return temporary_path_; }

private:
    void _fail(std::string_view step, int err);
    void _discard();
    /// Flushes and closes the temporary file; false (it removed) on failure.
    bool _flush_and_close();
    void _sync_folder() const;

    std::filesystem::path path_;
    std::filesystem::path temporary_path_;
    int fd_ = -1;
    std::string error_;
    int errno_ = 0;
};

/// Writes `bytes` to `path` atomically, creating missing parent folders. Returns false and, if `error` is
/// given, sets it to the reason; the final file is then absent or as it was, and no temporary file remains.
[[nodiscard]] bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                                         std::string* error = nullptr, int* error_number = nullptr);

/// Writes `bytes` atomically under `path`'s name or, where a file has that name, the first free suffixed
/// name (`AtomicFile::commit_new`), creating missing parent folders; never replaces a file. Returns the
/// path written, or empty with `error` and `error_number` (the failed call's errno), when given, set.
[[nodiscard]] std::filesystem::path write_new_file_atomically(const std::filesystem::path& path,
                                                              std::span<const uint8_t> bytes,
                                                              std::string* error = nullptr,
                                                              int* error_number = nullptr);

/// True for a name this program gives its temporary files: ".<name>.verdantia-tmp-<digits>-<digits>".
[[nodiscard]] bool is_temporary_file_name(std::string_view name);

/// The time after which a temporary file is taken as left by a writer that died.
inline constexpr std::chrono::seconds STALE_TEMPORARY_FILE_AGE{60};

/// Removes from `folder` (not its subfolders) the regular files whose name `is_temporary_file_name` and
/// whose last change is at least `min_age` old. A missing folder is no error. Returns the number removed.
int remove_stale_temporary_files(const std::filesystem::path& folder,
                                 std::chrono::seconds min_age = STALE_TEMPORARY_FILE_AGE);
/// The same in the folder that `file` is written into (the working folder for a bare name).
int remove_stale_temporary_files_beside(const std::filesystem::path& file);

}  // namespace verdantia::engine
