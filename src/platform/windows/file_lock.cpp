#include "platform/file_lock.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace file_lock {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Paths longer than MAX_PATH only open in their extended-length form.
std::wstring extended(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path;
    }
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        return path;
    }
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(got);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string message(DWORD code) {
    char* text = nullptr;
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

HANDLE open_lock_file(const std::wstring& path) {
    // Shared for every access so that other holders can open it to wait;
    // delete sharing lets the folder be removed while nobody holds the lock.
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Exclusive::Exclusive(const std::string& lock_path) : _handle(0) {
    const std::wstring path = wide(lock_path);
    HANDLE h = open_lock_file(path);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILENAME_EXCED_RANGE) {
            h = open_lock_file(extended(path));
        }
        if (h == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open the lock file " + lock_path + ": " + message(::GetLastError()));
        }
    }
    OVERLAPPED ov{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(h);
        throw std::runtime_error("cannot lock " + lock_path + ": " + message(code));
    }
    _handle = reinterpret_cast<std::intptr_t>(h);
}

Exclusive::~Exclusive() {
    HANDLE h = reinterpret_cast<HANDLE>(_handle);
    OVERLAPPED ov{};
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov);
    ::CloseHandle(h);
}

}  // namespace file_lock
