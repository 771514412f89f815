// Windows windows of a process (EnumWindows) and their capture. PrintWindow
// with PW_RENDERFULLCONTENT draws a covered or hardware-drawn window whole
// into a bitmap of our own; where it draws nothing (Wine only sends
// WM_PRINT, which a window painting in WM_PAINT ignores) the window's own
// device context is copied instead.
#include <windows.h>

#include "platform/window.h"

namespace window {
namespace {

// PrintWindow's flag for the full content, hardware-drawn parts included
// (older SDK headers lack the name).
constexpr UINT RENDER_FULL_CONTENT = 0x00000002;

struct Search {
    DWORD pid;
    HWND best = nullptr;
    std::uint64_t area = 0;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner != s->pid || !IsWindowVisible(hwnd)) {
        return TRUE;
    }
    RECT r{};
    if (!GetWindowRect(hwnd, &r) || r.right <= r.left || r.bottom <= r.top) {
        return TRUE;
    }
    const std::uint64_t area =
        static_cast<std::uint64_t>(r.right - r.left) * static_cast<std::uint64_t>(r.bottom - r.top);
    if (area > s->area) {
        s->area = area;
        s->best = hwnd;
    }
    return TRUE;
}

// A capture of one colour only is what an empty PrintWindow leaves.
bool one_colour(const std::vector<std::uint8_t>& bgra) {
    for (size_t i = 4; i + 3 < bgra.size(); i += 4) {
        if (bgra[i] != bgra[0] || bgra[i + 1] != bgra[1] || bgra[i + 2] != bgra[2]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::uint64_t> _hwnd_for_pid(int pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    Search s{static_cast<DWORD>(pid)};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
    if (s.best == nullptr) {
        return std::nullopt;
    }
    return reinterpret_cast<std::uint64_t>(s.best);
}

bool _off_screen(int pid) {
    if (pid <= 0) {
        return false;
    }
    // A minimised window stays visible to the system, as an icon.
    struct Shown {
        DWORD pid;
        bool shown = false;
        bool minimised = false;
    } st{static_cast<DWORD>(pid)};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* st = reinterpret_cast<Shown*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == st->pid && IsWindowVisible(hwnd)) {
                (IsIconic(hwnd) ? st->minimised : st->shown) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&st));
    return st.minimised && !st.shown;
}

std::optional<RgbImage> _capture(std::uint64_t handle) {
    const HWND hwnd = reinterpret_cast<HWND>(handle);
    RECT r{};
    if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &r)) {
        return std::nullopt;
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > CAPTURE_LIMIT) {
        return std::nullopt;
    }
    const HDC window_dc = GetWindowDC(hwnd);
    if (window_dc == nullptr) {
        return std::nullopt;
    }
    const HDC memory_dc = CreateCompatibleDC(window_dc);
    const HBITMAP bitmap = memory_dc != nullptr ? CreateCompatibleBitmap(window_dc, width, height) : nullptr;
    const HGDIOBJ previous = bitmap != nullptr ? SelectObject(memory_dc, bitmap) : nullptr;
    std::vector<std::uint8_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    auto copy_out = [&] {
        // GetDIBits wants the bitmap deselected.
        SelectObject(memory_dc, previous);
        const int lines =
            GetDIBits(memory_dc, bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS);
        SelectObject(memory_dc, bitmap);
        return lines > 0;
    };
    bool ok = false;
    if (previous != nullptr) {
        const bool printed = PrintWindow(hwnd, memory_dc, RENDER_FULL_CONTENT) || PrintWindow(hwnd, memory_dc, 0);
        ok = printed && copy_out();
        if (!ok || one_colour(bgra)) {
            ok = BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY) && copy_out();
        }
    }
    if (previous != nullptr) {
        SelectObject(memory_dc, previous);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memory_dc != nullptr) {
        DeleteDC(memory_dc);
    }
    ReleaseDC(hwnd, window_dc);
    if (!ok) {
        return std::nullopt;
    }
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t p = 0, n = static_cast<size_t>(width) * height; p < n; ++p) {
        image.rgb[p * 3] = bgra[p * 4 + 2];
        image.rgb[p * 3 + 1] = bgra[p * 4 + 1];
        image.rgb[p * 3 + 2] = bgra[p * 4];
    }
    return image;
}

}  // namespace window
