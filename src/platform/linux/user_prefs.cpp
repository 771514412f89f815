// The preference store on Linux: the Wine prefix's user.reg file, read whole
// and replaced atomically, keeping the file's permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/user_prefs.h"
#include "platform/wine_prefix.h"

namespace user_prefs {
namespace {

bool replace_file(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string tmp = dir + "/.user.reg-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::stat(path.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        ok = w > 0;
        done += ok ? static_cast<size_t>(w) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace

std::optional<std::vector<Value>> read_key(const std::string& user_reg, const std::string& key) {
    auto text = _file_text(user_reg);
    return text ? _parse_key(*text, key) : std::nullopt;
}

WriteStatus write_dword(const std::string& user_reg, const std::string& key, const std::string& name,
                        std::uint32_t value) {
    return _write_dword_in_file(user_reg, key, name, value, replace_file);
}

bool set_dword(const std::string& user_reg, const std::string& key, const std::string& name, std::uint32_t value) {
    return write_dword(user_reg, key, name, value) == WriteStatus::written;
}

bool held_by_owner(const std::string& user_reg) {
    const std::string prefix = std::filesystem::path(user_reg).parent_path().string();
    return !prefix.empty() && wine_prefix::server_running(prefix);
}

}  // namespace user_prefs
