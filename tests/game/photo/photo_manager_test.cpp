/*
 * Exercises PhotoManager's static functions: telling devices apart, asking for gallery permission,
 * naming files from a clock, and saving a picture. The device and naming tests call them on
 * hand-filled PlatformInfo values. The saving tests use a fixture whose temporary folder stands in
 * for the device's storage, and judge a save by the files found there as well as by the returned
 * PhotoSaveResult. One synthetic image and one fixed file name run through the saving tests, so
 * expected paths and pixels can be written out in advance.
 */
#include "game/photo/photo_manager.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "engine/image/image_encoder.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;
using engine::PlatformInfo;

// A fixed clock, passed as a function to the naming calls. std::tm counts years from 1900 and
// months from 0, so 125 and 0 mean January 2025; minutes and seconds stay zero from the value
// initialisation.
std::tm noon_1_january_2025() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12;
    return t;
}

// Must match the stamp of noon_1_january_2025(), which NamesFromTheClock checks. The saving tests
// pass it in directly and don't depend on the clock.
const std::string NAME = "Verdantia_20250101_120000.png";

// Red grows with x and green with y, so a flipped, shifted or channel-swapped result no longer
// compares equal. The size keeps both inside a byte: at most 23 * 10 = 230 and 15 * 15 = 225. A
// larger image would wrap round in the casts.
engine::Image picture() {
    engine::Image image(24, 16);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 10);
            p[1] = static_cast<uint8_t>(y * 15);
            p[2] = 90;
            p[3] = 255;
        }
    return image;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// vector, not an error.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when `p` holds a PNG of exactly `picture()`.
bool holds_the_picture(const fs::path& p) {
    const std::optional<engine::Image> image = engine::load_png(p);
    // The optional is tested before it is dereferenced, so a file that yields no image counts as
    // false. PNG is lossless, which is why the pixels can be compared for equality.
    return image && image->rgba == picture().rgba;
}

// Every file under `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    // The error_code forms don't throw on a file system error: a missing root ends the loop at
    // once and gives an empty set. Folders are walked but not listed, so an empty folder leaves no
    // trace in the result.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.insert(fs::relative(it->path(), root).string());
    return out;
}

// Gives each test its own folder on disk, so leftovers of one test can't make another's file name
// count as taken.
class PhotoManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
        // root_ is taken from it only after the call.
        std::string pattern = (fs::path(testing::TempDir()) / "verdantia_photo_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // With an error_code a failed clean-up doesn't throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Data and storage are sibling folders, so a listing of the storage folder holds nothing from
    // the data folder.
    PlatformInfo device(engine::DeviceKind kind) const {
        PlatformInfo p = engine::make_platform(kind, root_ / "data");
        engine::use_storage_dir(p, root_ / "storage");
        return p;
    }
    fs::path root_;
};

