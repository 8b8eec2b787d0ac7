// What an X error after set-up means for the run, from error records built
// by hand as Xlib hands them to its error handler.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/syncproto.h>

#include "shell/x11/error_kind.hpp"

namespace {

constexpr Window window = 0x400002;
constexpr XID gl_drawable = 0x400009;
constexpr XID counter = 0x400005;
// The server hands out extension opcodes at run time, so this number matters just by matching the
// one given in RunResources below.
constexpr int sync_major = 134;
constexpr int shm_major = 130;
constexpr int glx_bad_drawable = 158; // an extension's error: GLX's base + 2

// Xlib keeps the three codes in unsigned char fields, hence the casts; the display pointer stays
// null, so the classifier has to work from the record alone.
XErrorEvent error(unsigned long serial, int code, int major, int minor, XID resource)
{
    XErrorEvent e{};
    e.type = 0;
    e.serial = serial;
    e.error_code = static_cast<unsigned char>(code);
    e.request_code = static_cast<unsigned char>(major);
    e.minor_code = static_cast<unsigned char>(minor);
    e.resourceid = resource;
    return e;
}

TEST(ClassifyRunXError, EachErrorIsToldByItsRequestOrResource)
{
    using enum RunXErrorKind;
    // The order is the window, the GL drawable, then the major opcode of SYNC. The SHM opcode is
    // not among them: a failed present is recognised by the window it names.
    const RunResources resources{window, gl_drawable, sync_major};
    struct Case {
        const char* name;
        XErrorEvent error;
        RunXErrorKind kind;
    };
    // Three rules show in the rows. A SYNC request is known by its major and minor codes together,
    // whatever the error code: 154 and BadAlloc give the same kind, while minor 15 does not match.
    // A failed X_SendEvent counts as a sent message for both errors tried. Otherwise the resource
    // decides, if the error is of a sort that names one; that includes the extension's 158, which
    // is no core error code.
    const Case cases[] = {
        {"the counter destroyed: setting it fails", error(900, 154, sync_major, X_SyncSetCounter, counter),
         sync_request},
        {"the server out of memory for it", error(901, BadAlloc, sync_major, X_SyncSetCounter, 0),
         sync_request},
        {"destroying it at exit", error(902, 154, sync_major, X_SyncDestroyCounter, counter), sync_request},
        {"another SYNC request is not the program's",
         error(903, 154, sync_major, 15 /* X_SyncTriggerFence */, 0x600001), other},
        {"a piece of the startup message", error(500, BadValue, X_SendEvent, 0, 0), sent_message},
        {"a ping answer to a root gone", error(504, BadWindow, X_SendEvent, 0, 0x100), sent_message},
        {"the present on a window gone", error(905, BadDrawable, shm_major, 3 /* ShmPutImage */, window),
         window_gone},
        {"a window request on it", error(906, BadWindow, X_ChangeProperty, 0, window), window_gone},
        {"the GL drawable named by its extension", error(907, glx_bad_drawable, 152, 32, gl_drawable),
         window_gone},
        {"the GL drawable as a drawable", error(908, BadDrawable, X_GetGeometry, 0, gl_drawable),
         window_gone},
        {"a colormap freed by someone else", error(909, BadColor, X_FreeColormap, 0, 0x400001), other},
        // Only resource errors name a resource: a BadMatch's field holds
        // whatever value the server last checked.
        {"BadMatch with the window's number in it", error(910, BadMatch, X_ConfigureWindow, 0, window),
         other},
        {"BadValue equal to the window's number", error(911, BadValue, X_ChangeProperty, 0, window), other},
        {"BadWindow about another window", error(912, BadWindow, X_ChangeProperty, 0, 0x777), other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_run_x_error(c.error, resources), c.kind) << c.name;
    }
}

// Zero stands for "not in use" in RunResources, yet it is also an ordinary value in an error
// record, so a plain comparison of the two would match by accident.
TEST(ClassifyRunXError, WhatIsNotInUseMatchesNothing)
{
    // No counter (no SYNC opcode), no GL drawable (EGL): a zero in a field
    // matches neither.
    const RunResources resources{window, None, 0};
    // Major code 0 equals the absent SYNC opcode and the minor code is the one for setting a
    // counter, so both comparisons would succeed if the zero were not ruled out first.
    EXPECT_EQ(classify_run_x_error(error(1, BadValue, 0, X_SyncSetCounter, 0), resources),
              RunXErrorKind::other);
    // Here the resource None equals the absent GL drawable.
    EXPECT_EQ(classify_run_x_error(error(0, BadDrawable, X_GetGeometry, 0, None), resources),
              RunXErrorKind::other);
    // The window is still recognised when the other two resources are absent.
    EXPECT_EQ(classify_run_x_error(error(7, BadDrawable, X_GetGeometry, 0, window), resources),
              RunXErrorKind::window_gone);
}

} // namespace
