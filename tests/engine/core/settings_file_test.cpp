// Settings files through GKeyFile: what each kind of file gives when read, and what it holds after a
// value is written into it (kept, made or left alone).

#include "engine/core/settings_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace verdantia::engine {
namespace {

namespace fs = std::filesystem;

// The process id keeps test runs at the same time apart. Removing the folder first lets the table
// below reuse one name, with each row starting from an empty folder.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("verdantia_settings_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives nullopt and an empty one gives "", so the table can tell "not
// there" from "there but empty".
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Comments, blank lines and other groups surround the key that gets changed, so a writer that
// rebuilt the file from its values alone would be caught.
const std::string KEPT =
    "# Verdantia's settings\n"
    "\n"
    "[audio]\n"
    "volume=40\n"
    "# muted by M\n"
    "muted=false\n"
    "\n"
    "[display]\n"
    "# F11 chose this\n"
    "fullscreen=false\n"
    "scale=2\n"
    "\n"
    "[later]\n"
    "what=kept\n";

// Each row is read first and written second, since the write may change the file that the read is
// meant to judge. A bad value such as "maybe" still counts as Read and may be replaced; a file
// that does not parse is refused and keeps its bytes.
TEST(SettingsFile, EachKindOfFileReadsAsItShouldAndAWriteKeepsWhatItMayAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<std::string> file;   // none: no file at all
        SettingsStatus status;             // as read
        std::optional<bool> value;         // "fullscreen" in "display", as read
        bool saved;                        // after writing true
        std::optional<std::string> after;  // the file after writing true; none: as it was
    };
    // The length is passed because the third byte is zero, where a plain C string would end.
    const std::string random_bytes("\x89\xff\x00\x13[\x7f\xfe=\x01\n\xc3(garbage\n", 18);
    const Case cases[] = {
        {"missing", std::nullopt, SettingsStatus::Missing, std::nullopt, true, "[display]\nfullscreen=true\n"},
        {"fullscreen=true", "[display]\nfullscreen=true\n", SettingsStatus::Read, true, true,
         "[display]\nfullscreen=true\n"},
        {"other sections, keys and comments", KEPT, SettingsStatus::Read, false, true,
         "# Verdantia's settings\n\n[audio]\nvolume=40\n# muted by M\nmuted=false\n\n[display]\n# F11 chose this\n"
         "fullscreen=true\nscale=2\n\n[later]\nwhat=kept\n"},
        {"fullscreen=maybe", "[display]\nfullscreen=maybe\n", SettingsStatus::Read, std::nullopt, true,
         "[display]\nfullscreen=true\n"},
        {"random bytes", random_bytes, SettingsStatus::Unreadable, std::nullopt, false, std::nullopt},
        {"a key before any group", "fullscreen=true\n[display]\n", SettingsStatus::Unreadable, std::nullopt, false,
         std::nullopt},
        {"empty", "", SettingsStatus::Read, std::nullopt, true, "[display]\nfullscreen=true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = fresh_dir("table") / "display_settings.cfg";
        // The test is on the optional, not on its text: the "empty" row makes a file of no bytes,
        // while "missing" makes none.
        if (c.file) std::ofstream(path, std::ios::binary) << *c.file;

        const SettingLookup<bool> read = read_bool_setting(path, "display", "fullscreen");
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.value, c.value);
        // A reason comes with Unreadable and with nothing else; a missing file is an ordinary
        // answer and gives none.
        EXPECT_EQ(read.reason.empty(), c.status != SettingsStatus::Unreadable) << read.reason;

        std::string reason;
        EXPECT_EQ(write_bool_setting(path, "display", "fullscreen", true, &reason), c.saved);
        EXPECT_EQ(reason.empty(), c.saved) << reason;
        // Rows without an expected text fall back to their original content, which proves that a
        // refused write changed nothing.
        EXPECT_EQ(read_text(path), c.after ? c.after : c.file);
        // Nothing else is left in the folder: no temporary file.
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
                  c.file || c.saved ? 1 : 0);
    }
}

TEST(SettingsFile, AFolderInTheFilesPlaceIsRefusedAndNeverReplaced) {
    const fs::path path = fresh_dir("folder") / "display_settings.cfg";
    // The inner folder makes the directory non-empty, and finding it afterwards shows that the
    // contents survived too.
    fs::create_directories(path / "inside");
    EXPECT_EQ(read_bool_setting(path, "display", "fullscreen").status, SettingsStatus::Unreadable);
    std::string reason;
    EXPECT_FALSE(write_bool_setting(path, "display", "fullscreen", true, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(fs::is_directory(path / "inside"));
}

TEST(SettingsFile, APipeInTheFilesPlaceIsRefusedWithoutBlocking) {
    const fs::path path = fresh_dir("pipe") / "display_settings.cfg";
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so code that
    // opened it in the plain way would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(read_bool_setting(path, "display", "fullscreen").status, SettingsStatus::Unreadable);
    EXPECT_FALSE(write_bool_setting(path, "display", "fullscreen", true));
    EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
}

TEST(SettingsFile, ValuesWrittenReadBackAndATooLargeFileIsLeftAlone) {
    const fs::path dir = fresh_dir("round");
    const fs::path path = dir / "deeper" / "s.cfg";  // missing folders are made
    // True comes first and has to create the folders and the file; false then has to replace a
    // value already there.
    for (bool v : {true, false}) {
        ASSERT_TRUE(write_bool_setting(path, "display", "fullscreen", v));
        EXPECT_EQ(read_bool_setting(path, "display", "fullscreen").value, v);
    }
    ASSERT_TRUE(write_int_setting(path, "audio", "volume", 35));
    EXPECT_EQ(read_int_setting(path, "audio", "volume").value, 35);
    EXPECT_EQ(read_bool_setting(path, "display", "fullscreen").value, false) << "the other section stays";

    const fs::path big = dir / "big.cfg";
    // The content is valid and only its size is wrong: the text around the filler adds 29 bytes to
    // MAX_SETTINGS_BYTES, so a refusal can come from the limit alone.
    const std::string text = "[display]\nfullscreen=true\n# " + std::string(MAX_SETTINGS_BYTES, 'x') + "\n";
    std::ofstream(big, std::ios::binary) << text;
    EXPECT_EQ(read_bool_setting(big, "display", "fullscreen").status, SettingsStatus::Unreadable);
    EXPECT_FALSE(write_bool_setting(big, "display", "fullscreen", false));
    EXPECT_EQ(read_text(big), text);
}

}  // namespace
}  // namespace verdantia::engine
