#include "shell/shell.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/context/chooser.hpp"
#include "shell/context/driver_settings.hpp"
#include "shell/logical_pixels.hpp"
#include "shell/render/renderer.hpp"
#include "shell/x11/display.hpp"
#include "shell/x11/display_open.hpp"
#include "shell/x11/error_watch.hpp"
#include "shell/x11/icon_property.hpp"
#include "shell/x11/startup_notice.hpp"
#include "shell/x11/window.hpp"
#include "shell/x11/xlib_api.hpp"

struct Shell {
    X11Window window;
    ContextBackend context;
    Renderer renderer;
    WindowInput input;
    float scale = 1.0f;  // physical pixels per logical pixel, from Xft.dpi
    int drawn_width = 0; // the size the renderer was last set up for
    int drawn_height = 0;
    bool driver_warmed_up = false;
    // Why the run ends before the window is closed, once it must.
    std::optional<Message> failure;
    std::string failure_detail;
};

namespace {

// Kept reachable for the whole run: the connection is shared with the GL
// driver, which may still use it from exit handlers.
Shell shell_instance;

// Everything after the display is open: window, context and renderer.
bool set_up(Shell& shell, const WindowConfig& config, std::span<const unsigned long> icon,
            std::string_view startup_id, Display* display, StartFailure& failure)
{
    const int screen = xlib.XDefaultScreen(display);
    shell.scale = read_display_scale(display);

    set_driver_defaults();
    WindowVisual visual;
    if (!choose_context_backend(display, screen, shell.context, failure)) {
        return false;
    }
    const ContextOps& context = *shell.context.ops;
    if (!context.choose_visual(shell.context, config.sample_count, visual, failure)) {
        return false;
    }
    shell.window = create_window(display, visual, config, icon, startup_id);
    if (!context.create_context(shell.context, shell.window.window, failure) ||
        !renderer_init(shell.renderer, context.flavor, context.messages, shell.context,
                       context.get_proc_address, failure)) {
        return false;
    }
    shell.input.width = config.width;
    shell.input.height = config.height;
    show_window(shell.window);
    return true;
}

bool start(Shell& shell, const WindowConfig& config, StartFailure& failure)
{
    // The icon is checked first: an image that does not match its size is
    // a mistake in the program, reported before anything is loaded.
    const IconProperty icon = pack_icon_property(config.icon);
    if (icon.refused >= 0) {
        const IconImage& image = config.icon[static_cast<std::size_t>(icon.refused)];
        failure = {Message::icon_size_mismatch,
                   icon_size_detail(icon.refused, image.width, image.height, image.rgba.size()),
                   {}};
        return false;
    }
    // The launcher's word to this launch, read like DISPLAY. Startup
    // notification asks a launched program to unset it, so that nothing it
    // starts reuses the ID: the program starts nothing, but a library it
    // loads might, so it goes before any is loaded, while there is one thread.
    const std::string startup_id = startup_id_from(std::getenv("DESKTOP_STARTUP_ID"));
    unsetenv("DESKTOP_STARTUP_ID");

    std::string error;
    if (!load_x11_libraries(error)) {
        failure = {Message::x11_backend, error, {}};
        return false;
    }
    std::string why;
    Display* display = open_display(why);
    if (display == nullptr) {
        failure = {Message::open_display, why, {}};
        return false;
    }
    // Held in the shell from here on: a later start failure exits without
    // closing the display (the GL or EGL driver may already share it), and
    // the connection must stay reachable until then, not leak.
    shell.window.display = display;
    exit_when_connection_lost();
    // Until the display is closed, every X error comes to the one watcher,
    // in the phase the connection is in.
    begin_x_error_watch();

    // A request the server refuses during set-up is a start failure, not a
    // reason for Xlib to print its own text and exit. A failure set-up
    // names itself says more than the X error behind it.
    const XErrorTrap trap = begin_x_error_trap(display);
    const bool ready = set_up(shell, config, icon.values, startup_id, display, failure);
    const XErrorRecord x_error = end_x_error_trap(display, trap);
    if (ready && x_error.seen) {
        failure = {Message::x11_request_failed, describe_x_error(display, x_error), {}};
        return false;
    }
    return ready;
}

// From the end of set-up on, X errors are told apart and recorded.
void watch_x_errors(const Shell& shell)
{
    begin_x_error_run(shell.window, shell.context.ops->window_drawable(shell.context));
}

// Acts on what the window and the X errors recorded since the last look
// say; false once the run must end, why in shell.failure.
bool run_goes_on(Shell& shell)
{
    const RunXErrors errors = take_run_x_errors();
    if (shell.failure) {
        return false;
    }
    if (shell.input.destroyed) {
        // Nothing more may be drawn or sent for a window that is gone.
        shell.failure = Message::x_window_destroyed;
    } else if (errors.other.seen) {
        // A request refused that the program cannot do without, or one it
        // does not know: what it shows can no longer be vouched for.
        shell.failure = Message::x11_request_failed_running;
        shell.failure_detail = describe_x_error(shell.window.display, errors.other);
    } else if (errors.sync_failed && shell.window.sync_counter != None) {
        // Synchronised resizing is a courtesy to the window manager, which
        // stops waiting for a counter it is no longer offered: the window
        // resizes unsynchronised, as where XSync is missing, and runs on.
        stop_offering_sync(shell.window, shell.input);
    }
    return !shell.failure;
}

void end_frame(Shell& shell)
{
    renderer_flush(shell.renderer);
    shell.context.ops->swap_buffers(shell.context);
    // The present waits for the server: an error it raised is acted on
    // before anything more is sent (the window gone never gets here).
    if (!run_goes_on(shell)) {
        return;
    }
    after_frame_presented(shell.window, shell.input);
    process_events(shell.window, shell.input);
}

// Whether a frame can be drawn now: nobody can see an unmapped (iconified)
// window, and one larger than the GL can draw (any client may make it up to
// 32767 x 32767) must get no GL call at all.
bool can_draw(const Shell& shell)
{
    return shell.input.mapped && renderer_can_draw(shell.renderer, shell.input.width, shell.input.height);
}

// Blocks for the next event. An error wakes no such wait, so the server
// answers everything sent first: an error still on its way is acted on now,
// not at whatever event comes next. A window manager's sync request is
// answered at once: no frame will come for this size.
void wait_until_drawable(Shell& shell)
{
    xlib.XSync(shell.window.display, False);
    if (run_goes_on(shell)) {
        after_frame_presented(shell.window, shell.input);
        wait_for_events(shell.window, shell.input);
    }
}

void follow_size(Shell& shell)
{
    if (shell.input.width == shell.drawn_width && shell.input.height == shell.drawn_height) {
        return;
    }
    shell.drawn_width = shell.input.width;
    shell.drawn_height = shell.input.height;
    const AreaSize logical = drawing_area_size(shell);
    renderer_resize(shell.renderer, shell.drawn_width, shell.drawn_height, logical.width, logical.height);
}

} // namespace