TEST(PhotoManagerDevice, HeadsetPhoneAndDesktopFromSystemModelTagsAndXr) {
    struct Case {
        const char* name;
        const char* os;
        const char* model;
        std::vector<std::string> tags;
        bool xr;
        // Three separate answers, not one choice: the android tag on Linux makes a device both
        // mobile and pc, and an unknown system without tags is none of them.
        bool headset, mobile, pc;
    };
    // Neighbouring rows pin down which sign wins. The quest tag turns Linux from a pc into a
    // headset, while the mobile tag leaves it a pc. OpenXR makes a headset of an Android device
    // but not of a desktop. Model names match in any case, as "OCULUS Go" and "Hollywood" show.
    const Case cases[] = {
        {"desktop Linux", "Linux", "", {}, false, false, false, true},
        {"Windows", "Windows", "", {}, false, false, false, true},
        {"OpenBSD", "OpenBSD", "", {}, false, false, false, true},
        {"unknown system with the pc tag", "Haiku", "", {"pc"}, false, false, false, true},
        {"unknown system, no tags: none of them", "Haiku", "", {}, false, false, false, false},
        {"Android phone", "Android", "Pixel 8", {}, false, false, true, false},
        {"iOS with the mobile tag", "iOS", "iPhone", {"mobile"}, false, false, true, false},
        {"the mobile tag on a desktop system stays a pc", "Linux", "", {"mobile"}, false, false, false, true},
        {"the android tag on Linux", "Linux", "", {"android"}, false, false, true, true},
        {"the quest tag", "Linux", "", {"quest"}, false, true, false, false},
        {"a model named Quest 3", "Android", "Quest 3", {}, false, true, false, false},
        {"Oculus in capitals", "Android", "OCULUS Go", {}, false, true, false, false},
        {"codename eureka", "Android", "eureka", {}, false, true, false, false},
        {"codename hollywood", "Android", "Hollywood", {}, false, true, false, false},
        {"codename pacific", "Android", "pacific", {}, false, true, false, false},
        {"Android with OpenXR initialised", "Android", "Pixel", {}, true, true, false, false},
        {"OpenXR on a desktop is no headset", "Linux", "", {}, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformInfo p;
        p.os_name = c.os;
        p.device_model = c.model;
        p.build_tags = c.tags;
        p.xr_initialized = c.xr;
        EXPECT_EQ(PhotoManager::is_headset(p), c.headset);
        EXPECT_EQ(PhotoManager::is_mobile(p), c.mobile);
        EXPECT_EQ(PhotoManager::is_pc(p), c.pc);
    }
    // The simulated devices are what they say.
    EXPECT_TRUE(PhotoManager::is_pc(engine::make_platform(engine::DeviceKind::Desktop, testing::TempDir())));
    EXPECT_TRUE(PhotoManager::is_mobile(engine::make_platform(engine::DeviceKind::Phone, testing::TempDir())));
    EXPECT_TRUE(PhotoManager::is_headset(engine::make_platform(engine::DeviceKind::Headset, testing::TempDir())));
}

TEST(PhotoManagerDevice, GalleryPermissionNeededOnlyOnAndroidWithoutOne) {
    struct Case {
        const char* os;
        std::vector<std::string> granted;
        bool needed;
    };
    // One gallery permission among those granted is enough, wherever it stands in the list; the
    // camera permission alone doesn't count.
    const Case cases[] = {
        {"Linux", {}, false},
        {"iOS", {}, false},
        {"Android", {}, true},
        {"Android", {"android.permission.CAMERA"}, true},
        {"Android", {"android.permission.WRITE_EXTERNAL_STORAGE"}, false},
        {"Android", {"android.permission.CAMERA", "android.permission.READ_MEDIA_IMAGES"}, false},
        {"Android", {"android.permission.READ_MEDIA_VISUAL_USER_SELECTED"}, false},
        {"Android", {"read_media_images"}, true},  // the names are matched as written
    };
    for (const Case& c : cases) {
        // back() needs a non-empty list, hence the test first. Both branches are std::string,
        // which makes the + with the char pointer a string concatenation.
        SCOPED_TRACE(c.os + (c.granted.empty() ? std::string() : " " + c.granted.back()));
        PlatformInfo p;
        p.os_name = c.os;
        p.granted_permissions = c.granted;
        EXPECT_EQ(PhotoManager::check_mobile_permission_needed(p), c.needed);
    }
    // A simulated phone lacks it until the request is granted; a refused request leaves it missing.
    PlatformInfo phone = engine::make_platform(engine::DeviceKind::Phone, testing::TempDir());
    EXPECT_TRUE(PhotoManager::check_mobile_permission_needed(phone));
    // The refusal has to come first: a granted request changes `phone` itself, and after it there
    // would be nothing left to refuse.
    phone.grants_permission_requests = false;
    EXPECT_FALSE(PhotoManager::request_mobile_permission(phone));
    EXPECT_TRUE(PhotoManager::check_mobile_permission_needed(phone));
    phone.grants_permission_requests = true;
    EXPECT_TRUE(PhotoManager::request_mobile_permission(phone));
    EXPECT_FALSE(PhotoManager::check_mobile_permission_needed(phone));
    PlatformInfo desktop;
    // A default PlatformInfo must get true from the request, with no permission filled in by this
    // test.
    EXPECT_TRUE(PhotoManager::request_mobile_permission(desktop));
}

TEST(PhotoManagerDevice, NamesFromTheClock) {
    EXPECT_EQ(PhotoManager::get_timestamp(noon_1_january_2025), "20250101_120000");
    EXPECT_EQ(PhotoManager::file_name(noon_1_january_2025), NAME);
    // Covers the other end of the calendar and the padding: month 11 is printed as 12, year 99 as
    // 1999, and second 7 as 07.
    const auto late = [] {
        std::tm t{};
        t.tm_year = 99;
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 7;
        return t;
    };
    EXPECT_EQ(PhotoManager::file_name(late), "Verdantia_19991231_235907.png");
    // Without an argument the stamp is not known beforehand, so only its length is checked: 8
    // digits of date, an underscore and 6 of time make 15.
    EXPECT_EQ(PhotoManager::get_timestamp().size(), 15u);
}

// Runs each save against a prepared storage folder and compares the whole set of files afterwards,
// so an extra copy fails the test just as a missing one does.
TEST_F(PhotoManagerTest, EachPlatformsSaveWritesItsFilesAndSaysWhere) {
    enum class Save { Headset, Mobile, Desktop };
    struct Case {
        const char* name;
        Save save;
        bool pictures_reported;
        // A regular file under a folder's name makes creating that folder fail, which brings about
        // a real system error without touching permissions.
        std::vector<std::string> block;  // files put where these folders would be
        const char* precreate;  // a folder made first ("" none)
        const char* taken;    // a file of the picture's name there before ("" none)
        // Includes the older picture put there through `taken`, since it must survive; the
        // blocking files are left out.
        std::set<std::string> files;  // picture files under the storage root afterwards
        std::string path;     // the result's path, relative to the storage root ("" none)
        std::string message;
        bool failure_code;  // a failure with a system error number
    };
    // The number goes before the extension, so the second file is still a .png.
    const std::string n = NAME, n2 = "Verdantia_20250101_120000_2.png";
    // The result names the main place only: the screenshot folder on a headset, Pictures on a
    // phone. Copies show up in `files` alone. Each folder looks for a free name by itself, so a _2
    // in one doesn't carry over to the other.
    const Case cases[] = {
        {"headset: screenshot folder and a copy in Pictures", Save::Headset, true, {}, "", "",
         {"Oculus/Screenshots/" + n, "Pictures/Verdantia/" + n}, "Oculus/Screenshots/" + n,
         "Saved to Quest 2 Gallery", false},
        {"headset: screenshot folder blocked, Pictures alone", Save::Headset, true, {"Oculus"}, "", "",
         {"Pictures/Verdantia/" + n}, "Pictures/Verdantia/" + n, "Saved to Pictures/Verdantia", false},
        {"headset: both blocked", Save::Headset, true, {"Oculus", "Pictures"}, "", "", {}, "", "", true},
        {"headset: a taken screenshot name gets _2, the copy its own first free name", Save::Headset, true, {}, "", "Oculus/Screenshots/",
         {"Oculus/Screenshots/" + n, "Oculus/Screenshots/" + n2, "Pictures/Verdantia/" + n},
         "Oculus/Screenshots/" + n2, "Saved to Quest 2 Gallery", false},
        {"phone: Pictures, no camera folder", Save::Mobile, true, {}, "", "", {"Pictures/Verdantia/" + n},
         "Pictures/Verdantia/" + n, "Saved to Phone Gallery", false},
        {"phone: and a camera-roll copy", Save::Mobile, true, {}, "DCIM/Camera", "",
         {"Pictures/Verdantia/" + n, "DCIM/Camera/" + n}, "Pictures/Verdantia/" + n,
         "Saved to Phone Gallery", false},
        {"phone: a DCIM without Camera gets nothing", Save::Mobile, true, {}, "DCIM", "",
         {"Pictures/Verdantia/" + n}, "Pictures/Verdantia/" + n, "Saved to Phone Gallery", false},
        {"phone: no Pictures reported, the storage root's", Save::Mobile, false, {}, "", "",
         {"Pictures/Verdantia/" + n}, "Pictures/Verdantia/" + n, "Saved to Phone Gallery", false},
        {"phone: a taken camera-roll name gets _2 there only", Save::Mobile, true, {}, "DCIM/Camera", "DCIM/Camera/",
         {"Pictures/Verdantia/" + n, "DCIM/Camera/" + n, "DCIM/Camera/" + n2}, "Pictures/Verdantia/" + n,
         "Saved to Phone Gallery", false},
        {"phone: Pictures blocked", Save::Mobile, true, {"Pictures"}, "", "", {}, "", "", true},
        {"desktop without a dialog: Pictures/Verdantia", Save::Desktop, true, {}, "", "",
         {"Pictures/Verdantia/" + n}, "Pictures/Verdantia/" + n, "Saved: " + n, false},
        {"desktop: a taken name", Save::Desktop, true, {}, "", "Pictures/Verdantia/",
         {"Pictures/Verdantia/" + n, "Pictures/Verdantia/" + n2}, "Pictures/Verdantia/" + n2,
         "Saved: " + n2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path storage = root_ / "storage";
        // The cases share root_. Without this reset the picture saved by one case would take the
        // name, and the next would be saved as _2.
        fs::remove_all(storage);
        fs::create_directories(storage);
        PlatformInfo p = device(c.save == Save::Headset  ? engine::DeviceKind::Headset
                                : c.save == Save::Mobile ? engine::DeviceKind::Phone
                                                         : engine::DeviceKind::Desktop);
        // With no Pictures folder reported, the save has to build the same path from the storage
        // root, so the expected files don't change.
        if (!c.pictures_reported) p.pictures_dir.clear();
        // The temporary stream closes at the end of the statement, so the blocking file is on disk
        // before the save runs.
        for (const std::string& b : c.block) std::ofstream(storage / b) << "not a folder";
        // Looks at the first character: an empty string means there is nothing to prepare.
        if (*c.precreate) fs::create_directories(storage / c.precreate);
        std::vector<uint8_t> before;
        if (*c.taken) {
            fs::create_directories(storage / c.taken);
            std::ofstream(storage / c.taken / NAME) << "an older picture";
        }
        const PhotoSaveResult r = c.save == Save::Headset  ? PhotoManager::save_headset(picture(), p, NAME)
                                  : c.save == Save::Mobile ? PhotoManager::save_mobile(picture(), p, NAME)
                                                           : PhotoManager::save_pc_direct(picture(), p, NAME);
        std::set<std::string> pictures;
        for (const std::string& f : files_under(storage)) {
            const std::vector<uint8_t> bytes = read_bytes(storage / f);
            // Blocking files are recognised by their content, whatever their name, and skipped
            // before they can be counted as pictures.
            if (bytes == std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}) continue;
            pictures.insert(f);
            // Older pictures are counted in the set but hold plain text, so they must not reach
            // the PNG check below.
            if (std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == "an older picture") continue;
            EXPECT_TRUE(holds_the_picture(storage / f)) << f;
        }
        EXPECT_EQ(pictures, c.files);
        EXPECT_EQ(r.success, !c.failure_code);
        if (c.failure_code) {
            EXPECT_TRUE(r.path.empty());
            EXPECT_GT(r.code, 0);
            // Error numbers of the system lie below the base and encoder failures above it, so
            // this range shows that the folder was the cause.
            EXPECT_LT(r.code, PhotoManager::ENCODER_ERROR_BASE);
            // Which error number the blocked folder yields isn't fixed here, so the expected text
            // is built from the code returned.
            const std::string expected = c.save == Save::Headset
                                             ? fmt::format("Failed to save to Quest Gallery (Error {})", r.code)
                                             : fmt::format("Failed to save to Gallery (Error {})", r.code);
            EXPECT_EQ(r.message, expected);
        } else {
            EXPECT_EQ(r.path, (storage / c.path).string());
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.code, 0);
        }
        if (*c.taken) {
            // The older file keeps its 16 bytes: the new picture went to a name of its own.
            EXPECT_EQ(read_bytes(storage / c.taken / NAME).size(), std::string("an older picture").size());
        }
    }
}

