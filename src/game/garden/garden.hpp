#pragma once
// The garden lives on: the living diorama kept in "garden.dat" (garden_file.hpp) and brought back at
// the next start, grown for the time it was away. The garden
//   - resumes the file at a start instead of carving, unless a new rock was asked for (`enter_sanctuary`,
//     the one call the home menu's "Enter Sanctuary" makes; today the direct start makes it);
//   - writes it every two minutes of play, at quit and before a new landscape replaces it: a snapshot
//     taken under the simulation lock on the main thread (a copy of the graph's arrays; the grid is
//     shared, never changed once installed), encoded, compressed and written atomically on a worker;
//   - refuses a file it cannot use in one line, moves it aside as "garden.dat.broken-<UTC time>" and
//     lets a new rock be carved;
//   - grows the time away (capped at 12 hours) on the simulation thread before the player's first edit,
//     in coarse ticks (`catch_up_plan`).
// Main thread only, except the writes, which run on the worker pool one at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/async/scheduler.hpp"
#include "engine/async/task.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/signal.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "game/diorama/landscape_build.hpp"
#include "game/garden/garden_file.hpp"
#include "game/garden/garden_store.hpp"

namespace verdantia::game {

struct GardenSettings {
    /// A start resumes the garden file when there is one (windowed runs, and headless ones with
    /// `--garden`); false carves a new rock and leaves the file alone unless `autosave` replaces it.
    bool resume = false;
    /// Writes the garden every `autosave_seconds` of play, at quit and before a new landscape.
    bool autosave = false;
    double autosave_seconds = 120.0;
    /// A new rock was asked for at the start (`--seed`, `--new-garden`): the garden there is kept as
    /// "garden.dat.previous" before the first write replaces it.
    bool keep_previous = false;
};

/// How long the garden was away: `now` − `saved_at` seconds, 0 when the clock went backwards, at most
/// MAX_AWAY_SECONDS.
[[nodiscard]] int64_t seconds_away(int64_t saved_at, int64_t now);

/// How a catch-up of `ticks` ticks runs: coarse ticks of `step` ticks each, so that at most
/// MAX_CATCH_UP_TICKS ticks run however long the garden was away.
struct CatchUpPlan {
    int64_t ticks = 0;
    int64_t step = 1;
};
[[nodiscard]] CatchUpPlan catch_up_plan(double seconds);

/// The living part of a garden as `shared` holds it now, taken under its lock: the grid (shared, never
/// changed once installed), the positions and a copy of every state array of the current graph, its
/// springs, the lake memory and the open air's humidity. None without a rock.
[[nodiscard]] std::optional<GardenSnapshot> snapshot_shared_state(SimulationShared& shared);

/// The rock of a read garden, built as the pipeline builds one: its grid meshed, the graph built, and the
/// saved arrays laid on it by position (every array from the nearest saved node within the re-mesh's
/// reach), then the springs on their nearest nodes. False, with `why`, when the grid is not the game's
/// size or holds no surface. Any thread.
[[nodiscard]] bool build_resumed_rock(const GardenSnapshot& garden, bool mobile, LandscapeBuild& out, std::string& why);

/// "3 h 12 min", "12 min" or "less than a minute".
[[nodiscard]] std::string growth_duration_text(int64_t seconds);

class Garden {
public:
    static constexpr int64_t MAX_AWAY_SECONDS = 12 * 3600;
    /// The most ticks a catch-up runs: 12 hours of growth (240,000 ticks of 0.18 s) run as 15,000 coarse
    /// ticks of 16, an hour as 10,000 of 2; half an hour and less tick by tick. A step of 16 keeps each
    /// species' moss within 15 % of the fine run's (garden tests); 24 would drift by a third.
    static constexpr int64_t MAX_CATCH_UP_TICKS = 15000;
    static constexpr double MIN_AUTOSAVE_SECONDS = 10.0;
    static constexpr double MAX_AUTOSAVE_SECONDS = 3600.0;

