#include "propeller/ui/propeller_db_view.h"

#include <QScrollArea>
#include <QTabWidget>

#include <algorithm>
#include <exception>

#include "common/log.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/load_progress.h"
#include "common/ui/table_columns.h"
#include "common/ui/text_room.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "propeller/ui/propeller_view.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane {

using propeller_db::PropellerDB;
using propeller_db::PropellerSpec;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
double pitch_ratio(const PropellerSpec& spec) { return spec.pitch_mm / std::max(spec.diameter_mm, 0.000001); }

// The analysis tab's page scrolls up and down: its conditions, notes,
// summary and plot are taller than the list's page, and held whole they
// kept the main window, the dock open, taller than a 1366×768 screen less
// its title bar and taskbar under the interface font. As wide as its
// fields, so that it never scrolls sideways.
QScrollArea* analysis_pane(QWidget* analysis) {
    auto* pane = new QScrollArea;
    pane->setWidget(analysis);
    pane->setWidgetResizable(true);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keep_scrolled_width(pane);
    scroll_fields_by_tab(pane);
    return pane;
}

}  // namespace

QStringList propeller_row_figures(const sqlite::Row& row) {
    std::vector<std::string> problems, defaulted;
    const PropellerSpec spec = PropellerDB::to_spec(row, problems, defaulted);
    return {stored_figure(fixed_text(spec.diameter_mm, 1), defaulted, {"diameter_mm"}),
            stored_figure(fixed_text(spec.pitch_mm, 1), defaulted, {"pitch_mm"}),
            stored_figure(fixed_text(pitch_ratio(spec), 2), defaulted, {"diameter_mm", "pitch_mm"}),
            stored_figure(QString::number(spec.n_blades), defaulted, {"n_blades"})};
}

LibraryPanelTexts PropellerLibraryPanel::TEXTS() {
    LibraryPanelTexts t;
    t.columns = {QStringLiteral("名称"), QStringLiteral("直径 [mm]"), QStringLiteral("ピッチ [mm]"), QStringLiteral("P/D"),
                 QStringLiteral("枚"), QStringLiteral("更新日時")};
    t.load_text = QStringLiteral("↑データ列情報←GUIプロペラへ反映");
    t.load_hint = QStringLiteral(
        "一覧で選んだ行のデータ列(直径・ピッチ・枚数・コード分布・翼型…)を、\nいま編集中のプロペラ GUI へ反映して 3D "
        "を作り直します。\n一覧の行をダブルクリックしても同じです。");
    t.save_text = QStringLiteral("いまのプロペラを新規保存");
    t.save_hint = QStringLiteral("いま編集中のプロペラを、新しい名前でこのデータベースに追加します");
    t.overwrite_text = QStringLiteral("選択行にいまのプロペラを上書き");
    t.overwrite_hint = QStringLiteral("選択した行に、いま編集中のプロペラの諸元を上書きします");
    t.save_title = QStringLiteral("プロペラをデータベースに保存");
    return t;
}

PropellerLibraryPanel::PropellerLibraryPanel(QWidget* parent) : LibraryPanelBase(TEXTS(), parent) {
    // A row is told by its name: the names show whole, the figures and the
    // date scrolling sideways where the dock is too narrow for them all.
    if (LibraryListColumns* columns = LibraryListColumns::of(table)) columns->keep_names_whole(true);
    analysis = new PropellerAnalysisPanel(this);
    narrow_all(analysis);
    tabs->addTab(analysis_pane(analysis), QStringLiteral("解析"));
    open_library_store(
        propeller_db::default_path(), [] { return std::make_unique<PropellerDB>(); },
        [this](std::unique_ptr<PropellerDB> opened, const QString& problem_text) {
            store = std::move(opened);
            db = store.get();
            show_problem(problem_text);
        },
        store_problems);
    refresh();
}

std::filesystem::path PropellerLibraryPanel::listed_file() const { return propeller_db::default_path(); }

void PropellerLibraryPanel::set_target(PropellerGLWidget* target) {
    view = target;
    analysis->set_target_view(target);
    refresh();
}

