// The framebuffer config choice: lazy reading must choose exactly what
// scoring every config in full chooses.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "shell/context/config_choice.hpp"

namespace {

// The defaults make a config of cost 0: usable, 8 bits a colour, nothing extra. The order of the
// fields matters, because the cases fill them by position: {true, 0, 0, 4, 1} is 4 samples with
// one sample buffer.
struct FakeConfig {
    bool usable = true;
    int depth = 0, stencil = 0, samples = 0, sample_buffers = 0, accum_red = 0;
    int red = 8, green = 8, blue = 8, alpha = 0;
};

// Answers for the driver when choose_config asks for one attribute of a config.
int value(const FakeConfig& c, ConfigAttribute attribute)
{
    // Without a default label, compilers that check switches over enums can point out a new
    // attribute that has no case here.
    switch (attribute) {
    case ConfigAttribute::depth:
        return c.depth;
    case ConfigAttribute::stencil:
        return c.stencil;
    case ConfigAttribute::samples:
        return c.samples;
    case ConfigAttribute::sample_buffers:
        return c.sample_buffers;
    case ConfigAttribute::accum_red:
        return c.accum_red;
    case ConfigAttribute::red:
        return c.red;
    case ConfigAttribute::green:
        return c.green;
    case ConfigAttribute::blue:
        return c.blue;
    case ConfigAttribute::alpha:
        return c.alpha;
    }
    return -1;
}

// The rule written out plainly: every config scored in full, the first of
// least cost kept.
int full_cost(const FakeConfig& c)
{
    // Depth 24 with stencil 8 costs 1536 + 512 = 2048; 4 samples with one buffer cost 5120; 16
    // bits of accumulation red cost 256.
    int cost = c.depth * 64 + c.stencil * 64 + c.samples * 1024 + c.sample_buffers * 1024 + c.accum_red * 16;
    for (int bits : {c.red, c.green, c.blue}) {
        // A missing colour bit costs 1024 and a surplus one 4. So 5-6-5 costs 3072 + 2048 + 3072 =
        // 8192, but 10-10-10 only 24, which is why even depth 24 beats 5-6-5.
        cost += (bits < 8 ? (8 - bits) * 256 : bits - 8) * 4;
    }
    // Alpha weighs 1 a bit, so it decides little more than ties: 8 bits of alpha cost 8, less than
    // the 24 of 10-bit colour.
    return cost + c.alpha;
}

// The multisampling rule written out plainly: more than 1 wants a sample
// buffer with exactly that many samples, 1 wants no multisampling.
bool wanted_samples(const FakeConfig& c, int sample_count)
{
    const bool multisampled = c.sample_buffers > 0 && c.samples > 1;
    // A sample_count of 0 takes the same branch as 1.
    return sample_count > 1 ? c.sample_buffers > 0 && c.samples == sample_count : !multisampled;
}

// Gives the index the lazy choice must match, or -1 when no config is both usable and sampled as
// asked.
int reference_choice(const std::vector<FakeConfig>& configs, int sample_count = 1)
{
    int best = -1;
    int best_cost = INT_MAX;
    for (int i = 0; i < static_cast<int>(configs.size()); ++i) {
        // The strict comparison keeps the earlier of two configs of equal cost. Usability and
        // sampling are tested apart from the cost, so a cheap config that fails either can never
        // win.
        if (configs[static_cast<std::size_t>(i)].usable &&
            wanted_samples(configs[static_cast<std::size_t>(i)], sample_count) &&
            full_cost(configs[static_cast<std::size_t>(i)]) < best_cost) {
            best_cost = full_cost(configs[static_cast<std::size_t>(i)]);
            best = i;
        }
    }
    return best;
}

// What choose_config picked and how much it had to read to get there.
struct Choice {
    int index;
    std::vector<int> reads; // attribute reads per config
};

// Runs choose_config on the table through two callbacks. Only attribute reads are counted, not the
// questions whether a config is usable.
Choice lazy_choice(const std::vector<FakeConfig>& configs, int sample_count = 1)
{
    // The counters get their full size before the call, because the callback indexes them by
    // config number.
    Choice choice{-1, std::vector<int>(configs.size(), 0)};
    choice.index = choose_config(
        static_cast<int>(configs.size()), sample_count,
        [&](int i) { return configs[static_cast<std::size_t>(i)].usable; },
        [&](int i, ConfigAttribute attribute) {
            ++choice.reads[static_cast<std::size_t>(i)];
            return value(configs[static_cast<std::size_t>(i)], attribute);
        });
    return choice;
}

} // namespace

