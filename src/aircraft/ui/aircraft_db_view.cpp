#include "aircraft/ui/aircraft_db_view.h"

#include <QTabWidget>

#include "aircraft/ui/aircraft_view.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/load_progress.h"
#include "common/ui/table_columns.h"
#include "propeller/geometry.h"

namespace halvane {

using aircraft_db::AircraftDB;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
QString fixed(double value, int decimals) { return q(format_fixed(value, decimals)); }

}  // namespace

QStringList airframe_row_figures(const sqlite::Row& row) {
    std::vector<std::string> problems, defaulted;
    const aircraft::AircraftSpec spec = AircraftDB::to_spec(row, problems, defaulted);
    const std::initializer_list<std::string_view> area_rests_on = spec.area_fields();
    return {stored_figure(fixed(spec.span_m, 2), defaulted, {"span_m"}),
            stored_figure(fixed(spec.wing_area(), 2), defaulted, area_rests_on),
            stored_figure(fixed(spec.aspect_ratio(), 1), defaulted, area_rests_on)};
}

LibraryPanelTexts AircraftLibraryPanel::TEXTS() {
    LibraryPanelTexts t;
    t.columns = {QStringLiteral("名称"), QStringLiteral("翼幅 [m]"), QStringLiteral("S [m²]"), QStringLiteral("AR"),
                 QStringLiteral("更新日時")};
    t.load_text = QStringLiteral("↑データ列情報←GUI機体へ反映");
    t.load_hint = QStringLiteral(
        "一覧で選んだ行のデータ列(翼幅・コード・上反角・胴体・尾翼・翼型…)を、\nいま編集中の機体 GUI へ反映して 3D "
        "を作り直します。\n一覧の行をダブルクリックしても同じです。");
    t.save_text = QStringLiteral("いまの機体を新規保存");
    t.save_hint = QStringLiteral("いま編集中の機体を、新しい名前でこのデータベースに追加します");
    t.overwrite_text = QStringLiteral("選択行にいまの機体を上書き");
    t.overwrite_hint = QStringLiteral("選択した行に、いま編集中の機体の諸元を上書きします");
    t.save_title = QStringLiteral("機体をデータベースに保存");
    return t;
}

AircraftLibraryPanel::AircraftLibraryPanel(QWidget* parent) : LibraryPanelBase(TEXTS(), parent) {
    // The figures and the date keep their titles and cells whole and the
    // name takes the width they leave: at the dock's first width a long name
    // held whole ("Standard Human-Powered Aircraft (Default)", 249 px) pushed
    // the span's title to the list's edge and the rest out of view. A name
    // cut short shows whole as its tooltip, and a wider dock shows it whole.
    for (auto k : aircraft_db::KINDS) {
        const QString key = QString::fromUtf8(k.data(), static_cast<int>(k.size()));
        open_library_store(
            aircraft_db::default_path(k), [k] { return std::make_unique<AircraftDB>(k); },
            [this, key](std::unique_ptr<AircraftDB> opened, const QString& problem_text) {
                if (opened) {
                    dbs[key] = std::move(opened);
                    kind_problems.erase(key);
                } else {
                    kind_problems[key] = problem_text;
                }
                _show_kind();
            },
            store_problems);
    }
    _show_kind();
    analysis = add_dock_analysis_pages(tabs, this);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { _on_tab_changed(index); });
    refresh();
}

AircraftLibraryPanel::Signature AircraftLibraryPanel::_airframe_signature() const {
    if (!view) return std::nullopt;
    return aircraft::airframe_signature(view->airframe);
}

void AircraftLibraryPanel::set_target(AircraftGLWidget* target, const QString& target_kind) {
    view = target;
    kind = target_kind;
    _show_kind();
    // The wing edited on screen (plan view, dimensions dialog) reaches the
    // tables of the tabs at once, not only when a tab next comes to the front.
    disconnect(_view_rebuilds);
    if (target != nullptr) {
        _view_rebuilds = connect(target, &AircraftGLWidget::airframe_rebuilt, this, [this] {
            for (DockAnalysisTab* tab : {analysis.aerodynamic.get(), analysis.structural.get(), analysis.aero_fem.get()})
                tab->follow_airframe();
        });
    }
    if (target != nullptr) {
        QPointer<AircraftGLWidget> guarded(target);
        analysis.aerodynamic->set_overlay_callback([guarded](const wing::OverlayPtr& overlay) {
            if (guarded) guarded->set_analysis_overlay(overlay);
        });
    } else {
        analysis.aerodynamic->set_overlay_callback({});
    }
    _target = target != nullptr ? std::make_shared<ViewAnalysisTarget>(target,
                                                                       [panel = QPointer<AircraftLibraryPanel>(this)] {
                                                                           if (panel) panel->target_stored();
                                                                       })
                                : nullptr;
    analysis.aerodynamic->apply_target(_target, kind, window(), _import_header());
    _analysis_signature = _airframe_signature();
    analysis.structural->set_target(_target, kind);
    analysis.aero_fem->set_target(_target, kind);
    _tab_signatures[analysis.structural_index] = _analysis_signature;
    _tab_signatures[analysis.aero_fem_index] = _analysis_signature;
    refresh();
}

