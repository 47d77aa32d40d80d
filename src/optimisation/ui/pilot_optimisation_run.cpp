// The window's run control: starting a search (its worker flies the
// reference first), following it, handing it to the status bar on closing
// and taking it back on reopening, and storing the best parameters on the
// aircraft's row.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "optimisation/ui/pilot_convergence_plot.h"
#include "optimisation/ui/pilot_indicator.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"

namespace halvane::pilot_ga {

using aircraft_db::AircraftDB;
using ziri6_ga::GENOME_SIZE;

namespace {

QString t(const char* text) { return halvane::tr(QString::fromUtf8(text)); }

const char* const TITLE = "GA最適化";

}  // namespace

// ------------------------------------------------------ starting a run

FlightCondition PilotOptimisationDialog::_build_condition() {
    // The flight the information line describes, so that what is read is
    // what is flown.
    const auto flown = _current_flight();
    if (!flown) throw InvalidValue("機体データベースに機体がありません。");
    return FlightCondition::from_airframe(flown->airframe, flown->spec,
                                          {.time_max_s = time_max->value(),
                                           .dt = time_step->value(),
                                           .launch_height_m = launch_height->value(),
                                           .wind_mps = wind->value()});
}

void PilotOptimisationDialog::_start() {
    if (pending_run()) {
        _prompts.inform(this, t(TITLE), t("GA最適化がすでに実行中です。終わるか停止してから始めてください。"));
        return;
    }
    if (refuse_if_busy(this, OPTIMIZATION)) return;
    // A number a box cannot read is told, not searched with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, typed_numbers_refusal(this))) return;
    if (elite->value() >= population->value()) {
        _prompts.warn(this, t(TITLE), t("エリート数は個体数より少なくしてください。"));
        return;
    }
    // The chosen row's flight, parameters and record are read before anything
    // changes: a store that cannot be read now refuses the start.
    std::optional<FlightCondition> condition;
    std::optional<sqlite::Row> record;
    std::optional<Flight> flown;
    Genome base;
    try {
        condition = _build_condition();
        record = _current_record();
        flown = _current_flight();
        base = _db_genome();
    } catch (const std::exception& e) {
        _prompts.warn(this, t(TITLE), LanguageManager::with_store_paths(QString::fromStdString(error_message(e))));
        return;
    }
    // Known once the worker has flown the reference.
    _baseline_distance.reset();
    const bool full = gene_mode->currentData().toString() == QLatin1String("full21");
    GenomeAdapter adapter = full ? GenomeAdapter::full21(base) : GenomeAdapter::blog17(base);
    auto [lower, upper] = ziri6_ga::source_bounds(condition->time_max_s, adapter);
    const GAConfig config({.population_size = population->value(),
                           .elite_count = elite->value(),
                           .generations = generations->value(),
                           .individual_mutation_rate = mutation_individual->value(),
                           .gene_mutation_rate = mutation_gene->value(),
                           .crossover = crossover->currentData().toString().toStdString(),
                           .workers = workers->value()});
    std::vector<Genome> seeds;
    if (use_db_baseline->isChecked()) seeds.push_back(base);

    _set_column(1, base);
    for (int i = 0; i < GENOME_SIZE; ++i) {
        QTableWidgetItem* item = table->item(i, 2);
        item->setText(QStringLiteral("-"));
        item->setForeground(QColor(0, 0, 0));
    }
    _best_genome.reset();
    _best_context.reset();
    _best_step_note.clear();
    save_button->setEnabled(false);
    clear_last_result();
    _history.clear();
    plot->set_history(_history, _baseline_distance);

    auto worker = std::make_unique<OptimizeWorker>(std::move(*condition), std::move(adapter), std::move(lower),
                                                   std::move(upper), config, std::move(seeds));
    worker->context = RunContext{_kind,
                                 record ? record->integer("id") : std::nullopt,
                                 // Kept in Japanese: the program's own name follows the language where shown.
                                 record ? record->text("name") : std::string("(モデリング中の機体)"),
                                 std::nullopt,
                                 config.generations,
                                 base,
                                 flown ? _flight_line(*flown) : std::string(),
                                 worker->condition.params};
    // The line may still describe an earlier run's flight of this row (one
    // taken back or offered again after the row was edited): from now on it
    // describes what this run flies.
    if (!worker->context.aircraft_line.empty()) _show_flight_line(worker->context.aircraft_line);
    _estimate_note.clear();
    _attach_note.clear();
    progress->setRange(0, std::max(worker->evaluations_total, 1));
    progress->setValue(0);

    OptimizeWorker* w = worker.get();
    register_run(std::move(worker));
    w->set_owner(this);
    _worker = w;
    _set_running(true);
    _render_status();
    w->start();
}

void PilotOptimisationDialog::_set_running(bool running) {
    start_button->setEnabled(!running);
    stop_button->setEnabled(running);
    // The aircraft stays the run's own until its result is in: another one
    // picked meanwhile would have the run's progress and best parameters
    // shown beside it, as if they were its own.
    kind_box->setEnabled(!running);
    aircraft_box->setEnabled(!running);
    simulator_settings->setEnabled(!running);
}

void PilotOptimisationDialog::_show_status(QStringList marked) {
    _status_marked = std::move(marked);
    QString shown;
    for (const QString& segment : _status_marked) shown += LanguageManager::compose(segment);
    status->setText(shown);
}

void PilotOptimisationDialog::_render_status() {
    if (!_worker) return;
    if (_worker->stop_requested()) {
        _show_status({QStringLiteral("停止を要求しました…")});
        return;
    }
    const ProgressState state = _worker->progress_state();
    std::string text = progress_text(state);
    if (!state.history.empty() && _baseline_distance && *_baseline_distance != 0.0) {
        text += "  " + gain_text(state.history.back(), _baseline_distance);
    }
    QStringList segments{QString::fromStdString(text)};
    const QString eta = QString::fromStdString(eta_text(*_worker));
    const QString first = eta.isEmpty() ? _estimate_note : eta;
    QString separator = QStringLiteral("\n");
    for (const QString& note : {first, _attach_note}) {
        if (note.isEmpty()) continue;
        segments << separator << note;
        separator = QStringLiteral(" — ");
    }
    _show_status(std::move(segments));
}

// --------------------------------------------------------- following a run

void PilotOptimisationDialog::_cancel() {
    if (!_worker) return;
    _worker->request_stop();
    stop_button->setEnabled(false);
    _render_status();
}

void PilotOptimisationDialog::run_reference(OptimizeWorker* worker, double distance, double elapsed_s) {
    _baseline_distance = distance;
    plot->set_history(_history, _baseline_distance);
    const double estimate_s = worker->evaluations_total * elapsed_s / std::max(worker->config.workers, 1);
    _estimate_note = QString::fromStdString("概算 " + duration_text(estimate_s) + "(基準飛行 1 本 " +
                                            format_fixed(elapsed_s, 1) +
                                            " 秒から。数本飛ばすと実測の残り時間に切り替わります)");
    _render_status();
}

void PilotOptimisationDialog::run_progress(OptimizeWorker* worker, int, int, double) {
    _history = worker->history();
    plot->set_history(_history, _baseline_distance);
    _render_status();
}

void PilotOptimisationDialog::run_evaluated(OptimizeWorker*, int done, int total) {
    progress->setRange(0, std::max(total, 1));
    progress->setValue(done);
    _render_status();
}

void PilotOptimisationDialog::run_finished(OptimizeWorker* worker) {
    if (_worker == worker) _worker = nullptr;
    _set_running(false);
    if (const auto& result = worker->result()) {
        store_result(*worker);
        _show_result(result->genome, result->history, worker->context, result->step_note);
        if (result->stopped_after) {
            // Stopped, not finished: the best so far, with its distance
            // unchecked, and the bar where the stop left it.
            progress->setRange(0, std::max(worker->evaluations_total, 1));
            progress->setValue(std::min(worker->evaluations_done(), worker->evaluations_total));
            _show_status({QString::fromStdString(stopped_search_text(*result->stopped_after, worker->context.generations)),
                          QString::fromStdString(result->step_note)});
            return;
        }
        if (!result->step_note.empty()) {
            _show_status({QStringLiteral("完了。"), QString::fromStdString(result->step_note)});
            return;
        }
        _show_status({QStringLiteral("完了。最良飛距離 "),
                      QString::fromStdString(format_fixed(result->distance, 2) + " m  " +
                                             gain_text(result->distance, _baseline_distance))});
    } else if (worker->error() && !worker->error()->empty()) {
        _show_status({QStringLiteral("GA最適化: "), QString::fromStdString(*worker->error())});
    }
}

void PilotOptimisationDialog::_show_result(const Genome& genome, const std::vector<double>& history,
                                           const RunContext& context, const std::string& step_note) {
    _best_genome = genome;
    _best_context = context;
    _best_step_note = step_note;
    _history = history;
    plot->set_history(_history, _baseline_distance);
    Genome base = context.base_genome;
    if (base.empty()) {
        // A run that carries no base reads it from the store, which may no
        // longer be readable: the result is shown against itself and the
        // store's words are told.
        try {
            base = _db_genome();
        } catch (const std::exception& e) {
            base = genome;
            _show_status({QStringLiteral("機体データベースを開けません: "),
                          LanguageManager::with_store_paths(QString::fromStdString(error_message(e)))});
        }
    }
    _set_column(1, base);
    _set_column(2, genome);
    for (int i = 0; i < GENOME_SIZE; ++i) {
        const auto k = static_cast<size_t>(i);
        const bool changed = std::abs(genome[k] - base[k]) > 1e-09;
        table->item(i, 2)->setForeground(changed ? QColor(20, 90, 180) : QColor(0, 0, 0));
    }
    progress->setRange(0, 1);
    progress->setValue(1);
    save_button->setEnabled(context.record_id.has_value());
}

// ------------------------------------------------ closing and reattaching

void PilotOptimisationDialog::reject() {
    _hand_off_running_worker();
    QDialog::reject();
}

void PilotOptimisationDialog::closeEvent(QCloseEvent* event) {
    _hand_off_running_worker();
    QDialog::closeEvent(event);
}

void PilotOptimisationDialog::_hand_off_running_worker() {
    OptimizeWorker* worker = std::exchange(_worker, nullptr);
    if (!worker || worker->owner() != this) return;
    worker->set_owner(nullptr);
    if (StatusIndicator* bar = indicator(true)) bar->take(worker);
}

void PilotOptimisationDialog::_reattach(OptimizeWorker* worker) {
    if (StatusIndicator* bar = indicator(false)) bar->give_back(worker);
    worker->set_owner(this);
    _worker = worker;
    const RunContext& context = worker->context;
    _select_record(context.kind, context.record_id);
    _show_flown_line(context);
    _show_settings(*worker);
    _baseline_distance = context.baseline;
    if (!context.base_genome.empty()) _set_column(1, context.base_genome);
    _history = worker->history();
    plot->set_history(_history, _baseline_distance);
    progress->setRange(0, std::max(worker->evaluations_total, 1));
    progress->setValue(std::min(worker->evaluations_done(), worker->evaluations_total));
    _estimate_note.clear();
    _attach_note = QStringLiteral("バックグラウンドで実行中の GA最適化につなぎ直しました(「%1」)")
                       .arg(LanguageManager::user_part(QString::fromStdString(context.name)));
    _set_running(true);
    stop_button->setEnabled(!worker->stop_requested());
    _render_status();
}

void PilotOptimisationDialog::_show_flown_line(const RunContext& context) {
    // The aircraft as the run flies it, whatever its row or the simulator
    // holds now; but only while the list shows the run's aircraft (a row
    // deleted meanwhile leaves another chosen, described as it is).
    const QVariant chosen = aircraft_box->currentData();
    const std::optional<std::int64_t> shown =
        chosen.isValid() ? std::optional<std::int64_t>(chosen.toLongLong()) : std::nullopt;
    const bool same_kind = context.kind.empty() || context.kind == _kind;
    if (context.aircraft_line.empty() || !same_kind || shown != context.record_id) return;
    // The modelled airframe's box says which settings the run flew, as far
    // as those handed over now tell.
    if (!context.record_id && context.flown_params && _simulator_settings_differ()) {
        const QSignalBlocker quiet(simulator_settings);
        simulator_settings->setChecked(
            _flown_params(*_gui_airframe, *_flight_spec, context.flown_params->launch_height_m) == context.flown_params);
    }
    _show_flight_line(context.aircraft_line);
}

void PilotOptimisationDialog::_show_settings(const OptimizeWorker& worker) {
    const GAConfig& config = worker.config;
    population->setValue(config.population_size);
    elite->setValue(config.elite_count);
    generations->setValue(config.generations);
    workers->setValue(config.workers);
    mutation_individual->setValue(config.individual_mutation_rate);
    mutation_gene->setValue(config.gene_mutation_rate);
    if (const int i = crossover->findData(QString::fromStdString(config.crossover)); i >= 0) {
        crossover->setCurrentIndex(i);
    }
    const bool full = worker.adapter.active_indices().size() == static_cast<size_t>(GENOME_SIZE);
    if (const int i = gene_mode->findData(full ? QStringLiteral("full21") : QStringLiteral("blog17")); i >= 0) {
        gene_mode->setCurrentIndex(i);
    }
    launch_height->setValue(worker.condition.launch_height_m);
    time_max->setValue(worker.condition.time_max_s);
    time_step->setValue(worker.condition.dt);
    wind->setValue(worker.condition.wind_mps);
    use_db_baseline->setChecked(!worker.seed_genomes.empty());
}

void PilotOptimisationDialog::_restore_last_result() {
    const LastResult record = *last_result();
    _select_record(record.context.kind, record.context.record_id);
    _show_flown_line(record.context);
    _baseline_distance = record.context.baseline;
    _show_result(record.genome, record.history, record.context, record.step_note);
    // A best whose distance the finer step contradicted is said so again,
    // with no distance of its own.
    std::string best = record.step_note.empty() ? "」 最良 " + format_fixed(record.distance, 2) + " m " +
                                                      gain_text(record.distance, _baseline_distance)
                                                : "」 " + record.step_note;
    // A stopped search's best so far is said to be one.
    if (record.stopped_after) best = "」 " + stopped_search_text(*record.stopped_after, record.context.generations) + record.step_note;
    _show_status({QStringLiteral("前回の GA最適化の結果です(まだ機体データベースへ保存していません): "),
                  QStringLiteral("「") + LanguageManager::user_part(QString::fromStdString(record.context.name)) +
                      QString::fromStdString(best),
                  QStringLiteral(" — "), QStringLiteral("「この操縦を機体データベースへ保存」で保存できます")});
}

// ------------------------------------------------------------------ saving

bool PilotOptimisationDialog::_may_save_onto(const sqlite::Row& row, const RunContext& context,
                                             const std::string& kind) {
    // The row's flight data edited since the start (a mass, a drag, a span):
    // the parameters found are another aircraft's best, not this one's.
    bool flight_changed = false;
    if (context.flown_params) {
        const Flight now = _row_flight(row, kind);
        // No longer flown at all, or flown otherwise.
        flight_changed = !(_flown_params(now.airframe, now.spec, context.flown_params->launch_height_m) ==
                           context.flown_params);
    }
    // Parameters stored on the row since the start (by an import, say) would
    // be written over; those the run started from, or this result saved
    // before, would not be lost.
    const Genome stored = AircraftDB::to_ziri6_genome(row).value_or(Genome(GENOME_SIZE, 0.0));
    const bool parameters_changed =
        !context.base_genome.empty() && stored != context.base_genome && !(_best_genome && stored == *_best_genome);
    // A best whose distance did not hold at a quarter of the step is no
    // best of this aircraft either: saved only after saying so.
    const bool step_artefact = !_best_step_note.empty();
    if (!flight_changed && !parameters_changed && !step_artefact) return true;
    QString question;
    if (flight_changed || parameters_changed) {
        question = QStringLiteral("「") + LanguageManager::user_part(QString::fromStdString(row.text("name"))) +
                   QStringLiteral("」は、この GA最適化を始めたあとで変更されています。");
    }
    if (flight_changed) {
        question += QStringLiteral("\n飛行データ(質量・抗力・揚力・寸法)が変わりました。"
                                   "見つかった操縦は変わる前の機体で求めたもので、いまの機体の最良とは限りません。");
    }
    if (parameters_changed) {
        question += QStringLiteral("\n保存されている操縦パラメータが変わりました。保存すると、それは失われます。");
    }
    if (step_artefact) {
        if (!question.isEmpty()) question += QLatin1Char('\n');
        question += QString::fromStdString(_best_step_note);
    }
    question += QStringLiteral("\nそれでもこの操縦を機体データベースへ保存しますか?");
    return _prompts.ask_yes_no(this, t("保存"), question);
}

void PilotOptimisationDialog::_save_to_db() {
    if (!_best_genome) return;
    const RunContext context = _best_context.value_or(RunContext{});
    const std::optional<std::int64_t> record_id = context.record_id;
    const std::string kind = context.kind.empty() ? _kind : context.kind;
    if (!record_id) {
        _prompts.warn(this, t("保存"), t("保存先の機体がありません。"));
        return;
    }
    try {
        // A row deleted since the run started takes nothing: that is a
        // failure to save, not a success.
        const std::optional<sqlite::Row> row = _dbs.at(kind)->get(*record_id);
        if (!row) {
            _prompts.warn(this, t("保存"), t("保存先の機体がありません。"));
            return;
        }
        if (!_may_save_onto(*row, context, kind)) return;
        if (_dbs.at(kind)->save_ziri6_genome(*record_id, *_best_genome) == 0) {
            _prompts.warn(this, t("保存"), t("保存先の機体がありません。"));
            return;
        }
    } catch (const std::exception& e) {
        _prompts.warn(this, t("保存"), QString::fromStdString(error_text(e)));
        return;
    }
    if (const auto& last = last_result()) {
        const bool same_kind = last->context.kind.empty() || last->context.kind == kind;
        if (last->context.record_id == record_id && same_kind) clear_last_result();
    }
    _select_record(kind, record_id);
    _on_aircraft_changed();
    _show_status({QStringLiteral("機体データベースへ保存しました: "),
                  LanguageManager::user_part(QString::fromStdString(context.name))});
}

}  // namespace halvane::pilot_ga
