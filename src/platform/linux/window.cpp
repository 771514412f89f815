// X11 windows of a process (_NET_WM_PID, through the window manager's client
// list or the window tree), whether they are off screen, and their capture through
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

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

// A property of 32-bit items (CARDINAL, ATOM, WINDOW) as a list; empty when
// the window does not carry it in that form.
std::vector<unsigned long> items(Display* d, Window w, Atom property, Atom type, long most = 4096) {
    std::vector<unsigned long> out;
    if (property == None) {
        return out;
    }
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, most, False, type, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actual == type && format == 32) {
            // Xlib hands 32-bit items over as longs, sign-extended: a sticky
            // window's desktop 0xFFFFFFFF would come back as all ones.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                out.push_back(values[i] & 0xFFFFFFFFUL);
            }
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return out;
}

struct Atoms {
    Atom net_wm_pid, client_list, wm_state_net, hidden, wm_desktop, current_desktop, wm_state;
    explicit Atoms(Display* d)
        : net_wm_pid(XInternAtom(d, "_NET_WM_PID", True)),
          client_list(XInternAtom(d, "_NET_CLIENT_LIST", True)),
          wm_state_net(XInternAtom(d, "_NET_WM_STATE", True)),
          hidden(XInternAtom(d, "_NET_WM_STATE_HIDDEN", True)),
          wm_desktop(XInternAtom(d, "_NET_WM_DESKTOP", True)),
          current_desktop(XInternAtom(d, "_NET_CURRENT_DESKTOP", True)),
          wm_state(XInternAtom(d, "WM_STATE", True)) {}
};

std::optional<long> wm_pid(Display* d, Window w, Atom net_wm_pid) {
    const auto v = items(d, w, net_wm_pid, XA_CARDINAL, 1);
    return v.size() == 1 ? std::optional<long>(static_cast<long>(v[0])) : std::nullopt;
}

// The top-level windows of `pid`: those of the window manager's client list,
// then those of the tree below the roots. A window that carries
// _NET_WM_PID is a client's top-level window (its children are the client's
// own) when the pid is the one sought; a window manager's frame may carry
// the manager's own pid, so other windows are descended through.
void walk(Display* d, Window w, Atom net_wm_pid, long pid, int depth, std::vector<Window>& out) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (depth > 8 || !XQueryTree(d, w, &root, &parent, &children, &n)) {
        return;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const Window c = children[i];
        if (wm_pid(d, c, net_wm_pid) == pid) {
            out.push_back(c);
            continue;
        }
        walk(d, c, net_wm_pid, pid, depth + 1, out);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

std::vector<Window> clients_of(Display* d, const Atoms& atoms, long pid, bool with_tree) {
    std::vector<Window> out;
    for (int s = 0; s < ScreenCount(d); ++s) {
        for (unsigned long c : items(d, RootWindow(d, s), atoms.client_list, XA_WINDOW)) {
            if (wm_pid(d, static_cast<Window>(c), atoms.net_wm_pid) == pid) {
                out.push_back(static_cast<Window>(c));
            }
        }
    }
    if (with_tree) {
        for (int s = 0; s < ScreenCount(d); ++s) {
            walk(d, RootWindow(d, s), atoms.net_wm_pid, pid, 0, out);
        }
    }
    return out;
}

// The largest viewable window of `candidates`; a later one only when
// strictly larger.
std::optional<Window> largest_viewable(Display* d, const std::vector<Window>& candidates) {
    std::optional<Window> best;
    std::uint64_t best_area = 0;
    for (const Window c : candidates) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, c, &a) && a.map_state == IsViewable) {
            const auto area = static_cast<std::uint64_t>(a.width) * static_cast<std::uint64_t>(a.height);
            if (area > best_area) {
                best = c;
                best_area = area;
            }
        }
    }
    return best;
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
    const Atoms atoms(d.get());
    if (atoms.net_wm_pid == None) {
        return std::nullopt;
    }
    // The window manager knows its clients; a display without one has only
    // the tree.
    auto best = largest_viewable(d.get(), clients_of(d.get(), atoms, pid, false));
    if (!best) {
        best = largest_viewable(d.get(), clients_of(d.get(), atoms, pid, true));
    }
    return best ? std::optional<std::uint64_t>(*best) : std::nullopt;
}

bool _off_screen(int pid) {
    DisplayPtr d = open_display();
    if (!d) {
        return false;
    }
    t_x_error = false;
    const Atoms atoms(d.get());
    if (atoms.net_wm_pid == None) {
        return false;
    }
    bool away = false;
    for (const Window w : clients_of(d.get(), atoms, pid, true)) {
        const auto state = items(d.get(), w, atoms.wm_state_net, XA_ATOM);
        const auto icccm = atoms.wm_state == None ? std::vector<unsigned long>{}
                                                  : items(d.get(), w, atoms.wm_state, atoms.wm_state, 2);
        const bool minimised = std::find(state.begin(), state.end(), atoms.hidden) != state.end() ||
                               (!icccm.empty() && icccm[0] == IconicState);
        // 0xFFFFFFFF: shown on every desktop.
        const auto desktop = items(d.get(), w, atoms.wm_desktop, XA_CARDINAL, 1);
        bool elsewhere = false;
        if (desktop.size() == 1 && desktop[0] != 0xFFFFFFFFUL) {
            const Window root = RootWindow(d.get(), DefaultScreen(d.get()));
            const auto current = items(d.get(), root, atoms.current_desktop, XA_CARDINAL, 1);
            elsewhere = current.size() == 1 && current[0] != desktop[0];
        }
        XWindowAttributes a;
        const bool viewable = XGetWindowAttributes(d.get(), w, &a) && a.map_state == IsViewable;
        if (viewable && !minimised && !elsewhere) {
            return false;  // one window on screen is enough
        }
        away = away || minimised || elsewhere;
    }
    return away;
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
