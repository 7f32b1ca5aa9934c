// Photographs end to end with --storage-dir standing for the system's folders: a headless desktop (the
// picture straight into Pictures/Verdantia, a second one beside it), a phone (the permission allowed, two
// shots in a row, the camera-roll copy) and a headset whose screenshot folder is blocked. Each picture is
// the frame as drawn without the interface: it matches a screenshot taken under `ui_visible off`.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/image/image.hpp"
#include "process.hpp"

namespace verdantia::e2e {
namespace {

namespace fs = std::filesystem;

// As the golden pictures: software GL may round a few levels differently.
constexpr int PHOTO_CHANNEL_TOLERANCE = 10;
constexpr double PHOTO_FRACTION_BEYOND = 0.01;

void expect_same_picture(const fs::path& photo, const fs::path& screen) {
    const std::optional<engine::Image> a = engine::load_png(photo), b = engine::load_png(screen);
    ASSERT_TRUE(a && b) << photo << " " << screen;
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    long long beyond = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a->pixel(x, y)[c]) - int(b->pixel(x, y)[c])));
            if (d > PHOTO_CHANNEL_TOLERANCE) ++beyond;
        }
    EXPECT_LE(double(beyond) / (double(a->width) * a->height), PHOTO_FRACTION_BEYOND)
        << photo << " is not the frame " << screen << ": " << beyond << " pixels differ";
}

std::vector<fs::path> pictures_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

