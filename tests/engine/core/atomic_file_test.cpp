/*
 * Runs the atomic writer against a real folder and checks what is left on disk after success,
 * failure, a kill in mid-write and a race between processes. The fixture gives each test a private
 * directory, so a listing of that directory shows both results and stray temporaries. Two tests
 * fork real processes and use pipes to bring them to a known point before the parent goes on.
 * Replacing writes and claiming writes are checked apart: the first overwrite the given name, the
 * second move on to a free suffixed one.
 */
#include "engine/core/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace verdantia::engine {
namespace {

namespace fs = std::filesystem;

// The span only points into the string, so the text must outlive the call that uses it; string
// literals and named locals do.
std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a mutable string of our own; afterwards
        // that string holds the real directory name.
        std::string pattern = (fs::path(testing::TempDir()) / "verdantia_atomic_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The guard matters: kill(-1) would signal every process this user may signal. A positive
        // pid here means an assertion ended the test while its child was still paused.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // or index them.
        std::sort(out.begin(), out.end());
        return out;
    }
    void backdate(const fs::path& p, std::chrono::seconds by) const {
        fs::last_write_time(p, fs::file_time_type::clock::now() - by);
    }

    fs::path dir_;
    pid_t child_ = -1;
};

TEST_F(AtomicFileTest, ReplacesTheFileWholeAndLeavesNothingElse) {
    const fs::path path = dir_ / "sub" / "slot.bin";
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, bytes_of("first"), &error)) << error;
    ASSERT_TRUE(write_file_atomically(path, bytes_of("second, longer"), &error)) << error;
    EXPECT_EQ(read_file(path), "second, longer");
    EXPECT_EQ(fs::directory_iterator(dir_ / "sub")->path().filename(), "slot.bin");
    // A default-constructed iterator is the end of any listing, so the distance counts the
    // entries: one, the file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "sub"), fs::directory_iterator()), 1);

    // A name at the file-system limit still gets a temporary name it can make.
    const fs::path longest = dir_ / std::string(255, 'n');
    ASSERT_TRUE(write_file_atomically(longest, bytes_of("x"), &error)) << error;
    EXPECT_EQ(read_file(longest), "x");
}

TEST_F(AtomicFileTest, FailuresSayWhyAndLeaveTheOldFileAndNoTemporary) {
    const fs::path path = dir_ / "settings.cfg";
    ASSERT_TRUE(write_file_atomically(path, bytes_of("old")));
    {
        AtomicFile abandoned(path);
        ASSERT_TRUE(abandoned.is_open()) << abandoned.error();
        ASSERT_TRUE(abandoned.write(bytes_of("half")));
    }  // given up without commit
    // Leaving the scope ran the destructor on an uncommitted file; the listing shows that its
    // temporary went with it.
    EXPECT_EQ(names(), std::vector<std::string>{"settings.cfg"});
    EXPECT_EQ(read_file(path), "old");

    // The rename fails: a folder holds the final name.
    fs::create_directory(dir_ / "taken");
    std::string error;
    EXPECT_FALSE(write_file_atomically(dir_ / "taken", bytes_of("data"), &error));
    EXPECT_NE(error.find("rename"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir_ / "taken"));
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.cfg", "taken"}));

    // The folder cannot be made: a file stands where it would go.
    EXPECT_FALSE(write_file_atomically(path / "inner.bin", bytes_of("data"), &error));
    // The folder's path is also the start of the full path to inner.bin, so a message naming
    // either one matches.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_EQ(read_file(path), "old");

    // A successful commit ends the object's use: a second commit and a later write both return
    // false, and the file keeps "a".
    AtomicFile twice(dir_ / "once.bin");
    ASSERT_TRUE(twice.write(bytes_of("a")) && twice.commit()) << twice.error();
    EXPECT_FALSE(twice.commit());
    EXPECT_FALSE(twice.write(bytes_of("b")));
    EXPECT_EQ(read_file(dir_ / "once.bin"), "a");
}

