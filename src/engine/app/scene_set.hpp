#pragma once
// The scenes a run can switch between, by name ("main", "bench"). One is current; a scene asks for
// another through `AppScene::host.request_scene`, and the loop switches between frames
// (`apply_pending`). A scene registered as kept is built once and left as it was when another takes
// over (it gets no input and no frame updates meanwhile, so it is paused); any other is built anew
// each time it is entered and destroyed when it is left.
//
// Every scene's scenario commands are known before any scene is built, so that a script that moves
// between scenes is parsed whole before the first frame.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/app_scene.hpp"
#include "engine/automation/scenario.hpp"

namespace verdantia::engine {

/// Main-thread object.
class SceneSet {
public:
    using Factory = std::function<std::unique_ptr<AppScene>()>;

    /// Registers a scene built by `make` on first use. `commands` are the rows its
    /// `scenario_commands` will give. `keep` keeps it alive, paused, while another scene runs.
    void add(std::string name, Factory make, std::vector<ScenarioCommandShape> commands, bool keep);
    /// Registers a scene the caller owns (kept; it must outlive the set).
    void add_existing(std::string name, AppScene& scene);

    [[nodiscard]] bool has(std::string_view name) const { return _find(name) >= 0; }
    [[nodiscard]] std::vector<std::string> names() const;

    /// Makes `name` current at once (before the first frame). False for an unknown name or a scene
    /// that could not be built.
    bool start(std::string_view name);
    /// Asks for a switch between frames; the last request of a frame wins. False (nothing asked) for an
    /// unknown name.
    bool request(std::string_view name);
    [[nodiscard]] bool switch_pending() const { return !pending_.empty(); }
    /// Carries out the requested switch: builds the scene asked for if it does not exist and destroys
    /// the one left unless it is kept. True when the current scene changed.
    bool apply_pending();

    /// Null before `start`.
    [[nodiscard]] AppScene* current() const;
    [[nodiscard]] const std::string& current_name() const;
    /// Grows at every switch: a predicate of one scene's command checks it to outlive its scene.
    [[nodiscard]] uint64_t generation() const { return generation_; }

    /// Every scene's commands, each name once (the first scene that names it).
    [[nodiscard]] std::vector<ScenarioCommandShape> all_commands() const;
    /// The scene that owns the command `name` among those not current, if the current one lacks it;
    /// empty when the current scene has it (or no scene does).
    [[nodiscard]] std::string other_owner(std::string_view command) const;

    /// Called for every scene made current, after it was wired to the set (the loop sets its host
    /// services and lock-step mode there).
    std::function<void(AppScene&)> on_entered;

private:
    struct Entry {
        std::string name;
        Factory make;
        std::vector<ScenarioCommandShape> commands;
        bool keep = true;
        std::unique_ptr<AppScene> owned;
        AppScene* live = nullptr;
    };
    [[nodiscard]] int _find(std::string_view name) const;
    bool _enter(int index);

    std::vector<Entry> entries_;
    int current_ = -1;
    std::string pending_;
    uint64_t generation_ = 0;
};

}  // namespace verdantia::engine