void PropellerLibraryPanel::_on_selection() {
    // A row that cannot be read fails the frame's part (which then says why
    // in the 諸元 (dimensions) tab); the analysis tab follows the selection all
    // the same, never left on the row selected before.
    std::exception_ptr unreadable;
    try {
        LibraryPanelBase::_on_selection();
    } catch (const std::exception&) {
        unreadable = std::current_exception();
    }
    if (analysis != nullptr) {
        // A row the frame could not read or describe (a store held locked
        // by another program is not waited for again) has no propeller to
        // analyse: the one on screen, named as such.
        std::optional<PropellerSpec> stored;
        QString name;
        // Values of the row that cannot be used are analysed at their
        // defaults, and the tab says so.
        std::vector<std::string> problems;
        if (const auto id = selected_row(); id && store && !unreadable) {
            try {
                if (const std::optional<sqlite::Row> row = store->get(*id)) {
                    stored = PropellerDB::to_spec(*row, problems);
                    name = LanguageManager::user_part(q(row->text("name")));
                }
            } catch (const std::exception&) {
                stored.reset();
            }
        }
        if (stored) {
            analysis->set_spec(&*stored, name, !problems.empty());
        } else if (view) {
            analysis->set_spec(&view->spec, QStringLiteral("現在のGUIプロペラ"));
        }
        // A stored row says so where it differs from the propeller on screen.
        analysis->follow_view();
    }
    if (unreadable) std::rethrow_exception(unreadable);
}

QObject* PropellerLibraryPanel::current_target() const { return view.data(); }

QString PropellerLibraryPanel::default_name() const {
    // The label is the program's wording ("10.0x5.0 (2枚)"): proposed in the
    // language on screen.
    return halvane::tr(view ? q(view->spec.label()) : QStringLiteral("プロペラ"));
}

QString PropellerLibraryPanel::header_text(int64_t n) const {
    if (!store) return QStringLiteral("プロペラ　(") + q(propeller_db::DB_FILE_NAME) + QStringLiteral(" を開けません)");
    return QStringLiteral("プロペラ　登録 %1 本　(").arg(n) + q(store->filename()) + QStringLiteral(")");
}

QStringList PropellerLibraryPanel::row_cells(const sqlite::Row& row) const {
    return QStringList{q(row.text("name"))} << propeller_row_figures(row) << short_time(q(row.text("updated_at")));
}

QStringList PropellerLibraryPanel::detail_lines(const sqlite::Row& row) const {
    // A stored value that cannot be used is described with its default, as
    // it loads: the description says which, and marks each figure that
    // rests on one, so that no default passes for what the row holds.
    std::vector<std::string> problems, defaulted;
    const PropellerSpec s = PropellerDB::to_spec(row, problems, defaulted);
    auto figure = [&](const QString& text, std::initializer_list<std::string_view> rests_on) {
        return described_figure(text, defaulted, rests_on);
    };
    // The figure of one stored value, its unit (if any) before the mark.
    auto one = [&](double value, int decimals, std::string_view field, const QString& unit = {}) {
        return figure(fixed_text(value, decimals) + unit, {field});
    };
    const QString mm = QStringLiteral(" mm"), degrees = QStringLiteral("°");
    // The items of a line stand apart by marked gaps, in English too.
    const QString gap = item_gap_text(3);
    QStringList lines{
        QStringLiteral("#%1").arg(*row.integer("id")) + item_gap_text(2) + LanguageManager::user_part(q(row.text("name"))),
        QStringLiteral("登録: ") + q(row.text("created_at")) + gap + QStringLiteral("更新: ") + q(row.text("updated_at")),
    };
    lines << defaults_shown_lines(problems);
    lines << QStringList{
        QString(),
        QStringLiteral("呼び径: ") + figure(q(s.label()), {"diameter_mm", "pitch_mm", "n_blades", "design", "blade_json"}),
        QStringLiteral("直径: ") + one(s.diameter_mm, 1, "diameter_mm", mm) + gap + QStringLiteral("ピッチ: ") +
            one(s.pitch_mm, 1, "pitch_mm", mm) + gap + QStringLiteral("P/D: ") +
            figure(fixed_text(pitch_ratio(s), 2), {"diameter_mm", "pitch_mm"}),
        QStringLiteral("ブレード: ") + figure(QStringLiteral("%1 枚").arg(s.n_blades), {"n_blades"}) + gap +
            QStringLiteral("ハブ半径: ") + one(s.hub_radius_mm, 1, "hub_radius_mm", mm),
        QStringLiteral("スピナ長: ") + one(s.spinner_len_mm, 1, "spinner_len_mm", mm) + gap +
            QStringLiteral("バックプレート: ") + one(s.backplate_len_mm, 1, "backplate_len_mm", mm),
        QStringLiteral("コード(根元/最大/翼端): ") + one(s.root_chord_mm, 1, "root_chord_mm") + QStringLiteral(" / ") +
            one(s.max_chord_mm, 1, "max_chord_mm") + QStringLiteral(" / ") + one(s.tip_chord_mm, 1, "tip_chord_mm") + mm,
        QStringLiteral("厚み比(根元/翼端): ") + one(s.thickness_root, 3, "thickness_root") + QStringLiteral(" / ") +
            one(s.thickness_tip, 3, "thickness_tip"),
        QStringLiteral("キャンバー比(根元/翼端): ") + one(s.camber_root, 3, "camber_root") + QStringLiteral(" / ") +
            one(s.camber_tip, 3, "camber_tip"),
        QStringLiteral("レーキ: ") + one(s.rake_deg, 1, "rake_deg", degrees) + gap + QStringLiteral("スキュー: ") +
            one(s.skew_deg, 1, "skew_deg", degrees) + gap + QStringLiteral("ピッチ角オフセット: ") +
            one(s.pitch_offset_deg, 1, "pitch_offset_deg", degrees),
    };
    const QString note = q(row.text("note"));
    if (!note.isEmpty()) lines << QString() << QStringLiteral("メモ:") << LanguageManager::user_part(note);
    return lines;
}

