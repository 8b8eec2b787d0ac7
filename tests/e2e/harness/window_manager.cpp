/*
 * Starts a real window manager and waits until it is ready, or lets the test's own connection play
 * parts of that role. The constructor waits in two stages, first for the manager to claim the
 * screen and then for the root's child windows to stop changing, and throws with the log's text if
 * either fails. The free functions take over map requests, wait for one, and ask the manager to
 * close a window.
 */
#include "harness/window_manager.hpp"

#include <stdexcept>

#include "harness/artifacts.hpp"
#include "harness/wait.hpp"
#include "harness/x_client.hpp"
#include "kit/window_lookup.hpp"

namespace e2e {

namespace {

bool manages_screen(Display* dpy)
{
    XWindowAttributes root{};
    // all_event_masks joins the selections of all clients. The server grants substructure
    // redirection on a window to one client at a time, so the bit being set means that some
    // manager holds the root.
    if (XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root) == 0 ||
        (root.all_event_masks & SubstructureRedirectMask) == 0) {
        return false;
    }
    return get_property(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False))
        .has_value();
}

} // namespace

WindowManager::WindowManager(const std::vector<std::string>& command, const std::string& display,
                             Display* dpy)
{
    // The name also forms the log and home paths; at() throws on an empty command.
    const std::string name = command.at(0);
    log_path_ = artifact_path(name + ".log").string();
    const std::string home = (artifact_dir() / (name + "-home")).string();
    std::filesystem::create_directories(home);
    process_ = Process::start(command, {{"DISPLAY", display}, {"HOME", home}}, log_path_, log_path_);
    const bool ready = poll_until(
        [&] {
            // An early exit ends the wait as "ready"; the check after the second wait turns it
            // into the error.
            if (process_.poll()) {
                return true;
            }
            return manages_screen(dpy);
        },
        std::chrono::seconds(30));
    // NOTE: a manager may make windows of its own (menus, pop-ups) after it
    // has claimed the screen; the program's window must be the first one
    // made after this returns, so the manager's set must have stopped
    // changing for a second first.
    std::vector<Window> windows = child_windows(dpy, DefaultRootWindow(dpy));
    int unchanged = 0;
    const bool settled = ready && poll_until(
                                      [&] {
                                          std::vector<Window> now =
                                              child_windows(dpy, DefaultRootWindow(dpy));
                                          // Ten equal polls 100 ms apart make up the second. A
                                          // window that appears at poll 7 resets the count, so the
                                          // wait then ends at poll 17 at the earliest.
                                          unchanged = now == windows ? unchanged + 1 : 0;
                                          windows = std::move(now);
                                          return unchanged >= 10;
                                      },
                                      std::chrono::seconds(30), std::chrono::milliseconds(100));
    // Polled again because a manager that died would also leave the window set unchanged.
    if (!settled || process_.poll()) {
        throw std::runtime_error(
            name + " did not come up: " + (process_.poll() ? process_.poll()->describe() : "timed out") +
            "; " + log());
    }
}

std::string WindowManager::log() const
{
    return read_file(log_path_);
}

void redirect_map_requests(Display* dpy)
{
    // Replaces any mask dpy had on the root; the server refuses it with an error while another
    // client holds the redirection.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureRedirectMask);
    XSync(dpy, False);
}

bool wait_for_map_request(Display* dpy, Window window, std::chrono::milliseconds timeout)
{
    return poll_until(
        [&] {
            XEvent event;
            // Takes MapRequests of other windows off the queue and drops them, so wait for windows
            // in the order in which they ask to be mapped.
            while (XCheckTypedEvent(dpy, MapRequest, &event)) {
                if (event.xmaprequest.window == window) {
                    return true;
                }
            }
            XSync(dpy, False);
            return false;
        },
        timeout);
}

void request_close(Display* dpy, Window window)
{
    // Source 1: from a pager or task bar.
    XEvent event = client_message(dpy, window, "_NET_CLOSE_WINDOW", {CurrentTime, 1, 0, 0, 0});
    // Sent to the root with the substructure masks, since the manager listens there; the window to
    // close is named inside the event.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy, False);
}

} // namespace e2e