TEST(ConfigChoice, HandPickedCases)
{
    const FakeConfig depth24{true, 24, 8};
    const FakeConfig plain{};
    // Only usable differs from the defaults, so this config would cost 0 and win if usability were
    // ignored.
    const FakeConfig plain_unusable{false};
    const FakeConfig ten_bit{true, 0, 0, 0, 0, 0, 10, 10, 10};
    const FakeConfig five_six_five{true, 0, 0, 0, 0, 0, 5, 6, 5};
    const FakeConfig multisampled{true, 0, 0, 4, 1};
    const FakeConfig accum{true, 0, 0, 0, 0, 16};
    const FakeConfig with_alpha{true, 0, 0, 0, 0, 0, 8, 8, 8, 8};
    const FakeConfig ten_bit_two_alpha{true, 0, 0, 0, 0, 0, 10, 10, 10, 2};
    const FakeConfig depth16_alpha{true, 16, 0, 0, 0, 0, 8, 8, 8, 8};
    struct Case {
        const char* name;
        std::vector<FakeConfig> configs;
        int expected;
    };
    // Mostly decided by cost: ten_bit_two_alpha costs 24 + 2 = 26 and loses to with_alpha at 8;
    // depth16_alpha costs 1032, depth24 2048. The multisampled config loses for another reason:
    // with the default sample_count of 1 it is ruled out whatever it costs.
    const Case cases[] = {
        {"no configs", {}, -1},
        {"none usable", {plain_unusable, plain_unusable}, -1},
        {"an unusable config never wins", {plain_unusable, depth24}, 1},
        {"no depth or stencil beats depth 24 stencil 8", {depth24, plain, depth24}, 1},
        {"of equal cost the first wins", {ten_bit, ten_bit}, 0},
        {"8 bits beat 10 bits", {ten_bit, plain}, 1},
        {"10 bits beat 5-6-5", {five_six_five, ten_bit}, 1},
        {"depth 24 beats 5-6-5", {five_six_five, depth24}, 1},
        {"accumulation beats multisampling", {multisampled, accum}, 1},
        {"multisampling loses to depth", {multisampled, depth24}, 1},
        {"of configs otherwise alike, the one without alpha", {with_alpha, plain, with_alpha}, 1},
        {"alpha beats 10-bit colour", {ten_bit_two_alpha, with_alpha}, 1},
        {"alpha beats a depth buffer", {depth16_alpha, depth24, with_alpha}, 2},
        {"alpha is no reason to skip the only usable config", {plain_unusable, with_alpha}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lazy_choice(c.configs).index, c.expected) << c.name;
        // The reference is held to the same answers written by hand, so that the random tables
        // below can rely on it.
        EXPECT_EQ(reference_choice(c.configs), c.expected) << c.name;
    }
}

TEST(ConfigChoice, SameChoiceAsScoringEveryConfigOnRandomTables)
{
    // A fixed seed, so that a failing table is the same on every run.
    std::mt19937 random(20240607); // NOLINT(cert-msc51-cpp)
    // Repeated values weight the draw: {0, 1, 1} makes a config usable two times in three.
    const auto pick = [&](std::initializer_list<int> options) {
        return *(options.begin() +
                 std::uniform_int_distribution<int>(0, static_cast<int>(options.size()) - 1)(random));
    };
    // Tables hold from 0 to 60 configs, so an empty one, where both sides must give -1, can come
    // up too.
    for (int table = 0; table < 2000; ++table) {
        std::vector<FakeConfig> configs(
            static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 60)(random)));
        for (FakeConfig& c : configs) {
            c.usable = pick({0, 1, 1});
            c.depth = pick({0, 0, 16, 24, 32});
            c.stencil = pick({0, 0, 8});
            c.samples = pick({0, 0, 0, 2, 4});
            // Samples and buffers always agree here; the later random test also draws pairs that
            // contradict each other.
            c.sample_buffers = c.samples > 0 ? 1 : 0;
            c.accum_red = pick({0, 0, 0, 16});
            c.red = pick({5, 8, 8, 8, 10});
            c.green = pick({6, 8, 8, 8, 10});
            c.blue = pick({5, 8, 8, 8, 10});
            c.alpha = pick({0, 0, 2, 8});
        }
        ASSERT_EQ(lazy_choice(configs).index, reference_choice(configs)) << "table " << table;
    }
}

