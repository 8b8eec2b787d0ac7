// The checked-in src/icon/program_icon.cpp must be exactly what the
// generator writes today, on this machine and with this build's flags.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "icon/icon.hpp"
#include "icon_render.hpp"
#include "icon_source.hpp"

namespace {

std::string file_text(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 1-based number of the first line where the texts differ.
int first_differing_line(const std::string& a, const std::string& b)
{
    int line = 1;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()) && a[i] == b[i]; ++i) {
        line += a[i] == '\n' ? 1 : 0;
    }
    return line;
}

} // namespace

TEST(IconRegeneration, CheckedInSourceMatchesTheGenerator)
{
    const std::string checked_in = file_text(ZB_ICON_SOURCE);
    ASSERT_FALSE(checked_in.empty()) << "cannot read " << ZB_ICON_SOURCE;
    const std::string generated = icon_source_text();
    EXPECT_TRUE(checked_in == generated)
        << ZB_ICON_SOURCE << " is stale from line " << first_differing_line(checked_in, generated)
        << "; run: cmake --build <build dir> --target zb_icon_regenerate";
}

TEST(IconRegeneration, CompiledDataEqualsTheRenderedPixels)
{
    // Catches a formatter that loses or reorders bytes, which a text
    // comparison alone cannot (both sides come from the same formatter).
    for (std::size_t i = 0; i < icon_sizes.size(); ++i) {
        const std::vector<std::uint8_t> rendered = render_icon(icon_sizes[i]);
        ASSERT_EQ(program_icon[i].width, icon_sizes[i]);
        ASSERT_EQ(program_icon[i].rgba.size(), rendered.size());
        EXPECT_EQ(std::memcmp(program_icon[i].rgba.data(), rendered.data(), rendered.size()), 0)
            << icon_sizes[i] << " px";
    }
}