void PropellerLibraryPanel::apply_row(const sqlite::Row& row) {
    if (!view) return;
    const QString name = q(row.text("name"));
    std::vector<std::string> problems;
    const QStringList steps_names = view->REBUILD_STEPS();
    const int steps = static_cast<int>(steps_names.size()) + 1;
    {
        LoadProgressDialog progress(window(), QStringLiteral("GUIプロペラへ反映"),
                                    QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」を GUI プロペラへ反映"));
        auto show = [&](int done, const QString& message) { progress.show_percent(step_percent(done, steps), message); };
        int reported = 0;
        auto report = [&] {
            const int i = reported++;
            show(i + 1, steps_names.isEmpty() ? QString() : steps_names[std::min(i, int(steps_names.size()) - 1)]);
        };
        show(0, QStringLiteral("諸元を取り込んでいます…"));
        // Every field of the view's own object takes the stored value; the
        // object stays the same, so every holder of it sees the propeller.
        view->spec = PropellerDB::to_spec(row, problems);
        view->rebuild_model(report);
        // An open dimension editor reads the new propeller: left on the old
        // one, its next edit would write the old stations and sizes back.
        view->refresh_planform();
        show(steps, QStringLiteral("完了"));
    }
    // The analysis tab's stored row is now the propeller on screen.
    analysis->follow_view();
    warn_defaults_used(this, *prompts, name, problems);
    QString told = QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」を読み込みました (") +
                   q(view->spec.label()) + QStringLiteral(")");
    // A design whose blade stands past the axis at the nominal pitch's radius
    // (stored before the design dialogs refused one) is kept as stored, and
    // the load says so: its pitch and label are those of a reversed blade.
    if (const std::optional<std::string> past = geometry::stored_design_past_the_axis(view->spec)) {
        log_message(LogLevel::warning, "propeller_db", name.toStdString() + ": " + *past);
        told += QStringLiteral("  ") + q(*past);
    }
    _notify(told);
}

std::optional<QString> PropellerLibraryPanel::take_typed_numbers_in() {
    return view ? view->commit_pending_edits() : std::nullopt;
}

int64_t PropellerLibraryPanel::save_current(const QString& name, const QString& note) {
    if (!store) return 0;
    return store->save(name.toStdString(), view->spec, note.toStdString());
}

PropellerDBDock::PropellerDBDock(QWidget* parent)
    : CollapsibleDBDock(QStringLiteral("プロペラデータベース (SQLite)"), new PropellerLibraryPanel(),
                        QStringLiteral("プロペラデータベース"), parent) {
    setObjectName(QStringLiteral("propeller_db_dock"));
}

}  // namespace halvane
