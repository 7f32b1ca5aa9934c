#include "game/garden/garden_store.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "engine/core/atomic_file.hpp"
#include "engine/core/read_file.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

// The largest file a garden can be: its header and a 64 MiB body that did not compress at all.
constexpr size_t MAX_FILE_BYTES = GARDEN_HEADER_BYTES + MAX_GARDEN_BODY_BYTES + (MAX_GARDEN_BODY_BYTES >> 7) + 1024;

std::string utc_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

// The writer's process id in a temporary name ".garden.dat.verdantia-tmp-<pid>-<n>", or 0.
pid_t writer_of(const std::string& name) {
    const std::string head = std::string(".") + GardenStore::FILE_NAME + ".verdantia-tmp-";
    if (name.rfind(head, 0) != 0 || !engine::is_temporary_file_name(name)) return 0;
    long pid = 0;
    for (size_t i = head.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > 1'000'000'000) return 0;
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

bool GardenStore::exists() const {
    std::error_code ec;
    return !folder_.empty() && fs::exists(path(), ec);
}

GardenStore::Read GardenStore::read(GardenSnapshot& out, std::string& why) const {
    if (folder_.empty()) {
        why = "no data folder is set";
        return Read::Refused;
    }
    std::vector<uint8_t> bytes;
    switch (engine::read_file_prefix(path(), MAX_FILE_BYTES + 1, bytes, &why)) {
        case engine::ReadStatus::Missing:
            return Read::Missing;
        case engine::ReadStatus::Failed:
            return Read::Refused;
        case engine::ReadStatus::Read:
            break;
    }
    if (bytes.size() > MAX_FILE_BYTES) {
        why = "the file is larger than any garden";
        return Read::Refused;
    }
    return decode_garden(bytes, out, why) ? Read::Loaded : Read::Refused;
}

bool GardenStore::write(std::span<const uint8_t> bytes, std::string& why) const {
    if (folder_.empty()) {
        why = "no data folder is set";
        return false;
    }
    return engine::write_file_atomically(path(), bytes, &why);
}

fs::path GardenStore::set_aside_broken(std::string& why) const {
    const std::string base = path().string() + BROKEN_MARK + utc_stamp();
    for (int n = 1; n < 1000; ++n) {
        const fs::path aside = n == 1 ? fs::path(base) : fs::path(fmt::format("{}-{}", base, n));
        // A hard link never replaces an existing name, so no earlier broken garden is overwritten.
        if (::link(path().c_str(), aside.c_str()) == 0) {
            ::unlink(path().c_str());
            return aside;
        }
        if (errno == EEXIST) continue;
        // File systems without hard links: rename, having looked first.
        std::error_code ec;
        if (fs::exists(aside, ec)) continue;
        fs::rename(path(), aside, ec);
        if (!ec) return aside;
        why = fmt::format("it could not be moved aside: {}", ec.message());
        return {};
    }
    why = "it could not be moved aside: too many broken gardens";
    return {};
}

bool GardenStore::keep_as_previous() const {
    if (!exists()) return false;
    // A second name for the garden, renamed over the older previous one: the garden itself never leaves
    // its place, so a kill at any moment still finds it.
    const fs::path link_name = folder_ / (std::string(".") + FILE_NAME + PREVIOUS_SUFFIX + ".link");
    std::error_code ec;
    fs::remove(link_name, ec);
    if (::link(path().c_str(), link_name.c_str()) != 0) {
        fs::copy_file(path(), link_name, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    fs::rename(link_name, previous_path(), ec);
    return !ec;
}

int GardenStore::remove_dead_writers_files() const {
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t writer = writer_of(it->path().filename().string());
        if (writer <= 0 || writer == getpid()) continue;
        // A writer that no longer runs will never commit its file.
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        if (it->is_regular_file(rm) && fs::remove(it->path(), rm)) ++removed;
    }
    return removed;
}

}  // namespace verdantia::game
