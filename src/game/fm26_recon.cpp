// Game process discovery: every "fm.exe", the first whose modules come from
// a Football Manager 26 folder.
#include "game/fm26_recon.h"

#include <algorithm>
#include <cctype>

#include "platform/process.h"
#include "platform/process_memory.h"

namespace fm26_recon {

bool _is_fm26_path(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("football manager 26") != std::string::npos;
}

std::optional<int> _first_fm26(const std::vector<int>& pids) {
    // pids_by_name also accepts "fm"; only an executable named exactly fm.exe
    // is the game.
    for (const int pid : pids) {
        std::string name = process::_executable_name_of(pid);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name != "fm.exe") {
            continue;
        }
        for (const process::Module& m : process::_modules(pid)) {
            if (_is_fm26_path(m.path)) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

std::optional<int> find_fm26_pid() {
    return _first_fm26(process::pids_by_name({"fm.exe"}));
}

std::optional<std::string> memory_refusal() {
    for (const int pid : process::pids_by_name({"fm.exe"})) {
        try {
            process_memory::ProcMem mem(pid);
            mem.close();
        } catch (const process_memory::OpenError& e) {
            // A game that ended meanwhile refuses nothing.
            const std::vector<int> still = process::pids_by_name({"fm.exe"});
            if (std::find(still.begin(), still.end(), pid) != still.end()) {
                return std::string(e.what());
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace fm26_recon