AreaSize drawing_area_size(const Shell& shell)
{
    return logical_area(shell.input.width, shell.input.height, shell.scale);
}

PointerPosition pointer_position(const Shell& shell)
{
    return logical_pointer(shell.input.pointer_x, shell.input.pointer_y, shell.scale);
}

void clear(Shell& shell, const Color& color)
{
    renderer_clear(shell.renderer, color);
    if (!shell.driver_warmed_up) {
        // NOTE: in the first frame, not at start: that frame sleeps out the
        // rest of its interval after drawing, so the warm-up's compile time
        // comes off the sleep. At start it would delay the first frame by
        // as much (docs/performance.md).
        renderer_warm_up(shell.renderer);
        shell.driver_warmed_up = true;
    }
}

void draw_circle(Shell& shell, float x, float y, float radius, const Color& color)
{
    renderer_queue_circle(shell.renderer, x, y, radius, color);
}

int run_shell(const WindowConfig& config, FrameBody frame_body, void* user)
{
    Shell& shell = shell_instance;
    StartFailure failure{};
    if (!start(shell, config, failure)) {
        report_message(failure.message, failure.detail, failure.log);
        return start_failure_status;
    }
    watch_x_errors(shell);
    while (!shell.input.close_requested && run_goes_on(shell)) {
        // No frames, no timer while none can be drawn; the scene waits as
        // it is, and frames resume once the window is mapped and fits.
        if (!can_draw(shell)) {
            wait_until_drawable(shell);
            continue;
        }
        follow_size(shell);
        frame_body(shell, user);
        end_frame(shell);
    }
    if (shell.failure) {
        // No teardown: the GL context's surface may be gone with the window,
        // and exiting frees everything on the server anyway.
        report_message(*shell.failure, shell.failure_detail);
        return run_failure_status;
    }
    begin_x_error_teardown();
    shell.context.ops->destroy(shell.context);
    destroy_window(shell.window);
    // The teardown's own errors: the counter or the window destroyed by
    // someone else meanwhile changes nothing now; anything else is told.
    xlib.XSync(shell.window.display, False);
    const RunXErrors errors = take_run_x_errors();
    if (errors.other.seen) {
        report_message(Message::x11_request_failed_running,
                       describe_x_error(shell.window.display, errors.other));
        return run_failure_status;
    }
    xlib.XCloseDisplay(shell.window.display);
    end_x_error_watch();
    return 0;
}