ProcessResult run_photo_script(const fs::path& dir, const std::string& script, const std::vector<std::string>& args) {
    const fs::path file = write_file(dir / "photo.txt", script);
    std::vector<std::string> argv = {VERDANTIA_BINARY, "--headless",       "--lockstep",   "--seed", "1",
                                     "--threads",      "2",                "--scenario",   file.string(),
                                     "--data-dir",     (dir / "data").string(), "--storage-dir", (dir / "storage").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.deadline = std::chrono::seconds(300);
    return run_process(argv, options);
}

const std::regex PHOTO_NAME(R"(Verdantia_\d{8}_\d{6}(_2)?\.png)");

TEST(HeadlessPhoto, ADesktopPictureIsTheFrameWithoutTheInterfaceAndNeverReplacesOne) {
    const fs::path dir = fresh_dir("photo_desktop");
    const fs::path screen = dir / "screen.png";
    // Time stands still so both shots see one scene; a tool in hand and a toast up when the second is
    // taken, and the script's own screenshot of the scene alone between them.
    const std::string script =
        "speed 0\n"
        "tool seed\n"
        "shutter\n"  // refused: not in photo mode
        "photo on\n"
        "photo on\n"
        "photo_frame 0.9 0.35 16\n"
        "shutter\n"
        "shutter\n"
        "wait_photo\n"
        "wait 0.5\n"
        "ui_visible off\n"
        "screenshot " + screen.string() + "\n"
        "wait_frames 1\n"
        "ui_visible on\n"
        "shutter\n"
        "wait_photo\n"
        "wait_photo\n"
        "photo off\n"
        "photo off\n"
        "dock\n";
    const ProcessResult r = run_photo_script(dir, script, {"--size", "320x320"});
    EXPECT_EQ(r.exit_code, 1) << r.output;  // the refused shutter fails the run, and only that
    const fs::path folder = dir / "storage" / "Pictures" / "Verdantia";
    const std::vector<fs::path> shots = pictures_in(folder);
    ASSERT_EQ(shots.size(), 2u) << r.output;
    for (const fs::path& p : shots) EXPECT_TRUE(std::regex_match(p.filename().string(), PHOTO_NAME)) << p;
    const std::vector<std::string> photo_lines = lines_starting(r.out, "photo");
    ASSERT_EQ(photo_lines.size(), 8u) << r.out;
    EXPECT_EQ(photo_lines[0], "photo on");
    EXPECT_EQ(photo_lines[1], "photo on (unchanged)");
    EXPECT_EQ(photo_lines[2], "photo_frame yaw 0.90 pitch 0.35 zoom 16.0");
    EXPECT_EQ(photo_lines[3], "photo saved " + shots[0].string());
    EXPECT_EQ(photo_lines[4], "photo saved " + shots[1].string());
    EXPECT_EQ(photo_lines[5], "photo none");
    EXPECT_EQ(photo_lines[6], "photo off");
    EXPECT_EQ(photo_lines[7], "photo off (unchanged)");
    EXPECT_EQ(lines_starting(r.out, "shutter"),
              (std::vector<std::string>{"shutter refused: not in photo mode", "shutter pressed",
                                        "shutter ignored: busy", "shutter pressed"}));
    // The tool came back after photo mode.
    const std::vector<std::string> dock = lines_starting(r.out, "dock");
    ASSERT_EQ(dock.size(), 1u);
    EXPECT_NE(dock[0].find("tool seed"), std::string::npos) << dock[0];
    expect_same_picture(shots[1], screen);
    expect_same_picture(shots[0], screen);
}

TEST(HeadlessPhoto, AtHighThePictureKeepsTheTiltShiftBlur) {
    const fs::path dir = fresh_dir("photo_high");
    const fs::path screen = dir / "screen.png", sharp = dir / "sharp.png";
    // A screenshot is of the frame its line runs in, after every command of that frame: each change of
    // the fidelity waits for the frame after it.
    const std::string script = "speed 0\nphoto on\nshutter\nwait_photo\nui_visible off\nscreenshot " + screen.string() +
                               "\nwait_frames 1\nfidelity MID\nwait_frames 1\nscreenshot " + sharp.string() +
                               "\nwait_frames 1\n";
    const ProcessResult r = run_photo_script(dir, script, {"--size", "320x320", "--fidelity", "HIGH"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<fs::path> shots = pictures_in(dir / "storage" / "Pictures" / "Verdantia");
    ASSERT_EQ(shots.size(), 1u) << r.output;
    expect_same_picture(shots[0], screen);
    // It is the HIGH look: the same frame at MID (no blur, its own edge filter) differs from it.
    const std::optional<engine::Image> photo = engine::load_png(shots[0]), mid = engine::load_png(sharp);
    ASSERT_TRUE(photo && mid);
    EXPECT_NE(photo->rgba, mid->rgba);
}

TEST(HeadlessPhoto, APhoneAsksForTheGalleryOnceAndCopiesToItsCameraRoll) {
    const fs::path dir = fresh_dir("photo_phone");
    fs::create_directories(dir / "storage" / "DCIM" / "Camera");
    const fs::path screen = dir / "screen.png";
    const std::string script =
        "speed 0\n"
        "photo on\n"
        "shutter\n"
        "ui_click btn_perm_allow\n"
        "wait_photo\n"
        "shutter\n"
        "wait_frames 1\n"
        "shutter\n"
        "wait_photo\n"
        "ui_visible off\n"
        "screenshot " + screen.string() + "\n";
    const ProcessResult r = run_photo_script(dir, script, {"--platform", "phone", "--size", "270x480"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(lines_starting(r.out, "shutter"),
              (std::vector<std::string>{"shutter: permission asked", "shutter pressed", "shutter pressed"}));
    const std::vector<fs::path> gallery = pictures_in(dir / "storage" / "Pictures" / "Verdantia");
    const std::vector<fs::path> roll = pictures_in(dir / "storage" / "DCIM" / "Camera");
    ASSERT_EQ(gallery.size(), 3u) << r.output;
    ASSERT_EQ(roll.size(), 3u) << r.output;
    const std::vector<std::string> saved = lines_starting(r.out, "photo saved");
    ASSERT_EQ(saved.size(), 3u);
    for (size_t i = 0; i < gallery.size(); ++i) {
        EXPECT_TRUE(std::regex_match(gallery[i].filename().string(), std::regex(R"(Verdantia_\d{8}_\d{6}(_\d)?\.png)")));
        EXPECT_EQ(gallery[i].filename(), roll[i].filename());
        expect_same_picture(gallery[i], screen);
        expect_same_picture(roll[i], screen);
    }
}

TEST(HeadlessPhoto, AHeadsetWhoseScreenshotFolderIsBlockedSavesToPictures) {
    const fs::path dir = fresh_dir("photo_headset");
    fs::create_directories(dir / "storage");
    std::ofstream(dir / "storage" / "Oculus") << "not a folder";
    const std::string script = "photo on\nshutter\nwait_photo\n";
    const ProcessResult r = run_photo_script(dir, script, {"--platform", "headset", "--size", "320x320"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<fs::path> shots = pictures_in(dir / "storage" / "Pictures" / "Verdantia");
    ASSERT_EQ(shots.size(), 1u) << r.output;
    EXPECT_EQ(lines_starting(r.out, "photo saved"), std::vector<std::string>{"photo saved " + shots[0].string()});
    EXPECT_TRUE(engine::load_png(shots[0]).has_value());
}

}  // namespace
}  // namespace verdantia::e2e
