/*
 * Keeps a list of named scenes, builds them as they are entered and tracks which one is current.
 * start enters a scene at once; later switches go through request, which only stores the name, and
 * apply_pending, which acts on it. Both paths end in _enter, where a scene is built if needed,
 * wired to the set and announced through on_entered. An entry's live pointer tells a built scene
 * from one still to be built.
 */
#include "engine/app/scene_set.hpp"

#include <algorithm>

#include "engine/core/log.hpp"

namespace verdantia::engine {

void SceneSet::add(std::string name, Factory make, std::vector<ScenarioCommandShape> commands, bool keep) {
    entries_.push_back(Entry{std::move(name), std::move(make), std::move(commands), keep, nullptr, nullptr});
}

void SceneSet::add_existing(std::string name, AppScene& scene) {
    // With live set and keep true, _enter never reaches the empty factory and apply_pending never
    // clears the pointer.
    entries_.push_back(Entry{std::move(name), {}, scene.scenario_commands(), true, nullptr, &scene});
}

int SceneSet::_find(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> SceneSet::names() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
}

bool SceneSet::start(std::string_view name) {
    const int index = _find(name);
    return index >= 0 && _enter(index);
}

bool SceneSet::request(std::string_view name) {
    if (_find(name) < 0) {
        log_error("[App] no scene named {}", name);
        return false;
    }
    pending_ = std::string(name);
    return true;
}

bool SceneSet::apply_pending() {
    if (pending_.empty()) return false;
    const int index = _find(pending_);
    // Cleared before entering, so that a scene that fails to build is not tried again every frame,
    // and a request made from on_entered stays pending for the next call.
    pending_.clear();
    if (index < 0 || index == current_) return false;
    // _enter overwrites current_, so the index of the scene to release is saved first.
    const int left = current_;
    if (!_enter(index)) return false;
    // The scene left goes only now that the new one stands: a scene that cannot be built leaves the
    // player where they were.
    if (left >= 0 && !entries_[left].keep) {
        entries_[left].owned.reset();
        entries_[left].live = nullptr;
    }
    return true;
}

bool SceneSet::_enter(int index) {
    Entry& e = entries_[index];
    if (!e.live) {
        if (!e.make) return false;
        e.owned = e.make();
        e.live = e.owned.get();
        if (!e.live) {
            log_error("[App] the {} scene could not be built", e.name);
            return false;
        }
    }
    e.live->host.request_scene = [this](std::string_view name) { return request(name); };
    // Reached only with a live scene, so a failed build leaves current_ and generation_ as they
    // were. on_entered then sees the new scene as current while the one left still exists.
    current_ = index;
    ++generation_;
    if (on_entered) on_entered(*e.live);
    return true;
}

AppScene* SceneSet::current() const { return current_ >= 0 ? entries_[current_].live : nullptr; }

const std::string& SceneSet::current_name() const {
    static const std::string none;
    return current_ >= 0 ? entries_[current_].name : none;
}

std::vector<ScenarioCommandShape> SceneSet::all_commands() const {
    std::vector<ScenarioCommandShape> out;
    for (const Entry& e : entries_)
        for (const ScenarioCommandShape& c : e.commands)
            if (std::none_of(out.begin(), out.end(), [&c](const ScenarioCommandShape& o) { return o.name == c.name; }))
                out.push_back(c);
    return out;
}

std::string SceneSet::other_owner(std::string_view command) const {
    const auto owns = [command](const Entry& e) {
        return std::any_of(e.commands.begin(), e.commands.end(),
                           [command](const ScenarioCommandShape& c) { return c.name == command; });
    };
    // The current scene is asked first: a command it shares with an earlier entry must not be
    // reported as another scene's.
    if (current_ >= 0 && owns(entries_[current_])) return {};
    for (const Entry& e : entries_)
        if (owns(e)) return e.name;
    return {};
}

}  // namespace verdantia::engine
