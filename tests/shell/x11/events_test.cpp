// X events to window input, without an X server: events built by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/x11/events.hpp"

namespace {

// WM_PROTOCOLS, WM_DELETE_WINDOW, _NET_WM_PING, _NET_WM_SYNC_REQUEST
constexpr WindowAtoms atoms{101, 102, 104, 105};

// XEvent is a union whose members all begin with the type, so setting it through xconfigure also
// sets event.type.
XEvent configure(int width, int height)
{
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.width = width;
    event.xconfigure.height = height;
    return event;
}

XEvent motion(int x, int y)
{
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.x = x;
    event.xmotion.y = y;
    return event;
}

// The type is a parameter because a press and a release share the XButtonEvent layout.
XEvent button(int type, unsigned int number, int x, int y)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.button = number;
    event.xbutton.x = x;
    event.xbutton.y = y;
    return event;
}

// Message type, format and protocol are separate parameters so that a test can get exactly one of
// them wrong and show that each is checked.
XEvent client_message(Atom type, int format, Atom protocol)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.message_type = type;
    event.xclient.format = format;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    return event;
}

// 101 and 105 are the WM_PROTOCOLS and _NET_WM_SYNC_REQUEST entries of atoms above. The counter
// value travels in two halves, the low one in l[2] and the high one in l[3].
XEvent sync_request(long low, long high)
{
    XEvent event = client_message(101, 32, 105);
    event.xclient.data.l[2] = low;
    event.xclient.data.l[3] = high;
    return event;
}

XEvent of_type(int type)
{
    XEvent event{};
    event.type = type;
    return event;
}

// Size and pointer get distinct values other than zero, so a field that is wrongly reset or
// swapped shows up. The remaining fields keep their defaults.
WindowInput start()
{
    WindowInput input;
    input.width = 800;
    input.height = 600;
    input.pointer_x = 7;
    input.pointer_y = 9;
    return input;
}

} // namespace

// What the server says, in physical pixels: the shell alone makes logical
// pixels of them.
TEST(ApplyEvent, EachEventChangesWhatItReportsAndNothingElse)
{
    // The expected state is filled by position, so a field inserted in the middle of WindowInput
    // would shift the values in the rows. Rows that stop early leave mapped and destroyed at their
    // defaults, just as start() does, which makes them expect no change there.
    struct Case {
        const char* name = "";
        XEvent event{};
        WindowInput expected; // width, height, pointer x, y, close, mapped, destroyed
    };
    const Case cases[] = {
        {"ConfigureNotify sets the size", configure(1000, 700), {1000, 700, 7, 9, false}},
        {"motion", motion(301, 200), {800, 600, 301, 200, false}},
        {"motion outside the window, negative", motion(-10, -4), {800, 600, -10, -4, false}},
        {"button 1 press", button(ButtonPress, Button1, 40, 60), {800, 600, 40, 60, false}},
        {"button 2 release", button(ButtonRelease, Button2, 41, 61), {800, 600, 41, 61, false}},
        {"button 3 press", button(ButtonPress, Button3, 42, 62), {800, 600, 42, 62, false}},
        {"wheel up (4) leaves the pointer", button(ButtonPress, Button4, 43, 63), {800, 600, 7, 9, false}},
        {"wheel down (5) leaves the pointer",
         button(ButtonRelease, Button5, 44, 64),
         {800, 600, 7, 9, false}},
        {"WM_DELETE_WINDOW asks to close", client_message(101, 32, 102), {800, 600, 7, 9, true}},
        {"another protocol does not", client_message(101, 32, 103), {800, 600, 7, 9, false}},
        {"a foreign ClientMessage does not", client_message(555, 32, 102), {800, 600, 7, 9, false}},
        {"nor one of format 8", client_message(101, 8, 102), {800, 600, 7, 9, false}},
        {"UnmapNotify: not seen", of_type(UnmapNotify), {800, 600, 7, 9, false, false}},
        {"MapNotify: seen", of_type(MapNotify), {800, 600, 7, 9, false, true}},
        {"DestroyNotify: gone", of_type(DestroyNotify), {800, 600, 7, 9, false, true, true}},
        {"an event of no interest changes nothing", of_type(Expose), {800, 600, 7, 9, false}},
    };
    for (const Case& c : cases) {
        // Each case begins from a fresh start(), so the rows do not depend on their order.
        const WindowInput input = apply_event(start(), c.event, atoms);
        EXPECT_EQ(input.width, c.expected.width) << c.name;
        EXPECT_EQ(input.height, c.expected.height) << c.name;
        EXPECT_EQ(input.pointer_x, c.expected.pointer_x) << c.name;
        EXPECT_EQ(input.pointer_y, c.expected.pointer_y) << c.name;
        EXPECT_EQ(input.close_requested, c.expected.close_requested) << c.name;
        EXPECT_EQ(input.mapped, c.expected.mapped) << c.name;
        EXPECT_EQ(input.destroyed, c.expected.destroyed) << c.name;
    }
}

