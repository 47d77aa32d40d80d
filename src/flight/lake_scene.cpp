#include "flight/lake_scene.h"

#include <cstddef>
#include <exception>
#include <vector>

#include "common/error_message.h"
#include "common/processors.h"

namespace halvane::lake_scene {

namespace {

template <Part (*F)(const SceneConfig&)>
std::optional<Part> always(const SceneConfig& cfg) {
    return F(cfg);
}

// The ground reads no field of the configuration and is the costliest part
// by far: it is built once and copied into every venue.
std::optional<Part> shared_terrain(const SceneConfig&) {
    static const Part terrain = build_terrain(SceneConfig());
    return terrain;
}

}  // namespace

std::vector<SceneBuilder> scene_builders() {
    return {
        {"terrain", shared_terrain},
        {"islands", always<build_islands>},
        {"velmar_river", always<build_velmar_river>},
        {"platform", always<build_platform>},
        {"deck_details", always<build_deck_details>},
        {"pier", always<build_pier>},
        {"pier_rails", always<build_pier_rails>},
        {"trees", always<build_trees>},
        {"far_coast", always<build_far_coast>},
        {"beach_details", always<build_beach_details>},
        {"tolvere_hotel", always<build_tolvere_hotel>},
        {"facilities", always<build_facilities>},
        {"velmar_bridge", always<build_velmar_bridge>},
        {"venue", always<build_venue>},
        {"signboard", always<build_signboard>},
        {"markers", always<build_distance_markers>},
    };
}

PartMap build_scene(const SceneConfig& cfg, const std::vector<SceneBuilder>& builders) {
    std::vector<Part> built;
    built.reserve(builders.size());
    for (const SceneBuilder& b : builders) {
        if (!b.build) continue;
        std::optional<Part> part = b.build(cfg);
        if (part) built.push_back(std::move(*part));
    }
    PartMap parts;
    for (Part& p : built) {
        const std::string name = p.name;
        parts.insert_or_assign(name, std::move(p));
    }
    return parts;
}

PartMap build_scene(const SceneConfig& cfg) { return build_scene(cfg, scene_builders()); }

void work_out_closed_pieces(PartMap& parts) {
    std::vector<Part*> pieces;
    for (auto& [name, part] : parts) {
        if (!part.height_field) pieces.push_back(&part);
    }
    parallel_for(static_cast<long>(pieces.size()), [&pieces](long i) {
        Part& part = *pieces[static_cast<std::size_t>(i)];
        part.closed_outward = closed_outward_triangles(part);
    });
}

PartMap build_scene_for_view(const SceneConfig& cfg) {
    PartMap parts = build_scene(cfg);
    work_out_closed_pieces(parts);
    return parts;
}

SceneBuildWorker::SceneBuildWorker() : thread_([this] { run(); }) {}

SceneBuildWorker::~SceneBuildWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void SceneBuildWorker::request(const SceneConfig& cfg) {
    {
        std::lock_guard lock(mutex_);
        queued_ = cfg;
    }
    wake_.notify_all();
}

std::optional<BuiltScene> SceneBuildWorker::take() {
    std::lock_guard lock(mutex_);
    std::optional<BuiltScene> out = std::move(finished_);
    finished_.reset();
    return out;
}

bool SceneBuildWorker::busy() const {
    std::lock_guard lock(mutex_);
    return building_ || queued_.has_value();
}

void SceneBuildWorker::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !building_ && !queued_; });
}

void SceneBuildWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || queued_.has_value(); });
        if (stopping_) break;
        BuiltScene result{*queued_, {}, {}};
        queued_.reset();
        building_ = true;
        lock.unlock();
        try {
            result.parts = build_scene_for_view(result.cfg);
        } catch (const std::exception& e) {
            result.error = error_message(e);
        }
        lock.lock();
        building_ = false;
        if (!stopping_) finished_ = std::move(result);
        if (!queued_) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace halvane::lake_scene
