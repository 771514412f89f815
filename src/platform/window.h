#pragma once
// The game's window and a capture of its content. A capture covers the whole
// window even when other windows cover it, without raising it or taking the
// focus.
#include <cstdint>
#include <optional>
#include <vector>

namespace window {

// Pixels as RGB bytes, rows top to bottom without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Captures above this many pixels are refused.
inline constexpr std::uint64_t CAPTURE_LIMIT = 40000000;

// The largest viewable top-level window of process `pid` (a later window
// wins only when strictly larger; area 0 never), or nothing. Nothing as well
// when there is no display at all. On X11 the window manager's client list
// is asked first, then the window tree.
std::optional<std::uint64_t> _hwnd_for_pid(int pid);

// Whether the process's window is off screen: none of its top-level windows
// is shown, and one of them is minimised or lies on another desktop than the
// current one. Its content then cannot be read as the game shows it.
bool _off_screen(int pid);

// The window's whole content with (0, 0) at its top-left, or nothing.
std::optional<RgbImage> _capture(std::uint64_t hwnd);

}  // namespace window
