#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/damage_probe.hpp"
#include "harness/image.hpp"
#include "harness/reference.hpp"
#include "scene/point_collection.hpp"

namespace e2e {

// The scene the program must show after each frame, given the pointer moves
// and resizes it sees and the frames on which it sees them: frame 1 creates
// the logo for the drawing area and steps it once; every frame first
// re-centres on a resize (homes move by the change of the logo offset, balls
// jump to their new homes), then takes the pointer, then steps.
class Trajectory {
  public:
    Trajectory(int physical_width, int physical_height, float scale);

    // From frame `frame` on the pointer is at physical (x, y) relative to the
    // drawing area.
    void pointer_from(int frame, float x, float y);
    // From frame `frame` on the drawing area is width x height physical.
    void resize_from(int frame, int width, int height);

    // The scene after frame n; n never goes back.
    const PointCollection& scene_at(int n);
    const View& view() const { return view_; }
    Image image_at(int n);
    // The first frame from which, without further input, nothing changes.
    int settled_frame();

  private:
    struct Change {
        int frame;
        bool resize;
        float x;
        float y;
        int width;
        int height;
    };
    void recentre(const View& to);

    float scale_;
    View view_;
    std::vector<Change> changes_;
    PointCollection scene_;
    Vector3 pointer_{};
    int frame_ = 0;
};

// Follows the program through frames the test captures. The test acts
// (moves the pointer, resizes) right after seeing frame c with the server
// grabbed, and the program reads its input once per frame, so the action
// takes effect on frame c+1 or c+2: each action splits every candidate
// trajectory in two, and every captured frame must match at least one
// candidate pixel for pixel; those that do not are dropped.
class Tracker {
  public:
    Tracker(int physical_width, int physical_height, float scale);

    void pointer_after(int frame_seen, float x, float y);
    void resize_after(int frame_seen, int width, int height);

    // Whether the captured frame matches a candidate; on failure says how it
    // differs from the first candidate and saves both images.
    testing::AssertionResult matches(const DamageProbe::Frame& frame, const std::string& label);

    std::size_t candidates() const { return candidates_.size(); }
    // The latest frame from which every candidate is settled.
    int settled_frame();
    // The first candidate's image at frame n.
    Image image_at(int n) { return candidates_.front().image_at(n); }
    const View& view() const { return candidates_.front().view(); }

  private:
    std::vector<Trajectory> candidates_;
};

// The logo at rest: every ball at home with radius == size.
Image home_logo(const View& view);

} // namespace e2e
