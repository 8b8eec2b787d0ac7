// X events to window input, without an X server: events built by hand.

#include <gtest/gtest.h>

#include "shell/x11_events.hpp"

namespace {

// 101 is the message type a close request must carry and 102 the protocol in its l[0]; the 103 and
// 555 used below match neither.
constexpr WindowAtoms atoms{101, 102};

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

// The button number is passed in because the wheel arrives as buttons 4 and 5, which must be told
// apart from real clicks.
XEvent button(int type, unsigned int number, int x, int y)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.button = number;
    event.xbutton.x = x;
    event.xbutton.y = y;
    return event;
}

// The protocol atom goes into the first long of the data, where format 32 messages carry it. With
// format 8 the same bytes would be plain characters, so such a message must not count.
XEvent client_message(Atom type, int format, Atom protocol)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.message_type = type;
    event.xclient.format = format;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    return event;
}

XEvent of_type(int type)
{
    XEvent event{};
    event.type = type;
    return event;
}

// The size is in physical pixels and the pointer in logical ones. The scale therefore does not
// alter these starting values; it comes into play when an event brings a new pointer position.
WindowInput start(float scale)
{
    WindowInput input;
    input.scale = scale;
    input.width = 800;
    input.height = 600;
    input.pointer_x = 7.0f;
    input.pointer_y = 9.0f;
    return input;
}

} // namespace

TEST(ApplyEvent, EachEventChangesWhatItReportsAndNothingElse)
{
    // A row gives the scale twice, once for the starting state and once in the expected result,
    // because no event may change it. Rows that leave out mapped expect its default, which start()
    // leaves in place too.
    struct Case {
        const char* name = "";
        float scale = 1.0f;
        XEvent event{};
        WindowInput expected; // scale, width, height, pointer x, y, close, mapped
    };
    // Pointer positions are divided by the scale without rounding, so 301 at scale 2 gives 150.5,
    // and -10 at scale 0.5 gives -20. Sizes are stored as they come: 1000 x 700 stays so at scale
    // 2.
    const Case cases[] = {
        {"ConfigureNotify sets the size, physical", 2.0f, configure(1000, 700), {2.0f, 1000, 700, 7.0f, 9.0f, false}},
        {"motion, scale 1", 1.0f, motion(300, 200), {1.0f, 800, 600, 300.0f, 200.0f, false}},
        {"motion divided by the scale", 2.0f, motion(301, 200), {2.0f, 800, 600, 150.5f, 100.0f, false}},
        {"motion outside the window, negative", 0.5f, motion(-10, -4), {0.5f, 800, 600, -20.0f, -8.0f, false}},
        {"button 1 press", 2.0f, button(ButtonPress, Button1, 40, 60), {2.0f, 800, 600, 20.0f, 30.0f, false}},
        {"button 2 release", 1.0f, button(ButtonRelease, Button2, 41, 61), {1.0f, 800, 600, 41.0f, 61.0f, false}},
        {"button 3 press", 1.0f, button(ButtonPress, Button3, 42, 62), {1.0f, 800, 600, 42.0f, 62.0f, false}},
        {"wheel up (4) leaves the pointer", 1.0f, button(ButtonPress, Button4, 43, 63),
         {1.0f, 800, 600, 7.0f, 9.0f, false}},
        {"wheel down (5) leaves the pointer", 1.0f, button(ButtonRelease, Button5, 44, 64),
         {1.0f, 800, 600, 7.0f, 9.0f, false}},
        {"WM_DELETE_WINDOW asks to close", 1.0f, client_message(101, 32, 102), {1.0f, 800, 600, 7.0f, 9.0f, true}},
        {"another protocol does not", 1.0f, client_message(101, 32, 103), {1.0f, 800, 600, 7.0f, 9.0f, false}},
        {"a foreign ClientMessage does not", 1.0f, client_message(555, 32, 102),
         {1.0f, 800, 600, 7.0f, 9.0f, false}},
        {"nor one of format 8", 1.0f, client_message(101, 8, 102), {1.0f, 800, 600, 7.0f, 9.0f, false}},
        {"UnmapNotify: not seen", 1.0f, of_type(UnmapNotify), {1.0f, 800, 600, 7.0f, 9.0f, false, false}},
        {"MapNotify: seen", 1.0f, of_type(MapNotify), {1.0f, 800, 600, 7.0f, 9.0f, false, true}},
        {"an event of no interest changes nothing", 1.0f,
         [] {
             XEvent event{};
             event.type = Expose;
             return event;
         }(),
         {1.0f, 800, 600, 7.0f, 9.0f, false}},
    };
    for (const Case& c : cases) {
        const WindowInput input = apply_event(start(c.scale), c.event, atoms);
        EXPECT_EQ(input.scale, c.expected.scale) << c.name;
        // Exact comparison of the floats below works because the scales used are 0.5, 1 and 2, and
        // dividing these small whole numbers by them leaves no rounding error.
        EXPECT_EQ(input.width, c.expected.width) << c.name;
        EXPECT_EQ(input.height, c.expected.height) << c.name;
        EXPECT_EQ(input.pointer_x, c.expected.pointer_x) << c.name;
        EXPECT_EQ(input.pointer_y, c.expected.pointer_y) << c.name;
        EXPECT_EQ(input.close_requested, c.expected.close_requested) << c.name;
        EXPECT_EQ(input.mapped, c.expected.mapped) << c.name;
    }
}

// The later events go through the same state, so this fails if apply_event builds the flag anew
// from each event instead of carrying it over.
TEST(ApplyEvent, CloseRequestStaysOnceMade)
{
    WindowInput input = apply_event(start(1.0f), client_message(101, 32, 102), atoms);
    input = apply_event(input, motion(1, 2), atoms);
    input = apply_event(input, client_message(555, 32, 0), atoms);
    EXPECT_TRUE(input.close_requested);
}

// Scale 2 is used so that wrong scaling would show: the width must stay 640 rather than become
// 320, and the pointer must remain at 7 since no event here moves it.
TEST(ApplyEvent, MappedAgainAfterUnmapKeepsEverythingElse)
{
    WindowInput input = apply_event(start(2.0f), of_type(UnmapNotify), atoms);
    EXPECT_FALSE(input.mapped);
    // The size has to be taken even now, or the window would come back with the old 800 x 600.
    input = apply_event(input, configure(640, 480), atoms); // resized while unmapped
    EXPECT_FALSE(input.mapped);
    input = apply_event(input, of_type(MapNotify), atoms);
    EXPECT_TRUE(input.mapped);
    EXPECT_EQ(input.width, 640);
    EXPECT_EQ(input.height, 480);
    EXPECT_EQ(input.pointer_x, 7.0f);
}
