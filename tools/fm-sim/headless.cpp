// Standard input is read on a thread of its own, so that the loop can stop on
// a signal on every system without waiting for a line.
#include "headless.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "sim_system.h"

namespace headless {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Where the application looks for the bridge file: the roaming folder
// (APPDATA when set) / FM26Visarro / current_player.txt.
fs::path bridge_path() {
    for (const char* var : {"APPDATA", "XDG_CONFIG_HOME"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != 0) {
            return fs::path(v) / "FM26Visarro" / "current_player.txt";
        }
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".config" / "FM26Visarro" / "current_player.txt";
}

void write_bridge(std::int64_t index) {
    const fs::path path = bridge_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << "idx:" << index;
        if (!out) {
            return;
        }
    }
    fs::rename(tmp, path, ec);
}

void reply(const json& j) {
    std::cout << j.dump() << std::endl;
}

// Lines of standard input as they come; `done` once it has ended.
struct Input {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> lines;
    bool done = false;
};

}  // namespace

int run(std::vector<screen::Person> persons, const std::string& ready, volatile std::sig_atomic_t& term,
        bool end_with_input) {
    std::cout << ready << std::endl;
    auto input = std::make_shared<Input>();
    std::thread([input] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard<std::mutex> lock(input->m);
            input->lines.push_back(line);
            input->cv.notify_one();
        }
        std::lock_guard<std::mutex> lock(input->m);
        input->done = true;
        input->cv.notify_one();
    }).detach();

    auto find = [&](std::int64_t uid) -> const screen::Person* {
        for (const screen::Person& p : persons) {
            if (p.uid == uid) {
                return &p;
            }
        }
        return nullptr;
    };
    const screen::Person* shown = nullptr;
    bool bridged = false;
    auto last_touch = std::chrono::steady_clock::now();
    while (term == 0) {
        std::optional<std::string> line;
        {
            std::unique_lock<std::mutex> lock(input->m);
            input->cv.wait_for(lock, std::chrono::milliseconds(100),
                               [&] { return !input->lines.empty() || (end_with_input && input->done); });
            if (!input->lines.empty()) {
                line = std::move(input->lines.front());
                input->lines.pop_front();
            } else if (input->done && end_with_input) {
                break;
            }
        }
        if (bridged && shown != nullptr && std::chrono::steady_clock::now() - last_touch > std::chrono::seconds(2)) {
            write_bridge(shown->index);
            last_touch = std::chrono::steady_clock::now();
        }
        if (!line) {
            continue;
        }
        if (!line->empty() && line->back() == '\r') {
            line->pop_back();  // a Windows console's line end
        }
        std::istringstream in(*line);
        std::string word;
        in >> word;
        if (word == "quit") {
            break;
        }
        if (word == "pid") {
            reply({{"pid", sim_system::pid()}});
        } else if (word == "show" || word == "bridge" || word == "open") {
            std::int64_t uid = 0;
            in >> uid;
            const screen::Person* p = find(uid);
            if (p == nullptr) {
                reply({{"error", "no person " + std::to_string(uid)}});
                continue;
            }
            shown = p;
            bridged = word != "show";
            if (word == "show") {
                reply({{"shown", uid}});
                continue;
            }
            write_bridge(p->index);
            last_touch = std::chrono::steady_clock::now();
            reply({{word == "open" ? "opened" : "shown", uid}, {"bridge", bridge_path().string()}});
        } else if (word == "hide" || word == "header") {
            std::string text;
            std::getline(in >> std::ws, text);
            shown = nullptr;
            bridged = false;
            reply(word == "hide" ? json{{"shown", nullptr}} : json{{"header", text}});
        } else if (!word.empty()) {
            reply({{"error", "unknown command: " + *line}});
        }
    }
    return 0;
}

}  // namespace headless
