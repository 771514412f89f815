// fm-sim: Football Manager 26 as the readers see it from outside. It lays a
// career out in its memory, loads a module from the game's folder, prints
// where everything is, and waits for commands on standard input until "quit"
// or SIGTERM.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "headless.h"
#include "hostile.h"
#include "layout.h"
#include "screen.h"
#include "sim_system.h"

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::json;  // ordered_json looks keys up linearly: too slow for 200,000 anchors

// The handler does nothing but set this flag, since a signal handler may safely write little more
// than a volatile sig_atomic_t. The run loops get it by reference; the window's loop looks at it
// on each 50 ms frame tick and then quits.
volatile std::sig_atomic_t g_term = 0;
// Handed to hostile::start and set once the run loop has returned. It is atomic so that it can be
// read from another thread while main writes it.
std::atomic<bool> g_stop{false};

void on_term(int) {
    g_term = 1;
}

const char* const USAGE =
    "usage: fm.exe [--career FILE] [--synthetic N [--squads S]] [--seed K] [--pad-gib G]\n"
    "              [--hostile SEED] [--edition NAME | --demo] [--game-dir DIR] [--print-layout]\n"
    "              [--exit-with-parent] [--no-window] [--size WxH] [--show UID] [--arena-base ADDR]\n";

// The defaults describe a start without arguments: no career, no padding, seed 1 and a window if a
// display allows it.
struct Options {
    std::string career;
    std::size_t synthetic = 0;
    std::size_t squads = 0;
    std::uint64_t seed = 1;
    double pad_gib = 0;
    // Optional, so that seed 0 is a valid request and differs from the option not being given.
    std::optional<std::uint64_t> hostile;
    std::string edition = "Football Manager 26";
    std::string game_dir;
    bool print_layout = false;
    bool exit_with_parent = false;
    bool window = true;
    std::uint64_t arena_base = 0;
    // Kept apart from arena_base because 0 is also what arena_base holds when no address was
    // given.
    bool arena_given = false;
    screen::Options screen;
};

// Reads the options left to right, so a repeated option keeps its last value, and --demo and
// --edition overwrite each other. A missing value or an unknown option ends the process with
// status 2 before anything is set up.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not read it as an option.
        // With "--seed 7" at i = 1 it returns argv[2] and leaves i at 2, and the loop goes on at
        // 3.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n" << USAGE;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--career") {
            o.career = value();
        } else if (a == "--synthetic") {
            o.synthetic = std::stoul(value());
        } else if (a == "--squads") {
            o.squads = std::stoul(value());
        } else if (a == "--seed") {
            o.seed = std::stoull(value());
        } else if (a == "--pad-gib") {
            o.pad_gib = std::stod(value());
        } else if (a == "--hostile") {
            o.hostile = std::stoull(value());
        } else if (a == "--edition") {
            o.edition = value();
        } else if (a == "--demo") {
            o.edition = "Football Manager 26 Demo";
        } else if (a == "--game-dir") {
            o.game_dir = value();
        } else if (a == "--print-layout") {
            o.print_layout = true;
        } else if (a == "--exit-with-parent") {
            o.exit_with_parent = true;
        } else if (a == "--no-window") {
            o.window = false;
        } else if (a == "--size") {
            const std::string v = value();
            // Both numbers must be read and be positive: "1920x1080" yields 2 conversions and
            // passes, "1920" yields 1 and is refused, and "0x600" yields 2 but fails on its width
            // of 0.
            if (std::sscanf(v.c_str(), "%dx%d", &o.screen.width, &o.screen.height) != 2 || o.screen.width <= 0 ||
                o.screen.height <= 0) {
                std::cerr << "--size needs WIDTHxHEIGHT\n" << USAGE;
                std::exit(2);
            }
        } else if (a == "--arena-base") {
            // Base 0 lets the prefix choose the number system, so "0x10000" and "65536" give the
            // same address.
            o.arena_base = std::stoull(value(), nullptr, 0);
            o.arena_given = true;
        } else if (a == "--show") {
            o.screen.show = std::stoll(value());
        } else {
            std::cerr << "unknown option " << a << "\n" << USAGE;
            std::exit(2);
        }
    }
    return o;
}

