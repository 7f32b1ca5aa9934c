// The scripted runtime's script reader: what each line sets, and that a bad line is named by its number.

#include <gtest/gtest.h>

#include "script.hpp"

namespace verdantia::xrtest {
namespace {

// Uses every set-up verb once, together with a full-line and a trailing comment, and then reads
// back the fields they set.
TEST(XrRuntimeScript, SetUpLinesSetTheHeadset) {
    Script s;
    std::string error;
    ASSERT_TRUE(
        parse_script("# a comment\n"
                     "no_headset\n"
                     "withhold XR_FB_foveation   # trailing comment\n"
                     "formats GL_RGBA16F GL_RGBA8\n"
                     "eye_size 640 480\n"
                     "refresh 60 60 72 89.99\n"
                     "gl_min 4.6\n"
                     "fail xrCreateSession XR_ERROR_RUNTIME_FAILURE\n"
                     "stage off\n"
                     "realtime\n",
                     s, error))
        << error;
    EXPECT_FALSE(s.headset);
    // A single entry shows that the trailing comment was cut off before the words were counted;
    // otherwise the line would have had too many words for `withhold`.
    EXPECT_EQ(s.withheld, std::vector<std::string>{"XR_FB_foveation"});
    // Listed as written, not in the order of the reader's format table.
    EXPECT_EQ(s.formats, (std::vector<int64_t>{0x881A, 0x8058}));
    EXPECT_EQ(s.eye_width, 640);
    EXPECT_EQ(s.eye_height, 480);
    EXPECT_FLOAT_EQ(s.refresh, 60.0f);
    EXPECT_EQ(s.rates, (std::vector<float>{60.0f, 72.0f, 89.99f}));
    EXPECT_EQ(s.gl_min_major, 4);
    EXPECT_EQ(s.gl_min_minor, 6);
    EXPECT_EQ(s.failures.at("xrCreateSession"), "XR_ERROR_RUNTIME_FAILURE");
    EXPECT_FALSE(s.stage);
    EXPECT_TRUE(s.realtime);
}

// The line for frame 30 is written first and must come out last. After sorting, the frames run 5,
// 5, 10, 12, 20, 20, 21, 30, and the indexes below follow that order.
TEST(XrRuntimeScript, TimedLinesAreReadAndOrderedByFrame) {
    Script s;
    std::string error;
    ASSERT_TRUE(
        parse_script("at 30 session lose\n"
                     "at 5 head 0.5 1.7 0.3 40 0 0\n"
                     "at 5 hand right 0.20 1.10 -0.30 yaw 0 pitch -30 roll 0\n"
                     "at 10 hand left off\n"
                     "at 12 input right trigger/value 0.75\n"
                     "at 20 capture shots/a\n"
                     "at 20 recentre\n"
                     "at 21 head off\n",
                     s, error))
        << error;
    ASSERT_EQ(s.timed.size(), 8u);
    EXPECT_EQ(s.timed[0].frame, 5);
    EXPECT_EQ(s.timed[0].command.kind, CommandKind::Head);
    EXPECT_FLOAT_EQ(s.timed[0].command.position[1], 1.7f);
    // This pose gives its angles as bare numbers, yaw first; the hand pose below uses the labelled
    // form, where pitch lands in angles[1].
    EXPECT_FLOAT_EQ(s.timed[0].command.angles[0], 40.0f);
    EXPECT_EQ(s.timed[1].command.kind, CommandKind::Hand);  // same frame: kept in the written order
    EXPECT_EQ(s.timed[1].command.hand, 1);
    EXPECT_FLOAT_EQ(s.timed[1].command.angles[1], -30.0f);
    EXPECT_EQ(s.timed[2].command.kind, CommandKind::HandTracking);
    EXPECT_FALSE(s.timed[2].command.on);
    EXPECT_EQ(s.timed[3].command.text, "trigger/value");
    EXPECT_FLOAT_EQ(s.timed[3].command.value, 0.75f);
    EXPECT_EQ(s.timed[4].command.kind, CommandKind::Capture);
    EXPECT_EQ(s.timed[4].command.text, "shots/a");
    // Shares frame 20 with the capture and was written after it, so it must follow it.
    EXPECT_EQ(s.timed[5].command.kind, CommandKind::Recentre);
    EXPECT_EQ(s.timed[6].command.kind, CommandKind::HeadTracking);
    EXPECT_EQ(s.timed[7].frame, 30);
    EXPECT_EQ(s.timed[7].command.text, "lose");
}

TEST(XrRuntimeScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        // `error_start` is only the beginning of the expected message, so some cases check just
        // the line number and others also the reason.
        const char* text;
        const char* error_start;
    };
    const Case cases[] = {
        {"realtime\nheadset\n", "line 2:"},
        {"eye_size 0 480\n", "line 1:"},
        {"formats GL_NOT_A_FORMAT\n", "line 1: unknown format"},
        {"refresh fast\n", "line 1:"},
        {"gl_min 4\n", "line 1:"},
        {"\n\nat -1 recentre\n", "line 3:"},
        {"at 5 head 1 2\n", "line 1: expected X Y Z"},
        {"at 5 hand middle on\n", "line 1:"},
        {"at 5 session pause\n", "line 1: expected session"},
        {"at 5 input left trigger/value much\n", "line 1:"},
        {"at 5 fly\n", "line 1: unknown command"},
        {"at 5 head 0 1.6 0 yaw 10 roll 0 pitch 0\n", "line 1: expected yaw"},
    };
    for (const Case& c : cases) {
        // Adds the script text to a failure message, which would otherwise not tell which case
        // failed.
        SCOPED_TRACE(c.text);
        Script s;
        std::string error;
        EXPECT_FALSE(parse_script(c.text, s, error));
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace verdantia::xrtest
