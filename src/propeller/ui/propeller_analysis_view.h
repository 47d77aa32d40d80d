// The quick analysis tab of the propeller database dock: one operating
// condition and a page per quick method (propeller/propeller_analysis.h),
// each with a button, a summary of thrust, power and efficiency and a
// painted radial circulation plot. A calculation runs on its own worker
// thread, one at a time per tab (the other pages' buttons wait for it), and
// can be stopped. A tab that closes or goes while its calculation runs asks
// it to stop and lets it go without waiting; the application's quit stops
// and waits for it (quick_analysis_workers).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

#include "common/json_text.h"
#include "common/ui/job_guard.h"
#include "common/ui/prompts.h"
#include "propeller/propeller_analysis.h"

class QDoubleSpinBox;
class QPushButton;
class QTabWidget;

Q_DECLARE_METATYPE(halvane::propeller_analysis::QuickResult)

namespace halvane {

class PropellerGLWidget;

// A small line graph of one radial distribution, painted directly: title,
// frame, three grid lines, the curve with markers, "r/R" and the two range
// values. Its painted texts stay Japanese in either language.
class DistributionPlot : public QWidget {
    Q_OBJECT

public:
    static const QString DEFAULT_TITLE;  // "半径方向の循環分布"

    explicit DistributionPlot(QWidget* parent = nullptr);

    std::vector<double> x, y;
    QString title;

    // Stores the data and the title (the default when none is given) and
    // repaints later.
    void set_data(std::vector<double> xs, std::vector<double> ys, const QString& heading = DEFAULT_TITLE);

    // The drawn ranges of the finite pairs: x from its smallest to its
    // largest value (a range that is no range widened to 1), y widened by
    // 8 % at each end (a flat y first by max(0.1 |y|, 0.1)). Nothing for
    // fewer than two finite pairs.
    struct Ranges {
        double xmin, xmax, ymin, ymax;
    };
    static std::optional<Ranges> ranges(const std::vector<double>& xs, const std::vector<double>& ys);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One calculation of a quick method on its own thread, on copies of the
// propeller and the condition.
class AnalysisWorker : public QThread {
    Q_OBJECT

public:
    AnalysisWorker(const QString& method, const propeller_analysis::PropellerSpec& spec,
                   const propeller_analysis::Conditions& settings, QObject* parent = nullptr);

    const QString method;
    const propeller_analysis::PropellerSpec spec;
    const propeller_analysis::Conditions settings;

    // What a stopped calculation says: "計算を停止しました".
    static const QString STOPPED;

signals:
    void completed(const QString& method, const halvane::propeller_analysis::QuickResult& result);
    // STOPPED after a stop; otherwise the error's kind, ": " and its text.
    void failed(const QString& method, const QString& message);
    void progress(const QString& method, int percent);

protected:
    void run() override;

private:
    // The progress callback: raises Cancelled once a stop was requested.
    void report(double value);
};

// The page of one quick method.
class MethodPage : public QWidget {
    Q_OBJECT

public:
    MethodPage(const QString& caption, const QString& method, QWidget* parent = nullptr);

    const QString method;
    // False while the method's engine is not part of the program: the page
    // says so and its button stays disabled.
    const bool available;
    QLabel* note = nullptr;
    QPushButton* button = nullptr;
    QLabel* summary = nullptr;
    DistributionPlot* plot = nullptr;

    void set_busy(bool busy, int progress = 0);
    // Another page's calculation runs (true) or has ended (false): the
    // button waits for it, its tool tip HELD_NOTE saying why. Nothing on a
    // page whose method is not available.
    void set_held(bool held);
    void set_result(const propeller_analysis::QuickResult& result);
    void set_error(const QString& message);
    // The result shown was calculated for other values than the tab's
    // target now has (true) or for its own (false): the summary says so
    // under the result. Nothing while the page shows no result.
    void mark_result_outdated(bool outdated);

    static const QString OUTDATED_NOTE;
    static const QString HELD_NOTE;

signals:
    void calculateRequested(const QString& method);

protected:
    bool event(QEvent* event) override;

private:
    // Keeps the summary as high as its wrapped lines take at its width (the
    // result's figures and notes): a short window squeezed it and cut its
    // last line; the page asks for the height, a pane around it scrolls.
    void _keep_summary_whole();