void AircraftLibraryPanel::target_stored() {
    _stored();
    // The row is stored: a list that cannot be read back now is told as such.
    try {
        _relist(std::nullopt);
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("保存しましたが、一覧を更新できませんでした"), e);
    }
}

void AircraftLibraryPanel::refresh_analysis_target(bool force, const TargetProgress& progress) {
    DockAnalysisTab& tab = *analysis.aerodynamic;
    if (!_stale(tab, _analysis_signature, force)) return;
    const bool changed = !force && !tab.awaits_target();
    // Taken before asking, so that the next look at the tab does not ask
    // again for this change; on No the page keeps what was typed in it.
    _analysis_signature = _airframe_signature();
    if (changed && !tab.may_reload(*prompts)) return;
    if (progress) {
        tab.set_target(_target, kind, progress);
        return;
    }
    tab.apply_target(_target, kind, window(), _import_header());
}

void AircraftLibraryPanel::_retarget(DockAnalysisTab& tab, int index, bool force) {
    Signature& handed = _tab_signatures[index];
    if (!_stale(tab, handed, force)) return;
    handed = _airframe_signature();
    tab.set_target(_target, kind);
}

bool AircraftLibraryPanel::_stale(const DockAnalysisTab& tab, const Signature& handed, bool force) const {
    // A page that missed the last hand-over takes it now, even with no view
    // (any more): it is to show what the dock last handed its tab.
    if (tab.awaits_target()) return true;
    return view && (force || handed != _airframe_signature());
}

QString AircraftLibraryPanel::_import_header() const {
    // The airframe's name as the user typed it (the header is composed).
    const QString label = view && !view->airframe.label.empty()
                              ? LanguageManager::user_part(q(view->airframe.label))
                              : QStringLiteral("機体");
    return QStringLiteral("「%1」を空力解析タブへ取り込んでいます…").arg(label);
}

void AircraftLibraryPanel::_on_tab_changed(int index) {
    if (index == analysis.aerodynamic_index) {
        refresh_analysis_target();
    } else if (index == analysis.structural_index) {
        _retarget(*analysis.structural, index, false);
    } else if (index == analysis.aero_fem_index) {
        _retarget(*analysis.aero_fem, index, false);
    }
}

QObject* AircraftLibraryPanel::current_target() const { return view.data(); }

QString AircraftLibraryPanel::default_name() const {
    return view ? q(view->airframe.label) : QStringLiteral("機体");
}

QString AircraftLibraryPanel::export_default_name() const {
    return q(aircraft_db::kind_label(kind.toStdString())) + QStringLiteral("_backup.db");
}

QString AircraftLibraryPanel::header_text(int64_t n) const {
    const QString label = q(aircraft_db::kind_label(kind.toStdString()));
    if (db == nullptr) {
        return label + QStringLiteral("　(") + q(aircraft_db::default_path(kind.toStdString()).filename().string()) +
               QStringLiteral(" を開けません)");
    }
    return label + QStringLiteral("　登録 %1 機　(").arg(n) + q(store().filename()) + QStringLiteral(")");
}

std::filesystem::path AircraftLibraryPanel::listed_file() const {
    return aircraft_db::default_path(kind.toStdString());
}

void AircraftLibraryPanel::_show_kind() {
    const auto it = dbs.find(kind);
    db = it != dbs.end() ? it->second.get() : nullptr;
    const auto problem = kind_problems.find(kind);
    show_problem(problem != kind_problems.end() ? problem->second : QString());
}

QStringList AircraftLibraryPanel::row_cells(const sqlite::Row& row) const {
    return QStringList{q(row.text("name"))} << airframe_row_figures(row) << short_time(q(row.text("updated_at")));
}

