#include "game/diorama/diorama_persistence.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "engine/platform/platform.hpp"
#include "game/diorama/diorama_controller.hpp"
#include "sim/core/random_stream.hpp"
#include "sim/tick/state_hash.hpp"
#include "wait_until.hpp"

namespace verdantia::game {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) / ("verdantia_slot_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small grid with a value of its own in every voxel of every channel, `salt` telling two grids apart.
sim::VoxelData patterned_grid(int salt) {
    sim::VoxelData g(5, 4, 3);
    for (size_t i = 0; i < g.voxel_count(); ++i) {
        g.data[i] = (static_cast<float>(i) - 20.0f) * 0.37f + static_cast<float>(salt);
        g.material_type[i] = static_cast<uint8_t>((i + salt) % 2);
        g.cracks[i] = static_cast<uint8_t>(i * 7 + salt * 31);
    }
    return g;
}

// Bit for bit, so that −0.0 and +0.0 differ.
bool same_density(const sim::VoxelData& a, const sim::VoxelData& b) {
    return a.data.size() == b.data.size() && std::memcmp(a.data.data(), b.data.data(), a.data.size() * 4) == 0;
}

TEST(DioramaPersistence, SaveThenLoadReproducesTheStoneExactly) {
    const fs::path dir = fresh_folder("round_trip") / "not_yet_made";
    sim::VoxelData saved = patterned_grid(1);
    saved.data[0] = -0.0f;
    saved.data[1] = std::numeric_limits<float>::denorm_min();
    saved.data[2] = -std::numeric_limits<float>::max();
    saved.material_type.back() = 255;
    saved.cracks.back() = 255;
    DioramaPersistence slot(dir);
    ASSERT_TRUE(slot.save_game(saved)) << slot.last_error();
    EXPECT_EQ(fs::file_size(slot.slot_path()), 6 * saved.voxel_count());
    EXPECT_EQ(slot.slot_path().filename(), "save_slot.dat");

    sim::VoxelData loaded = patterned_grid(2);
    loaded.humidity.assign(loaded.voxel_count(), 9);
    ASSERT_TRUE(slot.load_game(loaded)) << slot.last_error();
    EXPECT_TRUE(same_density(loaded, saved));
    EXPECT_TRUE(std::signbit(loaded.data[0]));
    EXPECT_EQ(loaded.material_type, saved.material_type);
    EXPECT_EQ(loaded.cracks, saved.cracks);
    EXPECT_EQ(loaded.humidity, std::vector<uint8_t>(loaded.voxel_count(), 9)) << "the air is not stored";
    EXPECT_EQ(slot.last_error(), "");
}

TEST(DioramaPersistence, TheFileIsLittleEndianBlocksInVoxelOrderWithNothingElse) {
    sim::VoxelData g(2, 2, 2);                  // N = 8
    g.data[0] = 1.0f;                           // 0x3F800000
    g.data[g.get_index(1, 0, 0)] = -2.5f;       // 0xC0200000, index 1: x varies fastest
    g.data[g.get_index(0, 0, 1)] = 0.15625f;    // 0x3E200000, index 4
    g.material_type[g.get_index(0, 1, 0)] = 1;  // index 2
    g.cracks[g.get_index(1, 1, 1)] = 200;       // index 7
    const std::vector<uint8_t> b = encode_save_slot(g);
    ASSERT_EQ(b.size(), 48u);
    const std::vector<uint8_t> first_two{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), first_two);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 20), (std::vector<uint8_t>{0x00, 0x00, 0x20, 0x3E}));
    // An air voxel: −1.0 is 0xBF800000.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0xBF}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32, b.begin() + 40), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 40, b.end()), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 200}));
}