// The game's plug-in module, in the edition's folder, loaded as a module is.
std::string load_module(const fs::path& root, const std::string& edition) {
    const fs::path dir = root / "steamapps" / "common" / edition;
    fs::create_directories(dir);
    const fs::path file = dir / "game_plugin.dll";
    sim_system::load_module(file);
    return file.string();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // Installed before the slow set-up, so a signal during it is only noted and takes effect when
    // a run loop checks g_term.
    std::signal(SIGTERM, on_term);
    std::signal(SIGINT, on_term);
    // A test that dies must not leave its game behind.
    const bool end_with_input = o.exit_with_parent && !sim_system::exit_with_parent();
    // Has to come before lay_out and pad, which take their memory after this point.
    if (o.arena_given) {
        sim_system::set_arena_base(o.arena_base);
    }
    fs::path root = o.game_dir;
    // True only for a temporary folder made here, so the clean-up on each exit path below never
    // deletes a folder passed with --game-dir.
    bool own_root = false;
    // The window needs a display; without one it runs as a process only.
    const bool use_window =
        screen::BUILT && o.window && std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != 0;
    std::vector<screen::Person> shown;
    ojson out;
    out["pid"] = sim_system::pid();
    try {
        if (root.empty()) {
            root = sim_system::make_temp_dir();
            own_root = true;
        }
        out["module"] = load_module(root, o.edition);
        nlohmann::json career;
        // A file wins over --synthetic when both are given. With neither, career stays null and
        // nothing is laid out, but the module is still loaded and the run goes on.
        if (!o.career.empty()) {
            std::ifstream in(o.career);
            if (!in) {
                throw std::runtime_error("cannot read " + o.career);
            }
            career = nlohmann::json::parse(in);
        } else if (o.synthetic > 0) {
            career = layout::synthetic_career(o.synthetic, o.squads, o.seed);
        }
        // Must be taken while career still holds its data, because the fixture is dropped a few
        // lines below.
        shown = screen::persons_of(career);
        layout::Placed placed;
        if (!career.is_null()) {
            placed = layout::lay_out(career);
        }
        career = nullptr;  // the fixture's numbers must not linger in the heap
        if (o.pad_gib > 0) {
            layout::pad(o.pad_gib, o.seed);
        }
        if (o.hostile) {
            hostile::start(*o.hostile, g_stop);
        }
        if (o.print_layout) {
            ojson anchors = ojson::object();
            // JSON object keys are strings, so a uid such as 42 becomes "42"; its value is the
            // list of addresses recorded for it. This copy has to be made before placed is
            // emptied.
            for (const auto& [uid, list] : placed.anchors) {
                anchors[std::to_string(uid)] = list;
            }
            out["anchors"] = anchors;
            out["squads"] = placed.squads;
            out["decoys"] = placed.decoys;
            out["areas"] = placed.areas;
        }
        placed = {};  // its own copies of the addresses would be more referrers to scan
    } catch (const std::exception& e) {
        // The message goes to standard error and no ready line is printed, so a reader of standard
        // output sees it end without one.
        std::cerr << "fm-sim: " << e.what() << "\n";
        if (own_root) {
            // With an error_code, remove_all reports a failed deletion there instead of throwing a
            // filesystem_error out of this handler.
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        return 1;
    }
    out["window"] = use_window;
    // Reached only when the whole set-up succeeded; the line is printed by whichever run function
    // is called below.
    out["ready"] = true;
    if (use_window) {
        const int rc = screen::run(argc, argv, o.screen, std::move(shown), out.dump(), g_term);
        g_stop = true;
        if (own_root) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        return rc;
    }
    const std::string ready = out.dump();
    // Frees the JSON tree once it is text, since with --print-layout it holds the anchor addresses
    // as numbers, like the copies in placed.
    out = nullptr;
    const int rc = headless::run(std::move(shown), ready, g_term, end_with_input);
    // Set before the folder is removed and main returns, so that what was started with g_stop is
    // told to end first.
    g_stop = true;
    if (own_root) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