QStringList AircraftLibraryPanel::detail_lines(const sqlite::Row& row) const {
    // A stored value that cannot be used is described with its default, as
    // it loads: the description says which, and marks each figure that
    // rests on one, so that no default passes for what the row holds.
    std::vector<std::string> problems, defaulted;
    const aircraft::AircraftSpec spec = AircraftDB::to_spec(row, problems, defaulted);
    std::vector<std::string> propeller_problems, propeller_defaulted;
    const auto prop = AircraftDB::to_prop_spec(row, propeller_problems, propeller_defaulted);
    if (spec.has_propeller) {
        // A propeller that cannot be read is left out of the description
        // (the load's note that the view keeps its own is not said here).
        const std::string kept = aircraft_db::PROPELLER_KEPT_NOTE;
        for (std::string problem : propeller_problems) {
            if (problem.size() >= kept.size() && problem.compare(problem.size() - kept.size(), kept.size(), kept) == 0)
                problem.resize(problem.size() - kept.size());
            problems.push_back(std::move(problem));
        }
    }
    // The items of a line stand apart by marked gaps, in English too.
    QStringList lines{QStringLiteral("#%1").arg(*row.integer("id")) + item_gap_text(2) +
                          LanguageManager::user_part(q(row.text("name"))),
                      QStringLiteral("種別: ") + q(aircraft_db::kind_label(row.text("kind"))),
                      QStringLiteral("登録: ") + q(row.text("created_at")) + item_gap_text(3) + QStringLiteral("更新: ") +
                          q(row.text("updated_at"))};
    lines << defaults_shown_lines(problems) << QString();
    const auto marked = [&](std::string figure, std::initializer_list<std::string_view> rests_on) {
        return described_figure(q(figure), defaulted, rests_on).toStdString();
    };
    for (const auto& line : spec.info_lines(marked)) lines << q(line);
    if (prop) {
        // The diameter is the airframe's; the blades and the label are the
        // stored propeller's, and rest on its members.
        auto propeller_figure = [&](const QString& text, std::initializer_list<std::string_view> rests_on) {
            return described_figure(text, propeller_defaulted, rests_on);
        };
        lines << QString()
              << QStringLiteral("プロペラ: φ") +
                     described_figure(fixed(spec.prop_diameter_m, 2) + QStringLiteral(" m"), defaulted, {"prop_diameter_m"}) +
                     item_gap_text(2) + propeller_figure(QStringLiteral("%1 枚").arg(prop->n_blades), {"n_blades"}) +
                     item_gap_text(2) +
                     propeller_figure(q(prop->label()), {"diameter_mm", "pitch_mm", "n_blades", "design", "blade_json"});
    }
    const QString note = q(row.text("note"));
    if (!note.isEmpty()) lines << QString() << QStringLiteral("メモ:") << LanguageManager::user_part(note);
    return lines;
}

void AircraftLibraryPanel::apply_row(const sqlite::Row& row) {
    if (!view) return;
    const QString name = q(row.text("name"));
    std::vector<std::string> problems;
    const int steps = static_cast<int>(AircraftGLWidget::LOAD_STEPS().size()) + 1;
    std::vector<std::string> propeller_problems;
    const std::optional<geometry::PropellerSpec> prop = AircraftDB::to_prop_spec(row, propeller_problems);
    {
        LoadProgressDialog progress(window(), QStringLiteral("GUI機体へ反映"),
                                    QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」を GUI 機体へ反映"));
        auto show = [&](int done, const QString& text) { progress.show_percent(step_percent(done, steps), text); };
        view->load_airframe(AircraftDB::to_spec(row, problems), prop,
                            [&](int done, int total, const QString& text) {
                                if (done < total) show(done, text);
                            });
        view->clear_analysis_overlay();
        show(steps - 1, QStringLiteral("空力解析タブの対象を更新しています…"));
        refresh_analysis_target(false, [&](int done, int total, const QString& method) {
            show(steps - 1, QStringLiteral("空力解析タブ: ") + method + QStringLiteral("　(%1/%2)").arg(done).arg(total));
            return true;
        });
        _retarget(*analysis.structural, analysis.structural_index, true);
        _retarget(*analysis.aero_fem, analysis.aero_fem_index, true);
        show(steps, QStringLiteral("完了"));
    }
    // A stored nose propeller that cannot be read, whole or in part, is said
    // as the airframe's values are, with what the view shows in its place:
    // the default of a member, or the propeller it had when none was read.
    // A view without a nose propeller (a glider) takes none of it.
    if (view->airframe.has_propeller) problems.insert(problems.end(), propeller_problems.begin(), propeller_problems.end());
    warn_defaults_used(this, *prompts, name, problems);
    QString told = QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」を読み込みました (翼幅 ") +
                   fixed(view->airframe.span_m, 1) + QStringLiteral(" m / AR ") +
                   fixed(view->airframe.aspect_ratio(), 1) + QStringLiteral(")");
    // The nose propeller stored with the airframe is taken in as stored: a
    // design whose blade stands past the axis at the nominal pitch's radius
    // (its pitch and label those of a reversed blade) is said.
    if (prop && view->airframe.has_propeller) {
        if (const std::optional<std::string> past = geometry::stored_design_past_the_axis(view->spec)) {
            log_message(LogLevel::warning, "aircraft_db", name.toStdString() + ": " + *past);
            told += QStringLiteral("  ") + q(*past);
        }
    }
    _notify(told);
}

std::optional<QString> AircraftLibraryPanel::save_refusal(const QString& name) const {
    // Saved, the edit would be put back to the preset at the next start
    // without a word.
    if (view == nullptr || store().kept_at_opening(name.toStdString(), view->airframe)) return std::nullopt;
    return builtin_airframe_refusal(name);
}

std::optional<QString> AircraftLibraryPanel::take_typed_numbers_in() {
    return view ? view->commit_pending_edits() : std::nullopt;
}

int64_t AircraftLibraryPanel::save_current(const QString& name, const QString& note) {
    std::optional<geometry::PropellerSpec> prop;
    if (view->airframe.has_propeller) prop = view->spec;
    return store().save(name.toStdString(), view->airframe, prop, note.toStdString());
}

AircraftDBDock::AircraftDBDock(QWidget* parent)
    : CollapsibleDBDock(QStringLiteral("機体データベース (SQLite)"), new AircraftLibraryPanel(),
                        QStringLiteral("機体データベース"), parent) {
    setObjectName(QStringLiteral("aircraft_db_dock"));
}

}  // namespace halvane