// The loader on every length that matters: the grid changes only when the density block is whole, and
// each byte channel only when its own block is.
TEST(DioramaPersistence, LoadingTakesEachBlockOnlyWhenItIsWhole) {
    const sim::VoxelData before = patterned_grid(3);
    const sim::VoxelData in_file = patterned_grid(4);
    const size_t n = before.voxel_count();
    std::vector<uint8_t> bytes = encode_save_slot(in_file);
    for (int k = 0; k < 1000; ++k) bytes.push_back(static_cast<uint8_t>(k));

    struct Case {
        const char* name;
        std::optional<size_t> length;  // none: no file
        bool loads, density, material, cracks;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, false, false, false},
        {"empty", 0, false, false, false, false},
        {"one byte", 1, false, false, false, false},
        {"one byte short of the densities", 4 * n - 1, false, false, false, false},
        {"densities only", 4 * n, true, true, false, false},
        {"half the material", 4 * n + n / 2, true, true, false, false},
        {"densities and material", 5 * n, true, true, true, false},
        {"one crack byte short", 6 * n - 1, true, true, true, false},
        {"the whole slot", 6 * n, true, true, true, true},
        {"extra bytes after the slot", 6 * n + 1000, true, true, true, true},
    };
    const fs::path dir = fresh_folder("lengths");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DioramaPersistence slot(dir);
        fs::remove(slot.slot_path());
        if (c.length) write_bytes(slot.slot_path(), std::span(bytes).first(*c.length));
        sim::VoxelData grid = before;
        EXPECT_EQ(slot.load_game(grid), c.loads);
        EXPECT_EQ(slot.last_error().empty(), c.loads);
        if (!c.length) {
            EXPECT_EQ(slot.last_error(), "no save slot");
        }
        EXPECT_TRUE(same_density(grid, c.density ? in_file : before));
        EXPECT_EQ(grid.material_type, c.material ? in_file.material_type : before.material_type);
        EXPECT_EQ(grid.cracks, c.cracks ? in_file.cracks : before.cracks);
    }
}

TEST(DioramaPersistence, NonFiniteDensitiesLoadAsAirAndEverythingElseBitForBit) {
    sim::VoxelData grid(64, 64, 64);
    std::vector<uint8_t> bytes(6 * grid.voxel_count());
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // A few values of every kind at known places, the rest random bit patterns (some NaN among them).
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 3.5f};
    for (size_t k = 0; k < std::size(specials); ++k) {
        const uint32_t u = std::bit_cast<uint32_t>(specials[k]);
        for (int j = 0; j < 4; ++j) bytes[4 * k + j] = static_cast<uint8_t>(u >> (8 * j));
    }
    ASSERT_TRUE(decode_save_slot(bytes, grid));
    EXPECT_EQ(grid.data[0], -1.0f);
    EXPECT_EQ(grid.data[1], -1.0f);
    EXPECT_EQ(grid.data[2], -1.0f);
    EXPECT_TRUE(std::signbit(grid.data[3]) && grid.data[3] == 0.0f);
    EXPECT_EQ(grid.data[4], 3.5f);
    size_t turned_to_air = 0;
    for (size_t i = 0; i < grid.voxel_count(); ++i) {
        uint32_t u = 0;
        for (int j = 0; j < 4; ++j) u |= uint32_t{bytes[4 * i + j]} << (8 * j);
        const float stored = std::bit_cast<float>(u);
        ASSERT_TRUE(std::isfinite(grid.data[i])) << i;
        if (std::isfinite(stored)) {
            ASSERT_EQ(std::bit_cast<uint32_t>(grid.data[i]), u) << i;
        } else {
            ++turned_to_air;
        }
    }
    // About 1 in 256 random patterns has an all-ones exponent.
    EXPECT_GT(turned_to_air, 500u);
    EXPECT_EQ(grid.material_type[0], bytes[4 * grid.voxel_count()]);
    EXPECT_EQ(grid.cracks.back(), bytes.back());
}

