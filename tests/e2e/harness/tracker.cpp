/*
 * Computes the reference scene for each frame and compares it with captured frames. A Trajectory
 * stores input changes by frame number and applies them while it steps its scene forward in place,
 * so it can only move ahead. A Tracker holds several of them, one for each possible timing of the
 * inputs: each action doubles the set, and matches() steps them all to the captured frame and
 * keeps those whose image is equal.
 */
#include "harness/tracker.hpp"

#include <algorithm>

#include "scene/ball_table.hpp"

namespace e2e {

Trajectory::Trajectory(int physical_width, int physical_height, float scale)
    : scale_(scale), view_(view_at_scale(physical_width, physical_height, scale))
{
}

void Trajectory::pointer_from(int frame, float x, float y)
{
    // Only recorded here; scene_at applies it when it steps onto exactly this frame, so a change
    // for a frame already reached has no effect.
    changes_.push_back({frame, false, x, y, 0, 0});
}

void Trajectory::resize_from(int frame, int width, int height)
{
    changes_.push_back({frame, true, 0, 0, width, height});
}

void Trajectory::recentre(const View& to)
{
    // Needs view_ to be still the old view, so the caller replaces it only afterwards.
    const LogoOffset from_offset = logo_offset(view_.logical_width, view_.logical_height);
    const LogoOffset to_offset = logo_offset(to.logical_width, to.logical_height);
    const float dx = to_offset.x - from_offset.x;
    const float dy = to_offset.y - from_offset.y;
    for (Point& p : scene_.points) {
        p.home_pos.x += dx;
        p.home_pos.y += dy;
        p.current_pos.x = p.home_pos.x;
        p.current_pos.y = p.home_pos.y;
    }
}

const PointCollection& Trajectory::scene_at(int n)
{
    // Steps overwrite the scene, so earlier frames are gone; asking for the current frame again
    // returns it unchanged.
    if (n < frame_) {
        throw std::logic_error("Trajectory::scene_at cannot go back");
    }
    while (frame_ < n) {
        ++frame_;
        for (const Change& c : changes_) {
            if (c.frame != frame_) {
                continue;
            }
            if (c.resize) {
                const View to = view_at_scale(c.width, c.height, scale_);
                // On frame 1 there are no balls to move yet; they are created below for the new
                // size.
                if (frame_ > 1) {
                    recentre(to);
                }
                view_ = to;
            } else {
                // Physical to logical: x 300 at scale 1.5 becomes 200. The value holds for later
                // frames until another change replaces it.
                pointer_ = {c.x / scale_, c.y / scale_, 0.0f};
            }
        }
        if (frame_ == 1) {
            scene_ = create_zintar_balls(view_.logical_width, view_.logical_height);
        }
        // Set after the creation step, which replaces the whole scene.
        scene_.mouse_pos = pointer_;
        scene_.update();
    }
    return scene_;
}

Image Trajectory::image_at(int n)
{
    return render_reference(scene_at(n).points, view_);
}

int Trajectory::settled_frame()
{
    for (const Change& c : changes_) {
        // frame_ advances inside the loop, so changes recorded out of frame order are handled as
        // well. The trajectory stays at the last pending change afterwards, and earlier frames can
        // no longer be asked for.
        if (c.frame > frame_) {
            // A pending change: step up to it first.
            scene_at(c.frame);
        }
    }
    if (frame_ == 0) {
        scene_at(1);
    }
    // Settling runs on a copy, so scene_ still belongs to frame_ and later frames can be stepped
    // normally.
    PointCollection copy = scene_;
    return frame_ + settle(copy);
}

Tracker::Tracker(int physical_width, int physical_height, float scale)
{
    candidates_.emplace_back(physical_width, physical_height, scale);
}

void Tracker::pointer_after(int frame_seen, float x, float y)
{
    std::vector<Trajectory> next;
    for (const Trajectory& t : candidates_) {
        // One candidate and frame_seen 7 give two, with the change on frame 8 and on frame 9; a
        // second action makes four. The candidates must not have been stepped past frame_seen, or
        // the earlier change would be missed.
        for (int delay = 1; delay <= 2; ++delay) {
            next.push_back(t);
            next.back().pointer_from(frame_seen + delay, x, y);
        }
    }
    candidates_ = std::move(next);
}

void Tracker::resize_after(int frame_seen, int width, int height)
{
    std::vector<Trajectory> next;
    for (const Trajectory& t : candidates_) {
        for (int delay = 1; delay <= 2; ++delay) {
            next.push_back(t);
            next.back().resize_from(frame_seen + delay, width, height);
        }
    }
    candidates_ = std::move(next);
}

testing::AssertionResult Tracker::matches(const DamageProbe::Frame& frame, const std::string& label)
{
    std::vector<Trajectory> kept;
    Image first_expected;
    for (Trajectory& t : candidates_) {
        // Advances every candidate, matching or not, so frames must be passed in ascending order.
        Image expected = t.image_at(frame.number);
        if (expected == frame.image) {
            kept.push_back(t);
        } else if (first_expected.pixels.empty()) {
            // Only the first mismatch is kept, for the failure report.
            first_expected = std::move(expected);
        }
    }
    // When nothing matches, the old set stays, so candidates_ is never left empty and front()
    // remains valid.
    if (!kept.empty()) {
        candidates_ = std::move(kept);
        return testing::AssertionSuccess();
    }
    const ImageDiff d = compare(first_expected, frame.image);
    return testing::AssertionFailure()
           << label << ": frame " << frame.number << " matches none of the " << candidates_.size()
           << " reference trajectories; against the first: " << d.describe() << "\n"
           << save_mismatch(label + "-frame-" + std::to_string(frame.number), first_expected, frame.image);
}

int Tracker::settled_frame()
{
    int latest = 0;
    for (Trajectory& t : candidates_) {
        latest = std::max(latest, t.settled_frame());
    }
    return latest;
}

Image home_logo(const View& view)
{
    PointCollection scene = create_zintar_balls(view.logical_width, view.logical_height);
    for (Point& p : scene.points) {
        // Places the balls at rest directly, without running a single step.
        p.current_pos.z = 1.0f;
        p.radius = p.size;
    }
    return render_reference(scene.points, view);
}

} // namespace e2e
