#include "airfoil/ui/solver_polar_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/xfoil_location.h"
#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/theodorsen_analysis.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane::airfoil_database_main {

namespace {

constexpr int CP_VIEW = static_cast<int>(PolarPlot::MODES.size());

double round4(double alpha) { return round_decimals(alpha, 4); }

// The part of a polar title before its first double blank: the airfoil name.
std::string name_part(const std::string& title) {
    const auto cut = title.find("  ");
    return cut == std::string::npos ? title : title.substr(0, cut);
}

const database::PointSummary* find_point(const std::vector<database::PointSummary>& points, int64_t id) {
    for (const auto& p : points) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------ worker

InviscidCpWorker::InviscidCpWorker(Request request_, QObject* parent) : QThread(parent), request(std::move(request_)) {}

void InviscidCpWorker::stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (xfoil_) xfoil_->abort();
}

void InviscidCpWorker::run() {
    const CancelFn cancelled = [this] { return stop_.load(); };
    if (const auto exe = xfoil::find_solver(request.exe_hint)) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            xfoil_ = std::make_unique<xfoil::CancellableInviscidCp>(*exe, request.options);
        }
        try {
            auto got = xfoil_->run(request.xfoil_name, *request.coords, request.wanted, request.n_panel,
                                   request.mach, cancelled);
            for (auto& [alpha, rows] : got) answer.xfoil.insert_or_assign(round4(alpha), std::move(rows));
        } catch (const std::exception&) {
            // Any failure of the launch leaves the angle to the mapping.
            answer.xfoil.clear();
        }
    }
    if (stop_ || answer.xfoil.count(request.alpha) > 0) return;
    answer.theory_tried = true;
    try {
        const Json settings = {{"alpha_start", request.alpha}, {"alpha_end", request.alpha}, {"alpha_step", 1.0},
                               {"resolution", 512},            {"axis", "report"},           {"max_iter", 60},
                               {"tolerance", 1e-10},           {"want_cp", true}};
        const TheoryRun run = theodorsen_analysis::TheodorsenEngine().run_airfoil(
            request.theory_label, *request.coords, settings, {}, cancelled);
        for (const TheoryPoint& p : run.result.points) {
            if (p.cp) {
                answer.theory = *p.cp;
                break;
            }
        }
        if (!answer.theory && run.result.log.find("一価条件") != std::string::npos) {
            answer.reason =
                "この翼型は Theodorsen の写像の一価条件を満たさないため、非粘性 Cp は描けません"
                "（座標の丸めによる細かなさざ波を微分が増幅するためです）";
        }
    } catch (const std::exception&) {
        answer.theory.reset();
    }
}

// ------------------------------------------------------------ page

SolverPolarPage::SolverPolarPage(std::filesystem::path db_path_, QWidget* parent)
    : QWidget(parent), db_path(std::move(db_path_)) {
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("グラフ:")));
    for (size_t i = 0; i < PolarPlot::MODES.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(PolarPlot::MODES[i].caption));
        button->setCheckable(true);
        button->setChecked(i == 0);
        connect(button, &QPushButton::clicked, this, [this, i] { set_mode(static_cast<int>(i)); });
        buttons.push_back(button);
        controls->addWidget(button);
    }
    auto* cp_button = new QPushButton(QStringLiteral("Cp分布"));
    cp_button->setCheckable(true);
    cp_button->setToolTip(QStringLiteral("選んだ迎角の Cp 分布と翼型の形を、XFOIL と同じ並びで描きます"));
    connect(cp_button, &QPushButton::clicked, this, [this] { set_mode(CP_VIEW); });
    buttons.push_back(cp_button);
    controls->addWidget(cp_button);

    alpha_label = new QLabel(QStringLiteral("迎角:"));
    alpha_box = new QComboBox;
    alpha_box->setMinimumWidth(118);
    inviscid_box = new QCheckBox(QStringLiteral("非粘性 Cp"));
    inviscid_box->setChecked(true);
    inviscid_box->setToolTip(QStringLiteral("同じ翼型・同じ迎角の非粘性 Cp を点線で重ねます。\n"
                                            "粘性の Cp との差が境界層の影響です。\n"
                                            "xfoil.exe があれば XFOIL の非粘性モードで、無ければ Theodorsen の写像で解きます"));
    bl_box = new QCheckBox(QStringLiteral("排除厚み δ*"));
    bl_box->setChecked(true);
    bl_box->setToolTip(QStringLiteral("翼型に境界層のぶんを足した形と、後縁から後ろへ伸びる伴流を下の図に重ねます\n"
                                      "(解析のときに境界層データを保存した点だけ)"));
    busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setMaximumWidth(90);
    busy->setTextVisible(false);
    busy->setToolTip(QStringLiteral("非粘性 Cp を計算しています"));
    busy_stop = new QToolButton;
    busy_stop->setText(QStringLiteral("中止"));
    busy_stop->setToolTip(QStringLiteral("非粘性 Cp の計算を止めます"));
    connect(busy_stop, &QToolButton::clicked, this, &SolverPolarPage::_stop_inviscid);
    controls->addStretch();
    layout->addLayout(controls);
    // The Cp view's angle, overlays and inviscid bar go on a row of their
    // own under the view buttons: beside them they held the page wider than
    // the catalogue's pane (some 1,450 px in Japanese, 1,550 in English)
    // and the pane cut the overlay switches and the figure's readings.
    auto* cp_controls = new QHBoxLayout;
    cp_controls->addWidget(alpha_label);
    cp_controls->addWidget(alpha_box);
    cp_controls->addWidget(inviscid_box);
    cp_controls->addWidget(bl_box);
    cp_controls->addWidget(busy);
    cp_controls->addWidget(busy_stop);
    cp_controls->addStretch();
    layout->addLayout(cp_controls);

    stack = new QStackedWidget;
    plot = new PolarPlot;
    cp_plot = new cp_plot::CpPlot;
    stack->addWidget(plot);
    stack->addWidget(cp_plot);
    layout->addWidget(stack);

    _cp_widgets = {alpha_label, alpha_box, inviscid_box, bl_box};
    for (QWidget* w : _cp_widgets) w->hide();
    busy->hide();
    busy_stop->hide();
    connect(alpha_box, &QComboBox::currentIndexChanged, this, [this] { _alpha_changed(); });
    connect(inviscid_box, &QCheckBox::toggled, this, [this] { _alpha_changed(); });
    connect(bl_box, &QCheckBox::toggled, this, [this] { _alpha_changed(); });
}