TEST_F(PhotoManagerTest, TheDesktopsChosenFileTakesItsFormatFromTheExtension) {
    struct Case {
        const char* name;
        bool jpeg;
    };
    // The extension counts in any case: .JPEG and .jpg give a JPEG. No extension, or another such
    // as .bmp, gives a PNG under the name as chosen, with nothing appended.
    const Case cases[] = {{"shot.png", false}, {"shot.JPEG", true}, {"shot.jpg", true}, {"bare", false},
                          {"shot.bmp", false}, {"with spaces 'and quotes'.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chosen = root_ / c.name;
        const PhotoSaveResult r = PhotoManager::save_pc_to(picture(), chosen);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.path, chosen.string());
        // The message carries the bare file name, while the result's path is the full one.
        EXPECT_EQ(r.message, std::string("Saved: ") + c.name);
        const std::vector<uint8_t> bytes = read_bytes(chosen);
        // Fatal, because the lines below index into the bytes.
        ASSERT_GE(bytes.size(), 4u);
        if (c.jpeg) {
            // JPEG is lossy, so its pixels can't be compared for equality; the two bytes that open
            // every JPEG stream show the format instead.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
        } else {
            EXPECT_TRUE(holds_the_picture(chosen));
        }
    }
    // The player's own name replaces the file there (the dialog asked first).
    std::ofstream(root_ / "mine.png") << "old";
    // No _2 here, unlike the saves into a gallery folder: the name was picked by the player and is
    // used as it is.
    EXPECT_TRUE(PhotoManager::save_pc_to(picture(), root_ / "mine.png").success);
    EXPECT_TRUE(holds_the_picture(root_ / "mine.png"));
    // A folder that does not exist: the chosen path, the system's error number.
    const PhotoSaveResult missing = PhotoManager::save_pc_to(picture(), root_ / "no" / "such.png");
    EXPECT_FALSE(missing.success);
    // The missing parent folder is not created, and the path is filled in even though the save
    // failed. The gallery saves leave it empty when they fail.
    EXPECT_EQ(missing.path, (root_ / "no" / "such.png").string());
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_EQ(missing.message, fmt::format("Failed to save file (Error {})", ENOENT));
    // An encoder's failure is 1000 plus its code.
    const PhotoSaveResult bad = PhotoManager::save_pc_to(engine::Image{}, root_ / "empty.png");
    EXPECT_FALSE(bad.success);
    // The expected code comes from encoding the same empty image directly, so the test doesn't
    // depend on the encoder's own numbering.
    EXPECT_EQ(bad.code, PhotoManager::ENCODER_ERROR_BASE + engine::encode_png(engine::Image{}).error);
    // A picture that can't be encoded leaves no empty file behind.
    EXPECT_FALSE(fs::exists(root_ / "empty.png"));
    const PhotoSaveResult bad_phone =
        PhotoManager::save_mobile(engine::Image{}, device(engine::DeviceKind::Phone), NAME);
    // The phone's message keeps its wording whether the system or the encoder failed; only the
    // number differs.
    EXPECT_EQ(bad_phone.message, fmt::format("Failed to save to Gallery (Error {})", bad_phone.code));
    EXPECT_GT(bad_phone.code, PhotoManager::ENCODER_ERROR_BASE);
}

// Goes through the choices in order by changing one platform step by step: Pictures not on disk,
// Pictures made, then neither folder reported.
TEST_F(PhotoManagerTest, TheDialogStartsInPicturesElseOnTheDesktop) {
    PlatformInfo p = device(engine::DeviceKind::Desktop);
    EXPECT_EQ(PhotoManager::pc_start_folder(p), p.desktop_dir);  // Pictures not made yet
    // Being reported isn't enough: the same pictures_dir is passed over before this line and
    // chosen after it.
    fs::create_directories(p.pictures_dir);
    EXPECT_EQ(PhotoManager::pc_start_folder(p), p.pictures_dir);
    p.pictures_dir.clear();
    p.desktop_dir.clear();
    // With both paths cleared the answer is an empty path, and no other folder is put in their
    // place.
    EXPECT_TRUE(PhotoManager::pc_start_folder(p).empty());
}

}  // namespace
}  // namespace verdantia::game
