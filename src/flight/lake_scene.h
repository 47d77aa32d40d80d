// The lake venue of the flight and walking modes: configuration, meshes,
// terrain, water, queries, platforms and the assembly of all parts.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flight/scene_config.h"
#include "flight/scene_deck.h"
#include "flight/scene_mesh.h"
#include "flight/scene_pier.h"
#include "flight/scene_platforms.h"
#include "flight/scene_queries.h"
#include "flight/scene_scenery.h"
#include "flight/scene_signs.h"
#include "flight/scene_terrain.h"
#include "flight/scene_walker.h"
#include "flight/scene_water.h"

namespace halvane::lake_scene {

// One entry of the venue, in drawing order. `build` gives the part, or
// nothing when there is none for the configuration; an entry without `build`
// is skipped.
struct SceneBuilder {
    std::string name;
    std::function<std::optional<Part>(const SceneConfig&)> build;
};

// The sixteen entries of the venue in drawing order: "terrain", "islands",
// "velmar_river", "platform", "deck_details", "pier", "pier_rails", "trees",
// "far_coast", "beach_details", "tolvere_hotel", "facilities",
// "velmar_bridge", "venue", "signboard", "markers", each with its builder.
std::vector<SceneBuilder> scene_builders();

// Builds every entry of `builders` once, in order, all before the first is
// stored, and maps each part's name to it in that order. An error from a
// builder leaves at once; no map is returned.
PartMap build_scene(const SceneConfig& cfg, const std::vector<SceneBuilder>& builders);
// The same with scene_builders().
PartMap build_scene(const SceneConfig& cfg);
// Works out the closed pieces (closed_outward_triangles) of every part but a
// height field, the parts spread over the solver threads, each part on one.
void work_out_closed_pieces(PartMap& parts);
// build_scene(cfg) with its closed pieces worked out: the venue as the view
// draws it, ready for every context the view makes.
PartMap build_scene_for_view(const SceneConfig& cfg);

// A venue built by SceneBuildWorker, its parts' closed pieces worked out.
struct BuiltScene {
    SceneConfig cfg;
    PartMap parts;      // empty when the build failed
    std::string error;  // the failing builder's message, else empty
};

// Builds venues on a thread of its own, so that a change of the
// configuration never holds up the caller's frames: the caller requests a
// build and, frame by frame, takes the finished venue when it is there and
// swaps it in. Only the newest request counts: one queued and not yet
// started is replaced, and of several finished builds only the newest is
// given out. Not for use from several threads at once.
class SceneBuildWorker {
public:
    SceneBuildWorker();
    // Waits for a build in progress (the builders cannot be interrupted;
    // one takes a few tens of milliseconds), discards it and ends the thread.
    ~SceneBuildWorker();
    SceneBuildWorker(const SceneBuildWorker&) = delete;
    SceneBuildWorker& operator=(const SceneBuildWorker&) = delete;

    void request(const SceneConfig& cfg);
    // The newest finished build not yet taken; never waits for one.
    std::optional<BuiltScene> take();
    // True while a request is queued or being built.
    bool busy() const;
    // Blocks until nothing is queued or being built.
    void wait_idle();

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<SceneConfig> queued_;
    std::optional<BuiltScene> finished_;
    bool building_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace halvane::lake_scene