    // The summary of the result shown, as set_result made it; empty while
    // the page shows none.
    QString _result_text;
    bool _outdated = false;
};

// The tab "解析": the target propeller, the common operating condition and
// the method pages.
class PropellerAnalysisPanel : public QWidget {
    Q_OBJECT

public:
    explicit PropellerAnalysisPanel(QWidget* parent = nullptr);
    ~PropellerAnalysisPanel() override;

    // The panel's own copy of the target propeller; none until one is set.
    std::optional<propeller_analysis::PropellerSpec> spec;
    QPointer<PropellerGLWidget> view;
    // The calculation the tab shows; none while idle and once a close has
    // let it go. It has no parent: quick_analysis_workers holds it until it
    // has ended and then deletes it.
    QPointer<AnalysisWorker> worker;
    Prompts* prompts = &Prompts::standard();

    QLabel* target_label = nullptr;
    QDoubleSpinBox* velocity = nullptr;
    QDoubleSpinBox* rpm = nullptr;
    QDoubleSpinBox* power = nullptr;
    QDoubleSpinBox* rho = nullptr;
    QTabWidget* tabs = nullptr;
    std::map<QString, MethodPage*> pages;

    // Remembers the view; takes its propeller as the target while none is set.
    void set_target_view(PropellerGLWidget* target);
    // Takes a copy of the propeller (none: no target) and the name shown (a
    // stored name marked with LanguageManager::user_part, shown as typed),
    // and sets the default operating condition for it. Given the view's own
    // propeller, the tab follows it (follow_view); any other propeller is a
    // stored row. `defaults_used`: some of the row's stored values could not
    // be used and the propeller holds their defaults; the target line says
    // so (DEFAULTS_NOTE).
    void set_spec(const propeller_analysis::PropellerSpec* propeller, const QString& name, bool defaults_used = false);
    // Brings the target up to date with the view, whose propeller the user
    // edits in place: a target that is the view's own propeller takes its
    // values afresh (the operating condition kept); a stored row that
    // differs from the propeller on screen says so under its name
    // (STORED_NOTE); a page whose result was calculated for other values
    // than the target's says so. Runs before every calculation, when the
    // tab is shown and at each change the view announces while it shows
    // (PropellerGLWidget::propeller_changed).
    void follow_view();

    static const QString STORED_NOTE;
    static const QString DEFAULTS_NOTE;
    propeller_analysis::Conditions settings() const;
    // Starts the method's calculation unless one runs already; while one
    // runs, the other pages' buttons are held (MethodPage::set_held).
    void calculate(const QString& method);
    // Asks the running calculation to stop; does not wait.
    void stop();

protected:
    // Asks a running calculation to stop and lets it go at once: its page
    // says STOPPED, every button opens, and nothing it sends later reaches
    // the tab.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QDoubleSpinBox* _spin(double value, double minimum, double maximum, const QString& suffix, int decimals);
    void _progress(const QString& method, int value);
    void _completed(const QString& method, const propeller_analysis::QuickResult& result);
    void _failed(const QString& method, const QString& message);
    void _worker_finished();
    // The run of `method` has ended for the tab: its page's button and the
    // other pages' held ones open again.
    void _release_pages(const QString& method);
    // Disables the power box on the page of a method that does not read it,
    // its tooltip saying why.
    void _show_read_fields();
    // The target line: "対象: ", the name and the propeller's label; then,
    // compared with the view, STORED_NOTE for a stored row other than the
    // propeller on screen.
    void _show_target(bool against_view);

    // The target is the view's own propeller, taken afresh by follow_view.
    bool _follows_view = false;
    // The target is a stored row read with defaults in place of values it
    // could not use.
    bool _defaults_used = false;
    QString _target_name;
    QString _shown_target;
    // The values each page's shown result was calculated for.
    std::map<QString, Json> _result_for;
};

// The quick-analysis workers, each held until it has ended and then deleted
// (hold_until_ended); those still running at quit are stopped and waited for.
WorkerCollection& quick_analysis_workers();

}  // namespace halvane