TEST(ConfigChoice, ReadsNothingAfterAConfigOfCostZeroAndLittleOfALosingConfig)
{
    // Like Xvfb's list: many configs with depth buffers before a plain one.
    std::vector<FakeConfig> configs(300, FakeConfig{true, 24, 8});
    // Costs 16 x 64 = 1024 and is the one to beat until the plain config turns up.
    configs[0] = {true, 16, 0};
    configs[1] = {true, 16, 0}; // ties with the best so far after one read
    // All defaults, so cost 0: nothing after it can be cheaper, and a tie would go to the earlier
    // one.
    configs[182] = {};
    const Choice choice = lazy_choice(configs);
    EXPECT_EQ(choice.index, 182);
    // Nine is the number of attributes that value() knows, so each is read once.
    EXPECT_EQ(choice.reads[0], 9) << "the first usable config is scored in full";
    for (std::size_t i = 1; i < 182; ++i) {
        // depth 24 alone (1536) already exceeds depth 16 (1024).
        EXPECT_EQ(choice.reads[i], 1) << i;
    }
    for (std::size_t i = 183; i < configs.size(); ++i) {
        // The scan must end at the config of cost 0 and not go through the rest of the list.
        EXPECT_EQ(choice.reads[i], 0) << i;
    }
}

TEST(ConfigChoice, MultisamplingAsAsked)
{
    const FakeConfig plain{};
    const FakeConfig depth24{true, 24, 8};
    const FakeConfig two{true, 0, 0, 2, 1};
    const FakeConfig four{true, 0, 0, 4, 1};
    const FakeConfig four_depth24{true, 24, 8, 4, 1};
    const FakeConfig four_unusable{false, 0, 0, 4, 1};
    const FakeConfig one_sample{true, 0, 0, 1, 1};        // a sample buffer of one sample: not multisampled
    const FakeConfig samples_no_buffer{true, 0, 0, 4, 0}; // samples without a buffer: not multisampled
    struct Case {
        const char* name;
        int sample_count;
        std::vector<FakeConfig> configs;
        int expected;
    };
    // Sampling is a condition, not a cost: asked for 4, plain loses to four_depth24 although it
    // costs 0. Among configs that meet the condition cost decides as usual, so four (5120) beats
    // four_depth24 (7168). With none left the answer is -1; the nearest sample count is not taken
    // instead.
    const Case cases[] = {
        {"1: a multisampled config never wins, even the only one", 1, {four, two}, -1},
        {"1: depth 24 is taken over 4 samples", 1, {four, depth24}, 1},
        {"1: one sample per pixel counts as none", 1, {four, one_sample}, 1},
        {"1: samples without a sample buffer count as none", 1, {four, samples_no_buffer}, 1},
        {"0 asks for none as 1 does", 0, {four, depth24}, 1},
        {"4: exactly 4, not 2", 4, {two, four}, 1},
        {"4: a config without multisampling never wins", 4, {plain, depth24}, -1},
        {"4: 4 with depth 24 over none", 4, {plain, four_depth24}, 1},
        {"4: the cheapest of those with 4", 4, {four_depth24, two, four}, 2},
        {"4: an unusable config with 4 never wins", 4, {four_unusable, four_depth24}, 1},
        {"4: a sample buffer of one sample is not 4", 4, {one_sample, samples_no_buffer}, -1},
        {"2: exactly 2, not 4", 2, {four, two, four}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lazy_choice(c.configs, c.sample_count).index, c.expected) << c.name;
        EXPECT_EQ(reference_choice(c.configs, c.sample_count), c.expected) << c.name;
    }
}

TEST(ConfigChoice, SameChoiceAsTheRuleWrittenOutForEverySampleCount)
{
    std::mt19937 random(777); // NOLINT(cert-msc51-cpp)
    const auto pick = [&](std::initializer_list<int> options) {
        return *(options.begin() +
                 std::uniform_int_distribution<int>(0, static_cast<int>(options.size()) - 1)(random));
    };
    for (int table = 0; table < 2000; ++table) {
        std::vector<FakeConfig> configs(
            static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 40)(random)));
        for (FakeConfig& c : configs) {
            c.usable = pick({0, 1, 1});
            c.depth = pick({0, 0, 24});
            c.stencil = pick({0, 8});
            c.samples = pick({0, 0, 1, 2, 4, 8});
            // Drawn without regard to samples, so that samples without a buffer and a buffer with
            // 0 or 1 samples both occur.
            c.sample_buffers = pick({0, 1, 1});
            c.red = pick({5, 8, 8, 10});
        }
        // Each table is tried with every count, so the same configs are accepted under one and
        // refused under another.
        for (int sample_count : {0, 1, 2, 4, 8}) {
            ASSERT_EQ(lazy_choice(configs, sample_count).index, reference_choice(configs, sample_count))
                << "table " << table << ", sample_count " << sample_count;
        }
    }
}
