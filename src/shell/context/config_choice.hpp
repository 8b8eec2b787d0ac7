#pragma once

#include <climits>

// Which framebuffer config the window gets: the first usable one with the
// multisampling asked for, of least cost. Buffers we never use cost memory and a clear every frame, so a
// config without depth, stencil, samples or accumulation wins; then the one
// closest to 8 bits per colour channel; then, of configs otherwise alike, the
// one without alpha: the window is opaque, so its alpha is never seen, yet a
// software driver converts and stores it for every pixel it presents.
//
// Reading an attribute is not free: under GLX each read goes through the
// GL dispatch library (a system call included), and an X server may offer
// hundreds of configs (Xvfb: 840). So attributes are read lazily: usability
// first, then cost terms until the sum can no longer beat the best so far
// (every term is at least 0), and the scan ends once a config costs 0.
// The choice is the same as scoring every config in full.

enum class ConfigAttribute { depth, stencil, samples, sample_buffers, accum_red, red, green, blue, alpha };

struct CostTerm {
    ConfigAttribute attribute;
    int weight;
};

// Buffer sizes, most often non-zero first so that a losing config is told
// apart after as few reads as possible.
inline constexpr CostTerm buffer_cost_terms[] = {
    {ConfigAttribute::depth, 64},     {ConfigAttribute::stencil, 64},
    {ConfigAttribute::samples, 1024}, {ConfigAttribute::sample_buffers, 1024},
    {ConfigAttribute::accum_red, 16},
};
inline constexpr ConfigAttribute colour_channels[] = {ConfigAttribute::red, ConfigAttribute::green,
                                                      ConfigAttribute::blue};

inline int colour_channel_cost(int bits)
{
    return (bits < 8 ? (8 - bits) * 256 : bits - 8) * 4;
}

// A bit of alpha weighs less than a bit of any other buffer or of colour
// away from 8, so alpha decides mostly between configs otherwise alike.
inline constexpr int alpha_bit_cost = 1;

// Whether a config multisamples as the window asks: sample_count of more
// than 1 wants exactly that many samples; 1 (or less) wants none, which a
// config without a sample buffer, or with one sample per pixel, gives.
constexpr bool samples_match(int samples, int sample_buffers, int sample_count)
{
    if (sample_count > 1) {
        return sample_buffers > 0 && samples == sample_count;
    }
    return sample_buffers == 0 || samples <= 1;
}

// The config's cost, or any value of at least `enough` once the sum reaches
// it; INT_MAX when its multisampling is not what sample_count asks.
// read(attribute) gives the config's value.
template <typename Read> int config_cost(Read read, int enough, int sample_count)
{
    int cost = 0;
    int samples = 0;
    for (const CostTerm& term : buffer_cost_terms) {
        const int value = read(term.attribute);
        cost += value * term.weight;
        if (term.attribute == ConfigAttribute::samples) {
            samples = value;
        } else if (term.attribute == ConfigAttribute::sample_buffers) {
            // Both read: the cost terms list samples first.
            if (!samples_match(samples, value, sample_count)) {
                return INT_MAX;
            }
        }
        if (cost >= enough) {
            return cost;
        }
    }
    for (ConfigAttribute channel : colour_channels) {
        cost += colour_channel_cost(read(channel));
        if (cost >= enough) {
            return cost;
        }
    }
    return cost + read(ConfigAttribute::alpha) * alpha_bit_cost;
}

// Index of the first usable config of least cost among count whose
// multisampling matches sample_count, or -1. usable(i) says whether config
// i can back a double-buffered RGBA window; read(i, attribute) gives one of
// its sizes.
template <typename Usable, typename Read>
int choose_config(int count, int sample_count, Usable usable, Read read)
{
    int best = -1;
    int best_cost = INT_MAX;
    for (int i = 0; i < count && best_cost > 0; ++i) {
        if (!usable(i)) {
            continue;
        }
        const int cost = config_cost([&](ConfigAttribute attribute) { return read(i, attribute); }, best_cost,
                                     sample_count);
        if (cost < best_cost) {
            best_cost = cost;
            best = i;
        }
    }
    return best;
}