TEST_F(AtomicFileTest, AWriterKilledMidWriteLeavesATemporaryFileThatTheNextStartRemoves) {
    const fs::path path = dir_ / "Verdantia_20250101_120000.png";
    ASSERT_TRUE(write_file_atomically(path, bytes_of("the old picture")));

    int ready[2];
    // The pipe is made before the fork so that both processes share it; one byte through it tells
    // the parent that the write has returned.
    ASSERT_EQ(pipe(ready), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
        // The writer: half its data written, it waits to be killed.
        AtomicFile file(path);
        const bool wrote = file.write(bytes_of("the new pic"));
        const char state = wrote ? 'w' : 'x';
        (void)!::write(ready[1], &state, 1);
        // The child must not leave this block, or it would carry on with the test as a second
        // copy. Waiting here also keeps the AtomicFile's destructor from running, as in a real
        // kill.
        for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of hanging forever.
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    ASSERT_EQ(state, 'w');
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    // Once reaped, the pid may be given to another process, so it is cleared before TearDown could
    // signal it.
    child_ = -1;

    EXPECT_EQ(read_file(path), "the old picture");
    std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 2u);
    const fs::path temporary = dir_ / left[0];  // ".Verdantia..." sorts first
    EXPECT_TRUE(is_temporary_file_name(left[0])) << left[0];
    // A killed process flushes nothing, so these bytes are here because write had already handed
    // them to the system.
    EXPECT_EQ(read_file(temporary), "the new pic");

    // Still fresh: it could be a live writer's, so it stays.
    EXPECT_EQ(remove_stale_temporary_files(dir_), 0);
    EXPECT_TRUE(fs::exists(temporary));

    // Beside it, files of other names left as old, and one of our pattern that is fresh.
    struct Case {
        const char* name;
        bool removed;
    };
    // A match needs a leading dot, a non-empty name, the marker and two numbers with nothing after
    // them. "..verdantia-tmp-1-2" fails because nothing stands between the dot and the marker.
    constexpr Case CASES[] = {
        {".settings.cfg.verdantia-tmp-41-7", true},
        {".a.verdantia-tmp-1-0", true},
        {".settings.cfg.verdantia-tmp-41-7.bak", false},
        {"settings.cfg.verdantia-tmp-41-7", false},
        {".settings.cfg.verdantia-tmp-41", false},
        {".settings.cfg.verdantia-tmp-x-7", false},
        {"..verdantia-tmp-1-2", false},
        {".settings.cfg.XXXXXX", false},
        {"Verdantia_20250101_110000.png", false},
    };
    for (const Case& c : CASES) {
        std::ofstream(dir_ / c.name) << "x";
        backdate(dir_ / c.name, std::chrono::minutes(5));
    }
    // A folder with a matching name and enough age must survive as well: the sweep takes files
    // alone.
    fs::create_directory(dir_ / ".folder.verdantia-tmp-1-1");
    backdate(dir_ / ".folder.verdantia-tmp-1-1", std::chrono::minutes(5));
    const fs::path fresh = dir_ / ".other.png.verdantia-tmp-99-3";
    std::ofstream(fresh) << "x";
    // Just over a minute is old enough here, while the fresh file made above keeps its current
    // time and stays.
    backdate(temporary, std::chrono::seconds(61));

    // Three are the killed writer's file and the two table rows marked true.
    EXPECT_EQ(remove_stale_temporary_files(dir_), 3);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::is_directory(dir_ / ".folder.verdantia-tmp-1-1"));
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_temporary_file_name(c.name), c.removed);
        EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed);
    }
    EXPECT_EQ(read_file(path), "the old picture");
    EXPECT_EQ(remove_stale_temporary_files(dir_ / "missing"), 0);
}