SolverPolarPage::~SolverPolarPage() {
    if (worker_) {
        worker_->stop();
        worker_->wait();
    }
}

// A worker whose thread has ended is running until its end is taken on this
// thread: a second one started in between would be taken for it.
bool SolverPolarPage::inviscid_running() const { return worker_ != nullptr; }

void SolverPolarPage::set_mode(int index) {
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(static_cast<int>(i) == index);
    const bool cp_mode = index >= CP_VIEW;
    for (QWidget* w : _cp_widgets) w->setVisible(cp_mode);
    stack->setCurrentWidget(cp_mode ? static_cast<QWidget*>(cp_plot) : static_cast<QWidget*>(plot));
    if (cp_mode) {
        _show_cp();
    } else {
        plot->mode = index;
        plot->update();
        _show_busy(false);
    }
}

void SolverPolarPage::set_data(const std::string& title, const std::vector<database::PointSummary>& points,
                               std::optional<database::RunRecord> run,
                               std::shared_ptr<const Eigen::MatrixX2d> coords) {
    if (coords != _coords) {
        _inviscid_cache.clear();
        ++generation_;
        if (worker_) worker_->stop();
    }
    _title = title;
    _points = points;
    _run = std::move(run);
    _coords = std::move(coords);
    plot->name = name_part(title);
    plot->set_data(title, points);
    _fill_alpha_box();
    if (stack->currentWidget() == cp_plot) _show_cp();
}

void SolverPolarPage::clear() {
    _title.clear();
    _points.clear();
    _run.reset();
    _inviscid_cache.clear();
    ++generation_;
    if (worker_) worker_->stop();
    plot->name.clear();
    plot->set_data("解析結果がありません", {});
    alpha_box->blockSignals(true);
    alpha_box->clear();
    alpha_box->blockSignals(false);
    cp_plot::CpPlotInfo info;
    info.title = "解析結果がありません";
    info.title_fixed = true;
    cp_plot->set_data(info, std::nullopt);
    _show_busy(false);
}

void SolverPolarPage::_fill_alpha_box() {
    alpha_box->blockSignals(true);
    alpha_box->clear();
    for (const auto& p : _points) {
        if (!p.is_converged() || !p.has_cp) continue;
        const std::string label = p.alpha ? cformat("α = %+.2f°", *p.alpha) : std::string("α = ?");
        alpha_box->addItem(QString::fromStdString(label), QVariant::fromValue<qlonglong>(p.id));
    }
    alpha_box->blockSignals(false);
}

void SolverPolarPage::_alpha_changed() {
    if (stack->currentWidget() == cp_plot) _show_cp();
}

void SolverPolarPage::_show_cp() {
    const QVariant data = alpha_box->currentData();
    if (!data.isValid()) {
        cp_plot->set_data(_cp_info(nullptr), std::nullopt);
        _show_busy(inviscid_running());
        return;
    }
    const int64_t point_id = data.toLongLong();
    const database::PointSummary* point = find_point(_points, point_id);
    std::optional<Table> bl;
    if (bl_box->isChecked() && (point == nullptr || point->has_bl)) bl = database::get_point_bl(db_path, point_id);
    std::optional<Table> inviscid;
    if (inviscid_box->isChecked()) inviscid = _inviscid_cp(point);
    const cp_plot::CpPlotInfo info = _cp_info(point);
    std::optional<Table> rows = database::get_point_cp(db_path, point_id);
    cp_plot->set_data(info, std::move(rows), std::move(inviscid), std::move(bl));
    _show_busy(inviscid_running());
}

