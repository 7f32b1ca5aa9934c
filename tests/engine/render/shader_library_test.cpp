// Shader resources from a folder: includes, refused names, and broken or missing shaders that
// degrade instead of failing the frame.

#include "engine/render/shader_library.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/material.hpp"
#include "engine/render/scene.hpp"
#include "render_test_support.hpp"

namespace verdantia::engine::test {
namespace {

// Builds a throwaway shader folder on disk, which the tests fill with small GLSL files or with a
// copy of the real ones. ShaderLibrary reads it to show how includes are expanded and which names
// are refused; Renderer::create reads it to show that one broken file yields no renderer. The last
// test needs no folder: it opens a headless window, then renders, reads back and presents in that
// order. The folder must be made inside a running test, because its path uses the current test's
// name, and its destructor deletes it.
class ShaderFolder {
public:
    ShaderFolder() {
        dir_ = std::filesystem::temp_directory_path() /
               ("verdantia_shaders_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    ~ShaderFolder() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // library reads it. An existing file of that name is replaced.
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }
    /// Copies the real shader folder, so that single files can then be broken.
    void copy_real_shaders() const {
        for (const auto& entry : std::filesystem::directory_iterator(VERDANTIA_SHADER_DIR)) {
            std::filesystem::copy_file(entry.path(), dir_ / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

TEST(ShaderLibraryTest, IncludesAreResolvedAndNamesCannotLeaveTheFolder) {
    ShaderFolder folder;
    // main.frag names only a.glsl, so b's text can arrive only if includes inside included files
    // are followed too.
    folder.write("a.glsl", "float a() { return 1.0; }\n#include \"b.glsl\"\n");
    folder.write("b.glsl", "float b() { return 2.0; }\n");
    folder.write("loop.glsl", "#include \"loop.glsl\"\n");
    folder.write("main.frag", "#version 330 core\n#include \"a.glsl\"\nvoid main() {}\n");
    ShaderLibrary library(folder.dir());

    const auto text = library.load_source("main.frag");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("float a()"), std::string::npos);
    EXPECT_NE(text->find("float b()"), std::string::npos);
    EXPECT_EQ(text->find("#include"), std::string::npos);
    // A reverse search that starts at position 0 can match only there, which makes this a prefix
    // test.
    EXPECT_EQ(text->rfind("#version 330 core", 0), 0u) << "the version line stays first";

    EXPECT_FALSE(library.load_source("loop.glsl").has_value()) << "endless includes stop";
    // Seven levels, each including the next four times: 21845 files read, about 220 KB of text.
    for (int level = 0; level < 7; ++level) {
        // No fan file includes itself, directly or through others, so a check for cycles alone
        // would let this through; only a limit on the total stops it.
        std::string includes;
        for (int k = 0; k < 4; ++k) includes += "#include \"fan" + std::to_string(level + 1) + ".glsl\"\n";
        folder.write("fan" + std::to_string(level) + ".glsl", includes);
    }
    folder.write("fan7.glsl", "\n");
    // Just two files are read here, so the count of files cannot be what refuses it.
    folder.write("big.glsl", "#include \"fan7.glsl\"\n" + std::string(1100000, ' ') + "\n");
    EXPECT_FALSE(library.load_source("fan0.glsl").has_value()) << "includes that multiply stop at the file count";
    EXPECT_FALSE(library.load_source("big.glsl").has_value()) << "text stops at the size limit";
    // fan4 heads the last four levels: 1 + 4 + 16 + 64 = 85 files.
    EXPECT_TRUE(library.load_source("fan4.glsl").has_value()) << "85 files and 1 KB are well within both";
    EXPECT_FALSE(library.load_source("missing.glsl").has_value());
    // One name of each refused kind: climbing out, absolute, in a subfolder, starting with a dot,
    // and empty.
    for (const char* name : {"../rock.vert", "/etc/passwd", "sub/dir.glsl", ".hidden", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(library.load_source(name).has_value());
    }
    // Resource names are bare stems without an extension, unlike the file names that load_source
    // takes.
    for (const char* name : {"rock", "moss_pincushion", "lake2"}) EXPECT_TRUE(ShaderLibrary::is_resource_name(name));
    for (const char* name : {"Rock", "../rock", "rock.vert", "", "a b"}) {
        EXPECT_FALSE(ShaderLibrary::is_resource_name(name)) << name;
    }
}

class ShaderFallbackTest : public RenderFixture {};

TEST_F(ShaderFallbackTest, BrokenCoreShaderRefusesTheRendererAndUnknownMaterialsDrawAsBasic) {
    ShaderFolder folder;
    folder.copy_real_shaders();
    // This has to follow the copy, which would otherwise overwrite the broken file with the real
    // one.
    folder.write("sky.frag", "#version 330 core\nvoid main() { this is not glsl }\n");
    RendererSettings broken;
    broken.shader_dir = folder.dir();
    EXPECT_EQ(Renderer::create(broken), nullptr);

    // A material naming a shader that does not exist is drawn with "basic" rather than dropped.
    Scene scene;
    auto env = std::make_shared<Environment>();
    env->background = BackgroundMode::Color;
    env->background_color = glm::vec3(0.0f);
    env->ambient_energy = 1.0f;
    scene.environment = env;
    scene.camera.set_perspective(40.0f, 1.0f, 0.1f, 20.0f);
    scene.camera.look_at(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f));
    auto mesh = std::make_shared<Mesh>();
    ASSERT_TRUE(mesh->set_data(make_cube(2.0f)));
    auto node = scene.add(std::make_shared<MeshInstance>());
    node->mesh = mesh;
    node->material_override = std::make_shared<Material>("waterfall_not_written_yet");
    const Image frame = render(scene, 32, 32);
    // The background is black and the scene has no light but ambient, so brightness at the centre
    // can come only from the cube.
    EXPECT_GT(mean_luma(frame, 16, 16, 2), 40.0f);
}

TEST(GlWindowTest, OpensHeadlessAndRefusesImpossibleSizes) {
    // The final 0 keeps a driver already set in the environment. It must run before the window is
    // created, when SDL picks its video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlWindowSettings settings;
    settings.headless = true;
    settings.width = 0;
    EXPECT_EQ(GlWindow::create(settings), nullptr);
    settings.width = 48;
    settings.height = 40;
    auto window = GlWindow::create(settings);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->gl_version().empty());
    EXPECT_EQ(window->window_size(), glm::ivec2(48, 40));
    EXPECT_TRUE(window->toggle_fullscreen());
    EXPECT_TRUE(window->is_fullscreen());
    // The result tells whether the switch worked, not the new state: leaving fullscreen returns
    // true as well.
    EXPECT_TRUE(window->set_fullscreen(false));
    EXPECT_FALSE(window->is_fullscreen());

    // The frame reaches the window's own framebuffer.
    auto renderer = Renderer::create();
    // The window comes first because GL calls need a current context, and none is passed to
    // create().
    ASSERT_NE(renderer, nullptr);
    Scene scene;
    EXPECT_FALSE(renderer->present(48, 40)) << "no frame yet";
    EXPECT_TRUE(renderer->read_frame().empty());
    // Before the first successful render there is nothing to present or read, and a target of zero
    // width is refused without spoiling the valid render after it.
    EXPECT_FALSE(renderer->render(scene, scene.camera, RenderTarget::offscreen({0, 40})));
    ASSERT_TRUE(renderer->render(scene, scene.camera, RenderTarget::offscreen({48, 40})));
    const Image frame = renderer->read_frame();
    ASSERT_FALSE(frame.empty());
    // 0.3 * 255 = 76.5, so bytes 75 to 78 pass at the centre pixel of the 48 by 40 frame.
    EXPECT_NEAR(frame.pixel(24, 20)[0], 0.3f * 255.0f, 1.5f) << "without an environment: a plain grey";
    // The drawable is measured in pixels and can differ from the window size on high-density
    // displays.
    const glm::ivec2 drawable = window->drawable_size();
    EXPECT_TRUE(renderer->present(drawable.x, drawable.y));
    window->swap();
}

}  // namespace
}  // namespace verdantia::engine::test