TEST_F(AtomicFileTest, ANewFileNeverReplacesOneAndTakesTheFirstFreeSuffix) {
    using Claim = AtomicFile::Claim;
    for (Claim claim : {Claim::Best, Claim::Link, Claim::ExclusiveCreate}) {
        SCOPED_TRACE(static_cast<int>(claim));
        // Each way of claiming a name gets its own folder, so files made by one cannot shift the
        // suffixes the next one finds.
        const fs::path folder = dir_ / std::to_string(static_cast<int>(claim));
        fs::create_directories(folder);
        std::ofstream(folder / "Verdantia_20250101_120000.png") << "taken";
        std::ofstream(folder / "Verdantia_20250101_120000_3.png") << "taken too";
        std::ofstream(folder / "bare") << "taken";
        // The path is read after the commit, when it holds the name really taken. A failure
        // returns an empty path, which matches none of the expected names.
        const auto commit_new = [&](const fs::path& path, std::string_view data) -> fs::path {
            AtomicFile file(path);
            if (!file.write(bytes_of(data)) || !file.commit_new(claim)) return {};
            return file.path();
        };
        EXPECT_EQ(commit_new(folder / "Verdantia_20250101_120000.png", "a"), folder / "Verdantia_20250101_120000_2.png");
        // The plain name and _3 were there from the start and _2 was made by the call above, so
        // the search ends at _4.
        EXPECT_EQ(commit_new(folder / "Verdantia_20250101_120000.png", "b"), folder / "Verdantia_20250101_120000_4.png");
        // Without an extension the suffix goes at the very end; with one it goes before the dot.
        EXPECT_EQ(commit_new(folder / "bare", "c"), folder / "bare_2");
        EXPECT_EQ(commit_new(folder / "free.jpg", "d"), folder / "free.jpg");
        EXPECT_EQ(read_file(folder / "Verdantia_20250101_120000.png"), "taken");
        EXPECT_EQ(read_file(folder / "Verdantia_20250101_120000_3.png"), "taken too");
        EXPECT_EQ(read_file(folder / "Verdantia_20250101_120000_2.png"), "a");
        EXPECT_EQ(read_file(folder / "Verdantia_20250101_120000_4.png"), "b");
        EXPECT_EQ(read_file(folder / "bare"), "taken");
        EXPECT_EQ(read_file(folder / "bare_2"), "c");
        EXPECT_EQ(read_file(folder / "free.jpg"), "d");
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_FALSE(is_temporary_file_name(e.path().filename().string())) << e.path();
    }
    // A folder that cannot be made reports the system's error number.
    std::ofstream(dir_ / "file") << "x";
    std::string error;
    int number = 0;
    EXPECT_TRUE(write_new_file_atomically(dir_ / "file" / "p.png", bytes_of("x"), &error, &number).empty());
    EXPECT_NE(number, 0);
    EXPECT_FALSE(error.empty());
}

TEST_F(AtomicFileTest, WritersInSeveralProcessesAtOnceEachGetTheirOwnName) {
    constexpr int WRITERS = 8;
    const fs::path path = dir_ / "Verdantia_20250101_120000.png";
    // The pipe is a starting gate: children block reading it, and nobody writes, so they are
    // released together when the last write end closes.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < WRITERS; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child must drop its inherited write end, or its own copy would keep the pipe
            // open and its read would never return.
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);  // all start when the pipe closes
            const std::string data = "writer " + std::to_string(i);
            // _exit skips destructors and the fixture's TearDown, which would otherwise delete the
            // shared directory under the other writers.
            _exit(write_new_file_atomically(path, bytes_of(data)).empty() ? 1 : 0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(dir_)) contents.push_back(read_file(e.path()));
    std::sort(contents.begin(), contents.end());
    // Eight files with eight different contents mean that no writer overwrote another. Sorting as
    // text equals counting order only while the numbers have one digit, so WRITERS must not go
    // above 10.
    ASSERT_EQ(contents.size(), static_cast<size_t>(WRITERS));
    for (int i = 0; i < WRITERS; ++i) EXPECT_EQ(contents[i], "writer " + std::to_string(i));
    EXPECT_TRUE(fs::exists(path));
    // Eight writers fill the plain name and _2 to _8, so _8 existing along with the plain name
    // shows the suffixes were used without a gap.
    EXPECT_TRUE(fs::exists(dir_ / "Verdantia_20250101_120000_8.png"));
}

}  // namespace
}  // namespace verdantia::engine
