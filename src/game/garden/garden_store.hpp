#pragma once
// The garden file on disk: "garden.dat" in the per-user data folder, written atomically (`AtomicFile`),
// read back with every check of `decode_garden`, moved aside when it cannot be read, and kept as
// "garden.dat.previous" when a new rock takes the garden's place. Any thread; one writer at a time.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "game/garden/garden_file.hpp"

namespace verdantia::game {

class GardenStore {
public:
    static constexpr const char* FILE_NAME = "garden.dat";
    static constexpr const char* PREVIOUS_SUFFIX = ".previous";
    static constexpr const char* BROKEN_MARK = ".broken-";

    /// The garden lives in `folder` (made when missing by the first write). An empty folder fails every
    /// operation.
    explicit GardenStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    [[nodiscard]] std::filesystem::path path() const { return folder_ / FILE_NAME; }
    [[nodiscard]] std::filesystem::path previous_path() const { return folder_ / (std::string(FILE_NAME) + PREVIOUS_SUFFIX); }
    [[nodiscard]] bool exists() const;

    enum class Read { Loaded, Missing, Refused };
    /// Reads and decodes the garden into `out`. `Refused` (with `why`) when it is there but cannot be
    /// used: unreadable, or any fault `decode_garden` names.
    [[nodiscard]] Read read(GardenSnapshot& out, std::string& why) const;
    /// Writes `bytes` as the garden atomically: the old file stays whole until the new one is complete.
    /// False with `why` set on any failure.
    [[nodiscard]] bool write(std::span<const uint8_t> bytes, std::string& why) const;
    /// Moves the garden aside as "garden.dat.broken-<UTC time>" (never over an existing file: a number is
    /// added) and returns its new path; empty, with `why`, when it could not be moved.
    [[nodiscard]] std::filesystem::path set_aside_broken(std::string& why) const;
    /// Keeps the garden as it is now as "garden.dat.previous" too, replacing an older one; the garden
    /// stays in its place until a write replaces it. False when there is no garden or it fails.
    bool keep_as_previous() const;
    /// Removes the temporary files of garden writes whose writer is no longer running (killed while it
    /// wrote). Returns how many it removed.
    int remove_dead_writers_files() const;

private:
    std::filesystem::path folder_;
};

}  // namespace verdantia::game