// Lowers the limit on the size of files this process writes, so that a write stops part-way as on a full
// disc; ignoring SIGXFSZ turns the signal into a failed write (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    [[nodiscard]] bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(DioramaPersistence, AFailedWriteReportsFalseAndKeepsTheOldSlot) {
    const fs::path dir = fresh_folder("cut_short");
    DioramaPersistence slot(dir);
    ASSERT_TRUE(slot.save_game(patterned_grid(5)));
    const std::vector<uint8_t> old_slot = read_bytes(slot.slot_path());
    const sim::VoxelData bigger = [] {
        sim::VoxelData g(64, 64, 64);
        g.data.assign(g.voxel_count(), 0.75f);
        return g;
    }();
    {
        FileSizeLimit limit(100000);  // a fifteenth of the 64³ slot
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(slot.save_game(bigger));
    }
    EXPECT_NE(slot.last_error().find("File too large"), std::string::npos) << slot.last_error();
    EXPECT_EQ(read_bytes(slot.slot_path()), old_slot);
    // Nothing but the slot is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that cannot be made: a file stands in its place.
    const fs::path blocked = dir / "save_slot.dat" / "inner";
    DioramaPersistence nowhere(blocked);
    EXPECT_FALSE(nowhere.save_game(bigger));
    EXPECT_FALSE(nowhere.last_error().empty());
    EXPECT_EQ(read_bytes(slot.slot_path()), old_slot);

    // No folder at all: nothing is written beside the program.
    DioramaPersistence unplaced{fs::path()};
    EXPECT_FALSE(unplaced.save_game(bigger));
    EXPECT_EQ(unplaced.last_error(), "no data folder is set");
    EXPECT_FALSE(fs::exists("save_slot.dat"));

    // Once there is room again the same save goes through.
    ASSERT_TRUE(slot.save_game(bigger)) << slot.last_error();
    EXPECT_EQ(read_bytes(slot.slot_path()), encode_save_slot(bigger));
}

TEST(DioramaPersistence, ASlotThatIsNoFileIsRefusedWithoutWaiting) {
    const fs::path dir = fresh_folder("not_a_file");
    DioramaPersistence slot(dir);
    const sim::VoxelData before = patterned_grid(6);
    // A folder, then a named pipe with no writer, which a blocking open would wait on for ever.
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        fs::remove_all(slot.slot_path());
        if (pipe) {
            ASSERT_EQ(mkfifo(slot.slot_path().c_str(), 0600), 0);
        } else {
            fs::create_directory(slot.slot_path());
        }
        sim::VoxelData grid = before;
        EXPECT_FALSE(slot.load_game(grid));
        EXPECT_NE(slot.last_error().find("not a regular file"), std::string::npos) << slot.last_error();
        EXPECT_TRUE(same_density(grid, before));
    }
}

// The controller's save and load on real rocks, with the simulation thread ticking beside them.
struct SaveSlotControllerThreaded : testing::Test {
    engine::Scheduler scheduler;
    engine::WorkerPool pool;
    engine::PhysicsWorld physics;
    std::unique_ptr<DioramaController> diorama;
    fs::path folder;

    void SetUp() override {
        folder = fresh_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
        engine::set_platform(engine::make_platform(engine::DeviceKind::Desktop, folder));
        sim::set_run_seed(3);
        diorama = std::make_unique<DioramaController>(
            DioramaServices{.scheduler = scheduler, .pool = pool, .physics = physics});
        diorama->start();
        ASSERT_TRUE(run_until_ready());
        diorama->set_simulation_speed(1.0);
    }
    void TearDown() override {
        scheduler.clear();
        diorama.reset();
    }
    bool run_until_done(const engine::Task& task) {
        for (int i = 0; i < 2000 && !task.done(); ++i) {
            pool.wait_until_all_completed();
            scheduler.run_frame(1.0 / 60.0);
            diorama->frame_update(1.0 / 60.0);
        }
        return task.done();
    }
    bool run_until_ready() {
        return test_support::step_until(
            [&] {
                pool.wait_until_all_completed();
                scheduler.run_frame(1.0 / 60.0);
            },
            [&] { return diorama->landscape().is_ready() && !diorama->landscape().is_generating(); });
    }
    // A few frames of a tick each, so that ticks compute while the test goes on.
    void tick_along() {
        for (int i = 0; i < 3; ++i) diorama->frame_update(SimulationLoop::TICK_RATE);
    }
    int mossy_nodes() {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const auto graph = diorama->get_surface_graph();
        return static_cast<int>(std::count_if(graph->moss.begin(), graph->moss.begin() + graph->get_safe_node_count(),
                                              [](float m) { return m > 0.0f; }));
    }
    std::shared_ptr<engine::Mesh> rock_mesh() const { return diorama->nodes().mesh_instance->mesh; }
};

