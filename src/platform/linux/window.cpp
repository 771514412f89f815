// X11 windows of a process (_NET_WM_PID) and their capture through
// XComposite, with a plain image read where the server has no Composite.
//
// A window's covered parts exist only while the window is redirected, and a
// redirection lasts as long as the connection that made it. So one
// process-wide connection redirects each captured window once (automatic
// redirection: it still shows on screen as before) and keeps it so; the
// window repaints into its own pixmap from then on. The first capture of a
// window asks it to repaint and gives it a moment to do so; a window's end
// is watched, since its id may come back for another window. Everything else
// a call creates is freed before it returns.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/window.h"

namespace window {
namespace {

// X errors (a window that vanished between two calls) must not end the
// process: they are noted for the thread that caused them and the call fails.
thread_local bool t_x_error = false;
int on_x_error(Display*, XErrorEvent*) {
    t_x_error = true;
    return 0;
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(on_x_error);
    });
    return DisplayPtr(XOpenDisplay(nullptr));
}

std::optional<long> wm_pid(Display* d, Window w, Atom net_wm_pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(d, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

// Walks the tree below `w`. A window that carries _NET_WM_PID is a client's
// top-level window (its children are the client's own); window-manager frames
// in between are descended through.
void walk(Display* d, Window w, Atom net_wm_pid, long pid, int depth, std::optional<Window>& best,
          std::uint64_t& best_area) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (depth > 8 || !XQueryTree(d, w, &root, &parent, &children, &n)) {
        return;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const Window c = children[i];
        if (auto owner = wm_pid(d, c, net_wm_pid)) {
            XWindowAttributes a;
            if (*owner == pid && XGetWindowAttributes(d, c, &a) && a.map_state == IsViewable) {
                const auto area = static_cast<std::uint64_t>(a.width) * static_cast<std::uint64_t>(a.height);
                if (area > best_area) {
                    best = c;
                    best_area = area;
                }
            }
            continue;
        }
        walk(d, c, net_wm_pid, pid, depth + 1, best, best_area);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// The image's pixels as RGB, whatever the visual's masks.
RgbImage to_rgb(XImage* img) {
    RgbImage out;
    out.width = img->width;
    out.height = img->height;
    out.rgb.resize(static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 3);
    const bool fast = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                      img->green_mask == 0x00FF00 && img->blue_mask == 0x0000FF;
    std::uint8_t* o = out.rgb.data();
    for (int y = 0; y < img->height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint8_t*>(img->data) + static_cast<size_t>(y) * img->bytes_per_line;
        for (int x = 0; x < img->width; ++x, o += 3) {
            if (fast) {
                o[0] = row[x * 4 + 2];
                o[1] = row[x * 4 + 1];
                o[2] = row[x * 4 + 0];
                continue;
            }
            const unsigned long p = XGetPixel(img, x, y);
            auto channel = [p](unsigned long mask) -> std::uint8_t {
                if (mask == 0) {
                    return 0;
                }
                int shift = 0;
                while (((mask >> shift) & 1UL) == 0) {
                    ++shift;
                }
                const unsigned long max = mask >> shift;
                return static_cast<std::uint8_t>(((p & mask) >> shift) * 255 / max);
            };
            o[0] = channel(img->red_mask);
            o[1] = channel(img->green_mask);
            o[2] = channel(img->blue_mask);
        }
    }
    return out;
}

bool has_composite(Display* d) {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 2;
    return XCompositeQueryExtension(d, &event_base, &error_base) && XCompositeQueryVersion(d, &major, &minor) &&
           (major > 0 || minor >= 2);
}

}  // namespace

std::optional<std::uint64_t> _hwnd_for_pid(int pid) {
    DisplayPtr d = open_display();
    if (!d) {
        return std::nullopt;
    }
    t_x_error = false;
    const Atom net_wm_pid = XInternAtom(d.get(), "_NET_WM_PID", True);
    if (net_wm_pid == None) {
        return std::nullopt;
    }
    std::optional<Window> best;
    std::uint64_t best_area = 0;
    for (int s = 0; s < ScreenCount(d.get()); ++s) {
        walk(d.get(), RootWindow(d.get(), s), net_wm_pid, pid, 0, best, best_area);
    }
    return best ? std::optional<std::uint64_t>(*best) : std::nullopt;
}

std::optional<RgbImage> _capture(std::uint64_t hwnd) {
    static std::mutex keeper_lock;
    static Display* keeper = nullptr;  // lives with the process: it holds the redirections
    static std::set<Window> redirected;
    std::lock_guard lock(keeper_lock);
    if (keeper == nullptr) {
        keeper = open_display().release();
        if (keeper == nullptr) {
            return std::nullopt;
        }
    }
    Display* d = keeper;
    t_x_error = false;
    // A destroyed window's id can be handed to a new window of another game
    // process, which is not redirected; the keeper watches its windows' ends
    // so such an id gets redirected again.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == DestroyNotify) {
            redirected.erase(event.xdestroywindow.window);
        }
    }
    const auto w = static_cast<Window>(hwnd);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || t_x_error || a.width <= 0 || a.height <= 0 ||
        static_cast<std::uint64_t>(a.width) * static_cast<std::uint64_t>(a.height) > CAPTURE_LIMIT) {
        return std::nullopt;
    }
    const auto width = static_cast<unsigned>(a.width);
    const auto height = static_cast<unsigned>(a.height);
    if (has_composite(d) && redirected.insert(w).second) {
        XSelectInput(d, w, StructureNotifyMask);
        XCompositeRedirectWindow(d, w, CompositeRedirectAutomatic);
        // An expose of the whole window, so that it repaints into its own
        // pixmap what other windows covered.
        XEvent expose{};
        expose.xexpose.type = Expose;
        expose.xexpose.window = w;
        expose.xexpose.width = a.width;
        expose.xexpose.height = a.height;
        XSendEvent(d, w, False, ExposureMask, &expose);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Reading a redirected window reads its own pixmap, covered parts included;
    // without Composite it reads what the screen shows.
    XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    XSync(d, False);
    if (img == nullptr || t_x_error) {
        if (img != nullptr) {
            XDestroyImage(img);
        }
        redirected.erase(w);
        return std::nullopt;
    }
    RgbImage out = to_rgb(img);
    XDestroyImage(img);
    return out;
}

}  // namespace window
