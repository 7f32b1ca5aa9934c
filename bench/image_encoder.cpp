// Encoding photographs to memory on one core: rendered frames of the game (seed 1, headless, 960 x 960
// and 1920 x 1080, drawn by the real program at the start) as PNG (libspng at the photographs' settings,
// and a few other levels and filters to choose them by) and as JPEG (TurboJPEG at quality 75). Beside each,
// in the same iterations, a plain encode of the same pixels: libpng at its defaults, libjpeg at quality 75,
// so that the ratios survive a loaded machine. Counters: ms_per_MP of ours, ratio (our time over the plain
// one) and size (our bytes over the plain ones). Goals: PNG <= 60 ms/MP, ratio <= 0.25, size <= 1.6;
// JPEG <= 15 ms/MP, ratio <= 1.1.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/image.hpp"
#include "engine/image/image_encoder.hpp"

extern char** environ;

namespace {

using namespace verdantia;

// The game's own frame at that size, drawn once by the real program and kept for the run.
const engine::Image& rendered(int width, int height) {
    static std::map<std::pair<int, int>, engine::Image> frames;
    auto it = frames.find({width, height});
    if (it != frames.end()) return it->second;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "verdantia_bench_image_encoder";
    std::filesystem::create_directories(dir);
    const std::filesystem::path shot = dir / ("frame_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    std::vector<std::string> args = {VERDANTIA_BINARY, "--headless", "--lockstep", "--seed",  "1",
                                     "--frames",       "1",          "--size",     std::to_string(width) + "x" +
                                                                                       std::to_string(height),
                                     "--data-dir",     dir.string(), "--screenshot", shot.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::optional<engine::Image> frame = status == 0 ? engine::load_png(shot) : std::nullopt;
    return frames[{width, height}] = frame ? *frame : engine::Image{};
}

std::vector<uint8_t> rgb_rows(const engine::Image& image) {
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i)
        std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
    return rgb;
}

// libpng at its defaults (zlib level 6, adaptive filters), RGB rows from memory into memory.
size_t plain_png(const engine::Image& image, const std::vector<uint8_t>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * image.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// libjpeg at quality 75 (its other settings at their defaults), RGB rows into memory.
size_t plain_jpeg(const engine::Image& image, const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(image.width);
    c.image_height = static_cast<JDIMENSION>(image.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(buffer);
    return size;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Ours and the plain encode in turn, each timed by hand; the benchmark's own time is the pair's.
template <typename Ours, typename Plain>
void run_pair(benchmark::State& state, const engine::Image& frame, Ours ours, Plain plain) {
    if (frame.empty()) {
        state.SkipWithError("the program drew no frame");
        return;
    }
    const std::vector<uint8_t> rgb = rgb_rows(frame);
    double ours_s = 0.0, plain_s = 0.0;
    size_t ours_bytes = 0, plain_bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const engine::EncodedImage e = ours(frame);
        ours_s += seconds_since(t0);
        if (!e.ok()) {
            state.SkipWithError(e.message.c_str());
            return;
        }
        ours_bytes = e.bytes.size();
        t0 = std::chrono::steady_clock::now();
        plain_bytes = plain(frame, rgb);
        plain_s += seconds_since(t0);
        benchmark::DoNotOptimize(plain_bytes);
    }
    const double n = static_cast<double>(state.iterations());
    const double megapixels = double(frame.width) * frame.height / 1e6;
    state.counters["ms_per_MP"] = 1000.0 * ours_s / n / megapixels;
    state.counters["plain_ms_per_MP"] = 1000.0 * plain_s / n / megapixels;
    state.counters["ratio"] = ours_s / plain_s;
    state.counters["size"] = double(ours_bytes) / double(plain_bytes);
    state.counters["kB"] = double(ours_bytes) / 1000.0;
}

// Args: width, height, zlib level, libspng filter choice.
void BM_Png(benchmark::State& state) {
    const engine::PngSettings settings{static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
    run_pair(
        state, rendered(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
        [&](const engine::Image& f) { return engine::encode_png(f, settings); }, plain_png);
}

void BM_PngPhoto(benchmark::State& state) {
    run_pair(
        state, rendered(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
        [](const engine::Image& f) { return engine::encode_png(f); }, plain_png);
}

void BM_JpegPhoto(benchmark::State& state) {
    run_pair(
        state, rendered(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
        [](const engine::Image& f) { return engine::encode_jpeg(f); }, plain_jpeg);
}

constexpr int NONE = 8, SUB = 16, UP = 32, PAETH = 128, ALL = 248;

}  // namespace

// The photographs' settings at both sizes, and JPEG.
BENCHMARK(BM_PngPhoto)->Args({960, 960})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_JpegPhoto)->Args({960, 960})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(0.5);
// The candidates the settings were chosen from, at 960 x 960.
BENCHMARK(BM_Png)
    ->ArgsProduct({{960}, {960}, {1, 2, 3}, {NONE, SUB, UP, PAETH}})
    ->Args({960, 960, 6, ALL})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

BENCHMARK_MAIN();