// A close request has to survive later events until the program acts on it; neither motion nor an
// unrelated client message may clear it.
TEST(ApplyEvent, CloseRequestStaysOnceMade)
{
    WindowInput input = apply_event(start(), client_message(101, 32, 102), atoms);
    input = apply_event(input, motion(1, 2), atoms);
    input = apply_event(input, client_message(555, 32, 0), atoms);
    EXPECT_TRUE(input.close_requested);
}

// The state is passed from call to call here, so this covers what a single event cannot: a resize
// that arrives while the window is unmapped is recorded without marking it mapped, and the new
// size is there once MapNotify comes.
TEST(ApplyEvent, MappedAgainAfterUnmapKeepsEverythingElse)
{
    WindowInput input = apply_event(start(), of_type(UnmapNotify), atoms);
    EXPECT_FALSE(input.mapped);
    input = apply_event(input, configure(640, 480), atoms); // resized while unmapped
    EXPECT_FALSE(input.mapped);
    input = apply_event(input, of_type(MapNotify), atoms);
    EXPECT_TRUE(input.mapped);
    EXPECT_EQ(input.width, 640);
    EXPECT_EQ(input.height, 480);
    EXPECT_EQ(input.pointer_x, 7);
}

// A ping shares its message type and format with a close request and differs from it just in the
// atom in l[0]. Confusing the two would close the window whenever the window manager checks that
// the program is alive.
TEST(ApplyEvent, APingIsNoCloseRequestAndIsRecognisedAsAPing)
{
    struct Case {
        const char* name;
        XEvent event;
        bool ping;
    };
    // The two near misses each change one thing, first the message type and then the format, and
    // keep the ping atom.
    const Case cases[] = {
        {"_NET_WM_PING", client_message(101, 32, 104), true},
        {"WM_DELETE_WINDOW", client_message(101, 32, 102), false},
        {"the ping atom under a foreign message type", client_message(555, 32, 104), false},
        {"the ping atom in format 8", client_message(101, 8, 104), false},
        {"a ConfigureNotify", configure(10, 10), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_ping(c.event, atoms), c.ping) << c.name;
        if (c.ping) {
            EXPECT_FALSE(apply_event(start(), c.event, atoms).close_requested) << c.name;
        }
    }
    // Without the atom (0) nothing is a ping, not even a message naming 0.
    EXPECT_FALSE(is_ping(client_message(101, 32, 0), WindowAtoms{101, 102, 0, 0}));
}