int SolverPolarPage::_inviscid_panels() const {
    if (!_run || _run->solver_name != xfoil::SOLVER_NAME) return 200;
    // A panel count the store holds no whole number for counts as none stored.
    const int64_t stored = _run->panel_count.value_or(0);
    return stored != 0 ? static_cast<int>(stored) : 200;
}

double SolverPolarPage::_inviscid_mach() const { return _run ? _run->mach : 0.0; }

std::string SolverPolarPage::_name() const {
    const std::string name = name_part(_title);
    return name.empty() ? "翼型" : name;
}

std::optional<Table> SolverPolarPage::_inviscid_cp(const database::PointSummary* point) {
    if (point == nullptr || !_coords || !point->alpha) return std::nullopt;
    const double alpha = round4(*point->alpha);
    const CacheKey key{alpha, _inviscid_mach(), _inviscid_panels()};
    if (auto it = _inviscid_cache.find(key); it != _inviscid_cache.end()) return it->second;
    if (!inviscid_running()) _start_inviscid(alpha);
    return std::nullopt;
}

void SolverPolarPage::_start_inviscid(double alpha) {
    InviscidCpWorker::Request request;
    request.xfoil_name = _name();
    request.theory_label = _title.empty() ? "翼型" : _title;
    request.coords = _coords;
    request.alpha = alpha;
    request.n_panel = _inviscid_panels();
    request.mach = _inviscid_mach();
    request.exe_hint = xfoil_location::find(db_path);
    request.options = xfoil_options_;
    for (const auto& p : _points) {
        if (!p.is_converged() || !p.alpha) continue;
        const double a = round4(*p.alpha);
        if (_inviscid_cache.count({a, request.mach, request.n_panel}) > 0) continue;
        if (std::find(request.wanted.begin(), request.wanted.end(), a) == request.wanted.end()) {
            request.wanted.push_back(a);
        }
    }
    if (std::find(request.wanted.begin(), request.wanted.end(), alpha) == request.wanted.end()) {
        request.wanted.push_back(alpha);
    }
    auto* worker = new InviscidCpWorker(std::move(request), this);
    worker_ = worker;
    worker_generation_ = generation_;
    connect(worker, &QThread::finished, this, &SolverPolarPage::_inviscid_done);
    worker->start();
    _show_busy(true);
}

void SolverPolarPage::_inviscid_done() {
    InviscidCpWorker* worker = worker_;
    if (worker == nullptr) return;
    worker_ = nullptr;
    worker->deleteLater();
    _show_busy(false);
    // An answer for another airfoil, or one cut short, is dropped.
    if (!worker->stopped() && worker_generation_ == generation_) {
        const InviscidCpWorker::Request& r = worker->request;
        for (const auto& [alpha, rows] : worker->answer.xfoil) {
            _inviscid_cache.emplace(CacheKey{alpha, r.mach, r.n_panel}, rows);
        }
        if (worker->answer.theory_tried) {
            _inviscid_cache.emplace(CacheKey{r.alpha, r.mach, r.n_panel}, worker->answer.theory);
            if (!worker->answer.reason.empty()) {
                if (auto* main = qobject_cast<QMainWindow*>(window())) {
                    main->statusBar()->showMessage(halvane::tr(QString::fromStdString(worker->answer.reason)), 8000);
                }
            }
        }
    }
    // Shows the answer, or starts the one the shown point still needs; not
    // after the user stopped the computation.
    const bool refresh = !user_stopped_ && stack->currentWidget() == cp_plot;
    user_stopped_ = false;
    if (refresh) _show_cp();
    emit inviscidFinished();
}

void SolverPolarPage::_stop_inviscid() {
    if (!worker_) return;
    user_stopped_ = true;
    worker_->stop();
}

void SolverPolarPage::_show_busy(bool on) {
    const bool visible = on && stack->currentWidget() == cp_plot;
    busy->setVisible(visible);
    busy_stop->setVisible(visible);
}

cp_plot::CpPlotInfo SolverPolarPage::_cp_info(const database::PointSummary* point) const {
    cp_plot::CpPlotInfo info;
    info.title = name_part(_title);
    if (_run) {
        info.solver = _run->solver_name + " " + _run->solver_version;
        if (_run->solver_name == xfoil::SOLVER_NAME || _run->solver_name == eppler_analysis::SOLVER_NAME) {
            info.re = _run->reynolds;
            info.mach = _run->mach;
            info.ncrit = _run->ncrit;
        }
    }
    if (point != nullptr) {
        info.alpha = point->alpha;
        info.cl = point->cl;
        info.cd = point->cd;
        info.cm = point->cm;
    }
    return info;
}

}  // namespace halvane::airfoil_database_main
