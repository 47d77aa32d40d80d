#include "app/ui/flight_view_handle.h"

#include "flight/ui/flight_sim_widget.h"

namespace halvane {

namespace {

// The about box's lines of a venue, the airframe on screen and the flight
// spec it flies with.
FlightAboutFacts about_facts_of(const lake_scene::SceneConfig& cfg, const aircraft::AircraftSpec& airframe,
                                const flight::GliderSpec& spec) {
    FlightAboutFacts facts;
    facts.deck_height_m = cfg.deck_height_m();
    facts.offshore_m = cfg.offshore_m();
    facts.pier_length_m = cfg.pier_length_m();
    facts.airframe_label = airframe.label;
    facts.span_m = airframe.span_m;
    facts.best_glide_ratio = spec.best_glide_ratio();
    return facts;
}

}  // namespace

FlightAboutFacts flight_view_starting_facts() {
    const flight::FlightSimWidget::StartingSetup start = flight::FlightSimWidget::starting_setup();
    return about_facts_of(start.cfg, start.airframe, start.spec);
}

FlightViewHandle make_flight_view_handle(QWidget* parent) {
    auto* sim = new flight::FlightSimWidget(parent);
    FlightViewHandle handle;
    handle.widget = sim;
    handle.simulator = sim;
    handle.background = sim;
    handle.grab_framebuffer = [sim] { return sim->grabFramebuffer(); };
    handle.set_status_callback = [sim](StatusCallback status) { sim->status_callback = std::move(status); };
    handle.set_flight_record_callback = [sim](std::function<std::optional<int>(const QString&)> callback) {
        sim->flight_record_callback = std::move(callback);
    };
    handle.status_text = [sim] { return sim->status_text(); };
    handle.wireframe = [sim] { return sim->wireframe; };
    handle.set_wireframe = [sim](bool on) {
        sim->wireframe = on;
        sim->update();
    };
    handle.camera_mode = [sim] { return QString::fromStdString(sim->camera().mode()); };
    handle.hud_flag = [sim](const QString& flag) {
        const bool* value = sim->hud_flag(flag.toStdString());
        return value && *value;
    };
    handle.about_facts = [sim] { return about_facts_of(sim->cfg(), sim->airframe, sim->model.spec); };
    handle.set_frame_timer = [sim](bool on) { sim->set_frame_timer(on); };
    handle.set_optimized_track = [sim](const OptimizedPath& path, const QString& label) {
        Json result = Json::object();
        result["x"] = path.x_m;
        result["h"] = path.h_m;
        sim->set_optimized_track(result, label);
    };
    handle.clear_result = [sim] { sim->clear_result(); };
    handle.set_walk_mode = [sim](bool on) { sim->set_walk_mode(on); };
    handle.set_aircraft = [sim](const QString& kind, const geometry::PropellerSpec& propeller,
                                const aircraft::AircraftSpec& airframe) {
        sim->set_aircraft(kind.toStdString(), propeller, airframe);
    };
    FlightCommands& commands = handle.commands;
    commands.launch = [sim] { sim->launch(); };
    commands.reset_flight = [sim] { sim->reset_flight(); };
    commands.set_camera_mode = [sim](const QString& camera) { sim->set_camera_mode(camera); };
    commands.set_hud_flag = [sim](const QString& flag, bool on) {
        if (bool* value = sim->hud_flag(flag.toStdString())) {
            *value = on;
            sim->update_hud_labels();
            sim->update();
        }
    };
    commands.open_settings = [sim] { sim->open_settings(); };
    return handle;
}

}  // namespace halvane
