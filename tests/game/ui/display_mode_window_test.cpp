// A real window under Xvfb (skipped where Xvfb is not installed): F11's path sends it to desktop
// fullscreen and back to the size and place it had.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../../wait_until.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/gl_window.hpp"
#include "game/ui/display_mode_manager.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

// An X server of its own on a free display, 1920 × 1080, ended with the test.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it is ready.
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool have_xvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access((fs::path(dir) / "Xvfb").c_str(), X_OK) == 0) return true;
    return false;
}

// Pumps the window's events until `done` holds, by the clock.
template <typename Done>
bool settle(Done&& done) {
    return test_support::step_until(
        [] {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        done, std::chrono::seconds(30));
}

TEST(DisplayModeWindow, ARealWindowGoesFullscreenAndComesBackAtItsSizeAndPlace) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    const fs::path dir = fs::path(::testing::TempDir()) / ("verdantia_xvfb_" + std::to_string(getpid()));
    fs::remove_all(dir);
    engine::PlatformInfo p = engine::make_platform(engine::DeviceKind::Desktop, dir);
    p.headless = false;
    engine::set_platform(p);
    // One window (one connection to the server) for both cases: where it was; and a window remembered at
    // (0, 0) comes back centred in the screen.
    std::unique_ptr<engine::GlWindow> window = engine::GlWindow::create({.width = 800, .height = 600, .vsync = false});
    ASSERT_NE(window, nullptr);
    struct Case {
        glm::ivec2 at, back;
    };
    for (const Case& c : {Case{{300, 200}, {300, 200}}, Case{{0, 0}, {560, 240}}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x << " " << c.at.y);
        DisplayModeManager::reset_state();
        window->set_window_position(c.at);
        ASSERT_TRUE(settle([&] { return window->window_position() == c.at; }));

        DisplayModeManager manager(window.get());
        manager.ready();
        EXPECT_EQ(DisplayModeManager::last_window_size(), glm::ivec2(800, 600));
        EXPECT_EQ(DisplayModeManager::last_window_pos(), c.at);

        ASSERT_TRUE(manager.handle_input(engine::InputEvent::key_event(SDLK_F11, true)));
        EXPECT_TRUE(DisplayModeManager::is_fullscreen());
        EXPECT_TRUE(settle([&] { return window->window_size() == glm::ivec2(1920, 1080); }))
            << window->window_size().x << "x" << window->window_size().y;
        EXPECT_TRUE(DisplayModeManager::load_preference());

        ASSERT_TRUE(manager.handle_input(engine::InputEvent::key_event(SDLK_RETURN, true, engine::MOD_ALT)));
        EXPECT_FALSE(DisplayModeManager::is_fullscreen());
        EXPECT_TRUE(settle([&] {
            return window->window_size() == glm::ivec2(800, 600) && window->window_position() == c.back;
        })) << window->window_size().x
            << "x" << window->window_size().y << " at " << window->window_position().x << " "
            << window->window_position().y;
        EXPECT_FALSE(DisplayModeManager::load_preference());
    }
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace verdantia::game