TEST_F(SaveSlotControllerThreaded, ASavedRockComesBackOverItselfAndOverAnotherRock) {
    EXPECT_EQ(diorama->history().persistence().slot_path(), folder / "save_slot.dat");
    glm::vec3 middle;
    {
        std::lock_guard lock(diorama->shared().sim_mutex);
        const auto graph = diorama->get_surface_graph();
        middle = graph->positions[graph->get_safe_node_count() / 2];
    }
    ASSERT_GT(diorama->seed_moss_near(sim::MOSS_SHEET, middle, 1.0f), 10);
    const std::shared_ptr<const sim::VoxelData> rock_a = diorama->get_voxel_data();
    const uint64_t hash_a = sim::hash_grid(*rock_a);
    const size_t vertices_a = rock_mesh()->vertex_count();
    ASSERT_TRUE(diorama->save_game()) << diorama->history().persistence().last_error();
    EXPECT_EQ(fs::file_size(folder / "save_slot.dat"), 6u * 64 * 64 * 64);

    // Over the same rock (no tick has run since the sowing): a new grid object, re-meshed on the spot, the
    // moss carried over node for node.
    const int mossy = mossy_nodes();
    const int moss_shown_before = diorama->nodes().moss_instance_count();
    const std::shared_ptr<engine::Mesh> mesh_before = rock_mesh();
    diorama->history().record_undo_snapshot();
    bool announced = true;
    const auto heard =
        diorama->history().undo_manager().undo_availability_changed.connect([&](bool on) { announced = on; });
    ASSERT_EQ(diorama->load_game(), LoadOutcome::Loaded);
    EXPECT_FALSE(diorama->history().undo_manager().can_undo());
    EXPECT_FALSE(announced);
    EXPECT_NE(diorama->get_voxel_data(), rock_a);
    EXPECT_EQ(sim::hash_grid(*diorama->get_voxel_data()), hash_a);
    EXPECT_NE(rock_mesh(), mesh_before);
    EXPECT_EQ(rock_mesh()->vertex_count(), vertices_a);
    EXPECT_EQ(mossy_nodes(), mossy);
    // No tick has drawn the sown moss yet; the load draws the carried-over moss at once.
    EXPECT_EQ(moss_shown_before, 0);
    EXPECT_GT(diorama->nodes().moss_instance_count(), 0);

    // Over another rock: the grid becomes the saved one, the rock its mesh; the other rock's grid, which a
    // tick may still hold, never changes.
    diorama->_on_reset_requested();
    ASSERT_TRUE(run_until_ready());
    const std::shared_ptr<const sim::VoxelData> rock_b = diorama->get_voxel_data();
    const uint64_t hash_b = sim::hash_grid(*rock_b);
    ASSERT_NE(hash_b, hash_a);
    tick_along();
    ASSERT_EQ(diorama->load_game(), LoadOutcome::Loaded);
    EXPECT_EQ(sim::hash_grid(*diorama->get_voxel_data()), hash_a);
    EXPECT_EQ(sim::hash_grid(*rock_b), hash_b);
    EXPECT_EQ(rock_mesh()->vertex_count(), vertices_a);
    ASSERT_TRUE(diorama->rock_body()->shape());
    EXPECT_EQ(diorama->rock_body()->shape()->triangle_count(), rock_mesh()->triangle_count());
    std::lock_guard lock(diorama->shared().sim_mutex);
    EXPECT_EQ(diorama->get_surface_graph()->get_node_count(), static_cast<int>(vertices_a));
}