    /// `diorama`, `scheduler` and `pool` outlive the garden; the file lives in `folder`.
    Garden(DioramaController& diorama, engine::Scheduler& scheduler, engine::WorkerPool& pool,
           std::filesystem::path folder, GardenSettings settings);
    /// Waits for a write still running.
    ~Garden();
    Garden(const Garden&) = delete;
    Garden& operator=(const Garden&) = delete;

    /// The first rock: the garden in the file, grown for the time it was away, when the settings resume
    /// one and it reads; otherwise a new rock is carved (a file that cannot be read is moved aside first).
    void enter_sanctuary();

    /// What `resume` did.
    struct ResumeOutcome {
        enum class Kind { Resumed, Missing, Refused, Busy } kind = Kind::Missing;
        std::string why;          // Refused, Busy: one line
        int64_t seconds_away = 0;  // Resumed: by the wall clock, capped
    };
    /// Reads the file on a worker, rebuilds the rock from its grid and lays the saved state on it, then
    /// installs it. With `grow_for_time_away` the time since the save is grown at once. A file that
    /// cannot be used is moved aside. Refused (`Busy`) while a landscape is generated or an epoch runs.
    /// `on_the_spot` reads and builds on the calling thread instead, so that the task is done when it
    /// returns (a scenario's `garden_load`: no tick runs between the command and the next).
    engine::Task resume(bool grow_for_time_away, bool on_the_spot = false);
    [[nodiscard]] bool is_resuming() const { return resuming_; }
    [[nodiscard]] const ResumeOutcome& last_resume() const { return last_resume_; }

    /// The garden as it stands now: null without a rock. Takes the simulation lock for a copy of the
    /// graph's state arrays; the rest is read on the main thread.
    [[nodiscard]] std::optional<GardenSnapshot> take_snapshot() const;

    /// Writes the garden now and waits for it (a write already running is waited for first). The file's
    /// size, or −1 with `why` set.
    int64_t save_now(std::string& why);
    /// At quit: writes the garden when this run keeps one (autosave on); logs one line if it fails.
    void save_at_quit();
    /// Before a new landscape replaces the garden: writes it (on the worker) and keeps it as
    /// "garden.dat.previous" once the new rock's first write comes.
    void before_new_landscape();

    /// Grows `seconds` of time away now (0 to MAX_AWAY_SECONDS), as if the garden had been closed that
    /// long. Returns the ticks of growth that will run.
    int64_t away(double seconds);
    /// True while the time away is still growing.
    [[nodiscard]] bool is_catching_up() const;

    /// Frame update: the autosave clock (play time) and a finished write.
    void frame_update(double delta);

    /// Seconds since 1970 UTC; tests replace it.
    std::function<int64_t()> wall_clock = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };

    /// Announced when a resumed garden starts to grow for its time away, with the calm line the log
    /// shows ("While you were away: 3 h 12 min of growth"), for the interface to show.
    engine::Signal<std::string> growth_while_away_started;

    [[nodiscard]] const GardenStore& store() const { return store_; }
    [[nodiscard]] const GardenSettings& settings() const { return settings_; }
    /// Writes completed and failed since the start (tests, logs).
    [[nodiscard]] int writes_done() const { return writes_done_; }

private:
    engine::Task _enter();
    /// Starts a write of `snapshot` on the worker pool unless one runs.
    bool _start_write(GardenSnapshot snapshot);
    /// Joins a finished write (or waits for a running one with `wait`) and logs a failure.
    void _finish_write(bool wait);

    DioramaController& diorama_;
    engine::Scheduler& scheduler_;
    engine::WorkerPool& pool_;
    GardenStore store_;
    GardenSettings settings_;
    engine::Task entering_;
    bool resuming_ = false;
    ResumeOutcome last_resume_;
    double since_save_ = 0.0;
    bool keep_previous_pending_ = false;
    /// The write running on the pool, and what it reports when joined.
    engine::TaskId write_task_ = -1;
    struct WriteReport {
        bool ok = false;
        int64_t bytes = 0;
        std::string why;
    };
    std::shared_ptr<WriteReport> write_report_;
    int writes_done_ = 0;
};

}  // namespace verdantia::game
