#pragma once
// What every fuzz target shares: a private folder standing in for the user's
// folders (APPDATA, LOCALAPPDATA, USERPROFILE, HOME, XDG_CONFIG_HOME, TMPDIR),
// so the code under test reads and writes only there, small file helpers, and
// the one way a target reports a broken promise (an abort the fuzzer records
// as a crash, with the reason on the error stream).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace fuzz_sandbox {

// The folder, made on first use (in memory when /dev/shm exists) and removed
// when the process ends normally.
const QString& root();
QString path(const QString& relative);

// Empties a folder of the sandbox (made when missing).
void reset_dir(const QString& dir);
void write(const QString& file, const QByteArray& bytes);
std::optional<QByteArray> read(const QString& file);

QByteArray bytes(const std::uint8_t* data, std::size_t size);
// The part before the first `separator` and the part after it; everything is
// the first part when there is no separator.
std::pair<QByteArray, QByteArray> split(const QByteArray& input, char separator);

// A promise of the code under test does not hold: prints and aborts.
[[noreturn]] void fail(const char* what, const QByteArray& detail = {});
inline void check(bool ok, const char* what, const QByteArray& detail = {}) {
    if (!ok) {
        fail(what, detail);
    }
}

}  // namespace fuzz_sandbox