// Every load that cannot or may not go ahead leaves grid, graph, rock and undo history as they were.
TEST_F(SaveSlotControllerThreaded, ALoadThatCannotGoAheadChangesNothing) {
    const size_t n = diorama->get_voxel_data()->voxel_count();
    sim::VoxelData air(64, 64, 64);
    const std::vector<uint8_t> air_slot = encode_save_slot(air);
    std::vector<uint8_t> cut_slot = encode_save_slot(*diorama->get_voxel_data());
    cut_slot.resize(4 * n - 1);
    std::vector<uint8_t> nan_slot(4 * n);
    for (size_t i = 0; i < n; ++i) nan_slot[4 * i + 3] = 0x7F, nan_slot[4 * i + 2] = 0xC0;  // quiet NaN

    struct Case {
        const char* name;
        const std::vector<uint8_t>* slot;  // null: none on disc
        bool generating, epoch;
        LoadOutcome expected;
    };
    const Case cases[] = {
        {"no slot", nullptr, false, false, LoadOutcome::NoSaveSlot},
        {"densities cut short", &cut_slot, false, false, LoadOutcome::Unreadable},
        {"all air", &air_slot, false, false, LoadOutcome::NoStone},
        {"all NaN", &nan_slot, false, false, LoadOutcome::NoStone},
        {"while a landscape is generated", &air_slot, true, false, LoadOutcome::RefusedWhileGenerating},
        {"during an epoch", &air_slot, false, true, LoadOutcome::RefusedDuringEpoch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "save_slot.dat");
        if (c.slot) write_bytes(folder / "save_slot.dat", *c.slot);
        const auto grid = diorama->get_voxel_data();
        const auto mesh = rock_mesh();
        std::shared_ptr<sim::SurfaceGraph> graph;
        {
            std::lock_guard lock(diorama->shared().sim_mutex);
            graph = diorama->get_surface_graph();
        }
        diorama->history().record_undo_snapshot();
        // A real pipeline or epoch, started now: each runs on until later frames.
        engine::Task running;
        if (c.generating) running = diorama->generate_new_landscape_with_loading();
        if (c.epoch) running = diorama->trigger_long_cycle();
        const int undo_steps = diorama->history().undo_manager().get_history_size();
        tick_along();
        EXPECT_EQ(diorama->load_game(), c.expected);
        EXPECT_EQ(diorama->get_voxel_data(), grid);
        EXPECT_EQ(rock_mesh(), mesh);
        EXPECT_EQ(diorama->history().undo_manager().get_history_size(), undo_steps);
        {
            std::lock_guard lock(diorama->shared().sim_mutex);
            EXPECT_EQ(diorama->get_surface_graph(), graph);
        }
        if (c.generating || c.epoch) {
            ASSERT_TRUE(run_until_done(running));
        }
    }
}

// A load drops a running re-mesh of the old grid (its rock never lands over the loaded one); a load that
// fails leaves the re-mesh to land as it would.
TEST_F(SaveSlotControllerThreaded, OnlyALoadThatSucceedsDropsARunningRemesh) {
    ASSERT_TRUE(diorama->save_game());
    const fs::path slot = folder / "save_slot.dat";
    const fs::path aside = folder / "aside.dat";
    fs::rename(slot, aside);
    const auto frames_until_idle = [&] {
        return test_support::step_until(
            [&] {
                pool.wait_until_all_completed();
                diorama->frame_update(SimulationLoop::TICK_RATE);
            },
            [&] { return !diorama->landscape().is_meshing_in_background(); });
    };

    std::shared_ptr<engine::Mesh> before = rock_mesh();
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(diorama->landscape().is_meshing_in_background());
    EXPECT_EQ(diorama->load_game(), LoadOutcome::NoSaveSlot);
    EXPECT_TRUE(diorama->landscape().is_meshing_in_background());
    ASSERT_TRUE(frames_until_idle());
    EXPECT_NE(rock_mesh(), before) << "the re-mesh landed";

    fs::rename(aside, slot);
    diorama->landscape().request_mesh_update();
    ASSERT_TRUE(diorama->landscape().is_meshing_in_background());
    ASSERT_EQ(diorama->load_game(), LoadOutcome::Loaded);
    EXPECT_FALSE(diorama->landscape().is_meshing_in_background());
    const std::shared_ptr<engine::Mesh> loaded = rock_mesh();
    for (int i = 0; i < 10; ++i) {
        pool.wait_until_all_completed();
        diorama->frame_update(SimulationLoop::TICK_RATE);
    }
    EXPECT_EQ(rock_mesh(), loaded);
}

}  // namespace
}  // namespace verdantia::game