// The counter is due only once the ConfigureNotify after a request has come:
// a frame drawn before it would still be of the old size.
TEST(ApplyEvent, ASyncRequestIsDueAfterTheConfigureNotifyThatFollowsIt)
{
    // The value is compared just in steps where due is true; the 0 in the other steps is a filler,
    // not an expectation.
    struct Step {
        XEvent event;
        bool due;
        std::uint64_t due_value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A request is held back until a ConfigureNotify makes it due, so the state needs a waiting
    // value apart from the due one: when request 6 arrives after 5 became due, 5 stays due until
    // the next configure. The halves are joined as 32-bit values: low 1 and high 2 give
    // 0x200000001. For low -2147483647, which is 0x80000001 in 32 bits, and high 5 the result is
    // 0x580000001; joined with its sign extension, the low half would overwrite the 5 with ones.
    const Case cases[] = {
        {"request, then its configure", {{sync_request(7, 0), false, 0}, {configure(900, 700), true, 7}}},
        {"a configure of the same size counts",
         {{sync_request(8, 0), false, 0}, {configure(800, 600), true, 8}}},
        {"a configure before any request is not one",
         {{configure(900, 700), false, 0}, {sync_request(9, 0), false, 0}, {configure(901, 700), true, 9}}},
        {"the high half from l[3]", {{sync_request(1, 2), false, 0}, {configure(10, 10), true, 0x200000001}}},
        {"each half is 32 bits, whatever the width of long",
         {{sync_request(-1, -1), false, 0}, {configure(10, 10), true, 0xffffffffffffffff}}},
        // Xlib widens each 32-bit item into a long with its sign: a low half
        // with its top bit set must not spill into the high half.
        {"a low half with its top bit set, under a small high half",
         {{sync_request(-2147483647, 5), false, 0}, {configure(10, 10), true, 0x580000001}}},
        {"the low half all ones, the high half zero",
         {{sync_request(-1, 0), false, 0}, {configure(10, 10), true, 0xffffffff}}},
        {"the high half all ones, the low half zero",
         {{sync_request(0, -1), false, 0}, {configure(10, 10), true, 0xffffffff00000000}}},
        {"the last request's value is the one due",
         {{sync_request(3, 0), false, 0}, {sync_request(4, 0), false, 0}, {configure(10, 10), true, 4}}},
        {"motion and mapping do not make it due",
         {{sync_request(5, 0), false, 0}, {motion(3, 4), false, 0}, {of_type(MapNotify), false, 0}}},
        {"a request after the configure waits for its own",
         {{sync_request(5, 0), false, 0},
          {configure(10, 10), true, 5},
          {sync_request(6, 0), true, 5},
          {configure(20, 20), true, 6}}},
        {"a foreign message type is no request",
         {{[] {
               // Everything but the message type stays that of a valid request, so the configure
               // after it would make 5 due if the type were not checked.
               XEvent e = sync_request(5, 0);
               e.xclient.message_type = 555;
               return e;
           }(),
           false, 0},
          {configure(10, 10), false, 0}}},
    };
    for (const Case& c : cases) {
        // One state runs through all steps of a case, and the checks after each step catch a value
        // that becomes due too early as well as one that never does.
        WindowInput input = start();
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            input = apply_event(input, c.steps[n].event, atoms);
            EXPECT_EQ(input.sync.due, c.steps[n].due) << c.name << ", after event " << n;
            if (c.steps[n].due) {
                EXPECT_EQ(input.sync.due_value, c.steps[n].due_value) << c.name << ", after event " << n;
            }
        }
        // Sync requests arrive under the same message type as WM_DELETE_WINDOW, so they must not
        // be taken for a close.
        EXPECT_FALSE(input.close_requested) << c.name;
    }
}

// An atom of 0 means that the protocol is not offered. The request still carries 105, which then
// matches nothing, so the configure after it sets the width but makes no counter value due.
TEST(ApplyEvent, ASyncRequestIsIgnoredWhenTheProtocolIsNotOffered)
{
    const WindowAtoms without_sync{101, 102, 104, 0};
    WindowInput input = apply_event(start(), sync_request(7, 0), without_sync);
    input = apply_event(input, configure(900, 700), without_sync);
    EXPECT_FALSE(input.sync.due);
    EXPECT_EQ(input.width, 900);
}
