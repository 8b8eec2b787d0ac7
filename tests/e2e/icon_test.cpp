// The window icon as the server holds it: _NET_WM_ICON read back from the
// running program's window must be the constant icon data, image for image
// and pixel for pixel. Run against an ARM build under emulation too (label
// arm), where a C long is 32 bits wide on the program's side and 64 on ours.

#include "program_support.hpp"
// clang-format off
#include <X11/Xatom.h>
// clang-format on

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "icon/icon.hpp"

namespace e2e {
namespace {

// The property as it must be: per image its width, its height, then its
// pixels row by row as 0xAARRGGBB.
std::vector<std::uint32_t> expected_property()
{
    std::vector<std::uint32_t> items;
    for (const IconImage& image : program_icon) {
        items.push_back(static_cast<std::uint32_t>(image.width));
        items.push_back(static_cast<std::uint32_t>(image.height));
        for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
            const std::uint8_t* p = &image.rgba[i];
            items.push_back(std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 |
                            std::uint32_t{p[2]});
        }
    }
    return items;
}

std::string hex(std::uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::setw(8) << std::setfill('0') << v;
    return s.str();
}

// Where item i of the property lies: "16 x 16 image, pixel (3, 5)", say.
std::string place_of(std::size_t i)
{
    for (const IconImage& image : program_icon) {
        const std::size_t pixels =
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
        const std::string name =
            std::to_string(image.width) + " x " + std::to_string(image.height) + " image";
        if (i < 2) {
            return name + (i == 0 ? ", width" : ", height");
        }
        i -= 2;
        if (i < pixels) {
            return name + ", pixel (" + std::to_string(i % static_cast<std::size_t>(image.width)) + ", " +
                   std::to_string(i / static_cast<std::size_t>(image.width)) + ")";
        }
        i -= pixels;
    }
    return "past the last image";
}

TEST(Icon, NetWmIconReadBackIsTheProgramIconPixelForPixel)
{
    const std::vector<std::uint32_t> expected = expected_property();
    // 16, 32 and 64 px: 6 + 16^2 + 32^2 + 64^2 items. Guards this test
    // against an icon table that went empty or changed under it.
    ASSERT_EQ(expected.size(), 5382u);

    Session session;
    const Window w = session.window();
    ASSERT_NE(w, None);
    // A frame drawn: the window's setup is complete.
    ASSERT_TRUE(session.frames().wait_until_frame(1, time_for_frames(1)));

    Display* dpy = session.x();
    const Atom net_wm_icon = session.x().atom("_NET_WM_ICON");
    // Offset and length count 32-bit units, whatever the size of a long.
    // Asking for exactly the expected length leaves bytes_after to tell
    // whether the program stored more.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, w, net_wm_icon, 0, static_cast<long>(expected.size()), False,
                                 AnyPropertyType, &type, &format, &count, &bytes_after, &data),
              Success);
    ASSERT_NE(type, static_cast<Atom>(None)) << "the window has no _NET_WM_ICON";
    // Each 32-bit item arrives in a C long of the reading side.
    std::vector<long> items;
    if (format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    XFree(data);

    EXPECT_EQ(type, XA_CARDINAL);
    ASSERT_EQ(format, 32);
    EXPECT_EQ(bytes_after, 0u) << "the property is longer than the " << expected.size()
                               << " items of the icon";
    ASSERT_EQ(count, expected.size());

    int wrong = 0;
    std::ostringstream first_wrong;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The server keeps 32 bits; only those are the program's.
        const auto got = static_cast<std::uint32_t>(static_cast<unsigned long>(items[i]));
        if (got != expected[i]) {
            if (wrong++ < 5) {
                first_wrong << "  item " << i << " (" << place_of(i) << "): " << hex(got) << ", want "
                            << hex(expected[i]) << "\n";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << wrong << " of " << expected.size() << " items differ; the first:\n"
                        << first_wrong.str();
}

} // namespace
} // namespace e2e
