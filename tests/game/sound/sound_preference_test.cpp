// The player's sound choices kept in the settings file: what a start takes from each kind of file, and
// what the M key's change leaves in it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "game/sound/garden_sound.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

// The process id in the directory name keeps test runs going side by side out of each other's
// files. The directory is emptied first, but the settings file itself is not made, so a caller can
// test a start without one.
fs::path fresh_file(const std::string& name) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("verdantia_sound_pref_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir / "display_settings.cfg";
}

// Binary mode keeps line ends as they are, so the comparison is byte for byte; a file that cannot
// be opened reads as an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SoundPreference, AStartTakesTheValidChoicesOfTheFileAndPassesOverTheRest) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool muted;
        float volume;
    };
    // The file holds the volume in percent, so 40 becomes 0.4. A refused value leaves the starting
    // state, unmuted at 1.0. In the last row volume=20 stands before its section, and it is not
    // taken.
    const Case cases[] = {
        {"no file", std::nullopt, false, 1.0f},
        {"both", "[display]\nfullscreen=true\n[audio]\nvolume=40\nmuted=true\n", true, 0.4f},
        {"silent but playing", "[audio]\nvolume=0\nmuted=false\n", false, 0.0f},
        {"out of range and not a boolean", "[audio]\nvolume=150\nmuted=maybe\n", false, 1.0f},
        {"a negative volume", "[audio]\nvolume=-5\n", false, 1.0f},
        {"not a settings file", "volume=20\n[audio]\n", false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fresh_file("load");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load_preference reads it.
        if (c.file) std::ofstream(file, std::ios::binary) << *c.file;
        GardenSound sound;
        sound.set_preference_file(file);
        sound.load_preference();
        EXPECT_EQ(sound.muted(), c.muted);
        EXPECT_FLOAT_EQ(sound.volume(), c.volume);
    }
}

TEST(SoundPreference, TheMutesAndVolumesChangeIsKeptBesideTheRestAndAFileThatCannotBeReadIsLeftAlone) {
    const fs::path file = fresh_file("save");
    std::ofstream(file, std::ios::binary) << "# mine\n\n[display]\nfullscreen=true\n";
    GardenSound sound;
    sound.set_preference_file(file);
    sound.choose_muted(true);
    // This takes percent, while volume() and set_volume work from 0 to 1.
    sound.choose_volume(35);
    EXPECT_TRUE(sound.muted());
    EXPECT_FLOAT_EQ(sound.volume(), 0.35f);
    EXPECT_EQ(read_text(file), "# mine\n\n[display]\nfullscreen=true\n\n[audio]\nmuted=true\nvolume=35\n");
    GardenSound next;
    next.set_preference_file(file);
    next.load_preference();
    EXPECT_TRUE(next.muted());
    EXPECT_FLOAT_EQ(next.volume(), 0.35f);

    const std::string junk = "muted=true\n[audio]\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << junk;
    // The old text has a key before its first section, so the choice changes the sound in memory
    // while the file keeps its bytes.
    sound.choose_muted(false);
    EXPECT_FALSE(sound.muted()) << "the change holds all the same";
    EXPECT_EQ(read_text(file), junk);
}

}  // namespace
}  // namespace verdantia::game
