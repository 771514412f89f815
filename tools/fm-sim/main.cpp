// fm-sim: Football Manager 26 as the readers see it from outside. It lays a
// career out in its memory, loads a module from the game's folder, prints
// where everything is, and waits for commands on standard input until "quit"
// or SIGTERM.
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "hostile.h"
#include "layout.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::json;  // ordered_json looks keys up linearly: too slow for 200,000 anchors

volatile std::sig_atomic_t g_term = 0;
std::atomic<bool> g_stop{false};

void on_term(int) {
    g_term = 1;
}

const char* const USAGE =
    "usage: fm.exe [--career FILE] [--synthetic N [--squads S]] [--seed K] [--pad-gib G]\n"
    "              [--hostile SEED] [--edition NAME | --demo] [--game-dir DIR] [--print-layout]\n"
    "              [--exit-with-parent] [--no-window] [--size WxH] [--show UID]\n";

struct Options {
    std::string career;
    std::size_t synthetic = 0;
    std::size_t squads = 0;
    std::uint64_t seed = 1;
    double pad_gib = 0;
    std::optional<std::uint64_t> hostile;
    std::string edition = "Football Manager 26";
    std::string game_dir;
    bool print_layout = false;
    bool exit_with_parent = false;
    bool window = true;
    screen::Options screen;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
            if (std::sscanf(v.c_str(), "%dx%d", &o.screen.width, &o.screen.height) != 2 || o.screen.width <= 0 ||
                o.screen.height <= 0) {
                std::cerr << "--size needs WIDTHxHEIGHT\n" << USAGE;
                std::exit(2);
            }
        } else if (a == "--show") {
            o.screen.show = std::stoll(value());
        } else {
            std::cerr << "unknown option " << a << "\n" << USAGE;
            std::exit(2);
        }
    }
    return o;
}

// The game's plug-in module, in the edition's folder, mapped as a loaded
// module is.
std::string load_module(const fs::path& root, const std::string& edition) {
    const fs::path dir = root / "steamapps" / "common" / edition;
    fs::create_directories(dir);
    const fs::path file = dir / "game_plugin.dll";
    {
        std::ofstream out(file, std::ios::binary);
        std::string image(64 * 1024, '\0');
        image.replace(0, 2, "MZ");
        out << image;
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr || ::mmap(nullptr, 64 * 1024, PROT_READ, MAP_PRIVATE, fileno(f), 0) == MAP_FAILED) {
        throw std::runtime_error("cannot load " + file.string());
    }
    std::fclose(f);  // the mapping stays
    return file.string();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::signal(SIGTERM, on_term);
    std::signal(SIGINT, on_term);
    if (o.exit_with_parent) {
        // A test that dies must not leave its game behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
    fs::path root = o.game_dir;
    bool own_root = false;
    // The window needs a display; without one it runs as a process only.
    const bool use_window = o.window && std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != 0;
    std::vector<screen::Person> shown;
    ojson out;
    out["pid"] = ::getpid();
    try {
        if (root.empty()) {
            std::string tmpl = (fs::temp_directory_path() / "fm-sim-XXXXXX").string();
            if (::mkdtemp(tmpl.data()) == nullptr) {
                throw std::runtime_error("cannot make a temporary folder");
            }
            root = tmpl;
            own_root = true;
        }
        out["module"] = load_module(root, o.edition);
        nlohmann::json career;
        if (!o.career.empty()) {
            std::ifstream in(o.career);
            if (!in) {
                throw std::runtime_error("cannot read " + o.career);
            }
            career = nlohmann::json::parse(in);
        } else if (o.synthetic > 0) {
            career = layout::synthetic_career(o.synthetic, o.squads, o.seed);
        }
        if (use_window) {
            shown = screen::persons_of(career);
        }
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
        std::cerr << "fm-sim: " << e.what() << "\n";
        if (own_root) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        return 1;
    }
    out["window"] = use_window;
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
    std::cout << out.dump() << std::endl;
    out = nullptr;

    bool input = true;
    std::string line;
    while (g_term == 0) {
        pollfd p{0, POLLIN, 0};
        if (!input || ::poll(&p, 1, 100) <= 0) {
            if (!input) {
                ::usleep(100 * 1000);
            }
            continue;
        }
        if (!std::getline(std::cin, line)) {
            input = false;  // no more commands; run until told to end
            continue;
        }
        if (line == "quit") {
            break;
        }
        if (line == "pid") {
            std::cout << ojson{{"pid", ::getpid()}}.dump() << std::endl;
        } else if (!line.empty()) {
            std::cout << ojson{{"error", "unknown command: " + line}}.dump() << std::endl;
        }
    }
    g_stop = true;
    if (own_root) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}
