// The drawing area of the specified-velocity design window: the speed and
// shape plots read back pixel by pixel, and editing by dragging with the
// mouse.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>

#include "airfoil/database.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "common/ui/plot_export.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "support/test_support.h"
#include "support/ui/closing_asks.h"
#include "support/ui/image_checks.h"
#include "support/ui/qspec_canvas_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::qspec_design;
using namespace halvane::qspec_design_view;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using Access = QspecCanvasAccess;

namespace {

Eigen::MatrixX2d naca4412() {
    const auto c = theodorsen::naca4("4412", 161);
    Eigen::MatrixX2d p(c.x.size(), 2);
    p.col(0) = c.x.matrix();
    p.col(1) = c.y.matrix();
    return p;
}

// Engines without the (slow) map fit; the next panel solve fails once `broken` is set.
Engines test_engines(std::shared_ptr<std::atomic<bool>> broken = nullptr) {
    Engines e = Engines::standard();
    e.fit_map = [](const Samples&, const Samples&, const std::string&, const CancelTest&) -> MapSection {
        throw inverse_design::InverseDesignError("写像なし");
    };
    if (broken)
        e.panel_solve = [broken](const Samples& x, const Samples& y, double alpha) {
            if (broken->exchange(false)) throw Error("パネル法が解けません");
            return qspec_panel::solve(x, y, alpha);
        };
    return e;
}

struct Window {
    ScriptedPrompts prompts;
    Engines engines;
    QspecDesignDialog dialog;
    explicit Window(Engines e = test_engines(), const QString& db_path = {})
        : engines(e), dialog("NACA 4412", prepare_opening(naca4412(), "NACA 4412", engines), db_path, nullptr,
                             &prompts, engines) {
        dialog.canvas->setFixedSize(620, 460);
        dialog.show();
    }
    QspecCanvas& canvas() { return *dialog.canvas; }
    const QspecDesignState& state() const { return dialog.state(); }
    QImage paint() { return canvas().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Where the speed plot draws value q at chord position xc.
    QPointF speed_point(double xc, double q) {
        const QRectF a = Access::q_area(canvas());
        const auto [low, high] = Access::q_range(canvas());
        return {a.left() + a.width() * std::clamp(xc, 0.0, 1.0), a.bottom() - a.height() * (q - low) / (high - low)};
    }
    // The usable speed point of one surface nearest to x/c 0.45.
    Eigen::Index mid_point(bool upper) const {
        const auto& s = state();
        Eigen::Index best = -1;
        for (Eigen::Index i = 0; i < s.q_x().size(); ++i)
            if (s.upper_mask()[i] == upper && s.usable()[i] &&
                (best < 0 || std::abs(s.q_x()[i] - 0.45) < std::abs(s.q_x()[best] - 0.45)))
                best = i;
        return best;
    }
    // Drags the upper target point near x/c 0.45 up by `pixels`.
    void drag_target_up(int pixels) {
        paint();
        const Eigen::Index i = mid_point(true);
        const QPoint press = speed_point(state().q_x()[i], state().qspec()[i]).toPoint();
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, press);
        QTest::mouseMove(&canvas(), press + QPoint(0, -pixels));
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, press + QPoint(0, -pixels));
    }
};

// Share of the way from the background to `colour` of one pixel (mean of the channels).
double towards(const QImage& img, int x, int y, const QColor& colour) {
    const QColor p = img.pixelColor(x, y);
    const QColor& b = BACKGROUND;
    return ((p.red() - b.red()) / double(colour.red() - b.red()) +
            (p.green() - b.green()) / double(colour.green() - b.green()) +
            (p.blue() - b.blue()) / double(colour.blue() - b.blue())) /
           3.0;
}

// Whether a pixel near `colour` lies within `radius` pixels of `at`.
bool painted_near(const QImage& img, QPointF at, const QColor& colour, int radius = 2, int tolerance = 60) {
    const QRect box(int(std::floor(at.x())) - radius, int(std::floor(at.y())) - radius, 2 * radius + 2, 2 * radius + 2);
    return halvane::testing::colour_hits(img.copy(box), colour, tolerance).count > 0;
}

}  // namespace

TEST(QspecCanvas, SpeedRangeIsPaddedByEightPercent) {
    const Mask all(4, true);
    struct Case {
        Samples origin, target, now;
        Mask usable;
        double low, high;
    };
    auto v = [](std::initializer_list<double> l) {
        Samples s(Eigen::Index(l.size()));
        std::copy(l.begin(), l.end(), s.begin());
        return s;
    };
    const Case cases[] = {
        {{}, v({1, 1, 1, 1}), v({1, 1, 1, 1}), all, 0.95, 1.05},
        {{}, v({0.2, 1, 1, 1}), v({1, 1.8, 1, 1}), all, 0.2 - 0.128, 1.8 + 0.128},
        {v({-0.3, 1, 1, 1}), v({1, 1, 1, 1}), v({1, 1.2, 1, 1}), all, -0.42, 1.32},
        // Unusable points do not count, except in a start curve of another length.
        {v({0.5, 1.0}), v({1, 9, 1, 1}), v({1, -9, 1, 1.5}), {true, false, true, true}, 0.42, 1.58},
    };
    for (const Case& c : cases) {
        const auto [low, high] = speed_range(c.origin, c.target, c.now, c.usable);
        EXPECT_NEAR(low, c.low, 1e-12);
        EXPECT_NEAR(high, c.high, 1e-12);
    }
}

TEST(QspecCanvas, PaintsFramesCurvesAndHoverMarker) {
    Window w;
    QImage img = w.paint();
    QspecCanvas& c = w.canvas();
    EXPECT_EQ(Access::q_area(c), QRectF(58, 24, 540, 242));
    EXPECT_NEAR(Access::shape_area(c).top(), 300.0, 1e-9);
    EXPECT_NEAR(Access::shape_area(c).height(), 132.4, 1e-9);

    EXPECT_EQ(img.pixelColor(3, 3), BACKGROUND);
    EXPECT_EQ(img.pixelColor(610, 450), BACKGROUND);
    // The 1-pixel frame lines lie on pixel edges: two rows share them.
    for (const int y : {24, 300}) {
        EXPECT_NEAR(towards(img, 300, y - 1, FRAME) + towards(img, 300, y, FRAME), 1.0, 0.1) << y;
        EXPECT_NEAR(towards(img, 300, y + 2, FRAME), 0.0, 0.02) << y;
    }

    // The current speed of both surfaces where the plot maps it.
    const auto& s = w.state();
    for (const bool upper : {true, false}) {
        const Eigen::Index i = w.mid_point(upper);
        EXPECT_TRUE(painted_near(img, w.speed_point(s.q_x()[i], s.q_now()[i]), upper ? UPPER_COLOR : LOWER_COLOR))
            << upper;
    }
    // The shape plot keeps true proportions for a 12 % section at this size.
    const double big = std::max(s.coords().y.abs().maxCoeff(), s.origin_coords().y.abs().maxCoeff());
    EXPECT_NEAR(*Access::shape_scale(c), std::min(540.0, 132.4 / (2.2 * big)), 1e-9);
    EXPECT_NEAR(*Access::shape_base(c), 300.0 + 66.2, 1e-9);

    // Hovering marks the nearest target point, only in the speed edit mode.
    const Eigen::Index j = w.mid_point(true);
    const QPointF at = w.speed_point(s.q_x()[j], s.qspec()[j]);
    QTest::mouseMove(&c, at.toPoint());
    EXPECT_EQ(Access::hover(c), j);
    const QPointF ring = at + QPointF(4.0, 0.0);
    EXPECT_FALSE(painted_near(img, ring, GRAB_COLOR, 1));
    img = w.paint();
    EXPECT_TRUE(painted_near(img, ring, GRAB_COLOR, 1));
    w.dialog.mode_group->buttons()[1]->click();
    EXPECT_FALSE(painted_near(w.paint(), ring, GRAB_COLOR, 1));

    // A stale index from longer arrays is clamped, not read past the end.
    w.dialog.mode_group->buttons()[0]->click();
    Access::set_hover(c, 100000);
    img = w.paint();
    const Eigen::Index last = s.q_x().size() - 1;
    EXPECT_TRUE(painted_near(img, w.speed_point(s.q_x()[last], s.qspec()[last]) - QPointF(4, 0), GRAB_COLOR, 1));
}

TEST(QspecCanvas, PaintedTextsFollowTheLanguage) {
    Window w;
    set_current_language(LANG_EN);
    const QString svg = QString::fromUtf8(plot_svg(w.canvas()));
    set_current_language(LANG_JA);
    EXPECT_TRUE(svg.contains("Airfoil"));
    EXPECT_FALSE(contains_japanese(svg.toStdString()));
}

TEST(QspecCanvas, TickAtZeroReadsZero) {
    Window w;
    // A range from -0.42: the speed axis steps by 0.2 through zero, labelled
    // "0" (never "-0"), with its titles on both axes.
    Access::set_axis_lock(w.canvas(), std::pair{-0.42, 1.32});
    const QString svg = QString::fromUtf8(plot_svg(w.canvas()));
    EXPECT_EXACT(Access::q_range(w.canvas()), (std::pair{-0.42, 1.32}));
    for (const char* label : {">-0.4<", ">-0.2<", ">0<", ">0.2<", ">1.2<"}) {
        EXPECT_TRUE(svg.contains(label)) << label;
    }
    EXPECT_FALSE(svg.contains(">-0<"));
    EXPECT_TRUE(svg.contains("Q/V [-]"));
    EXPECT_TRUE(svg.contains("x/c [-]"));
}

TEST(QspecCanvas, DraggingATargetPointMovesOnlyItsSurface) {
    Window w;
    w.paint();
    QspecCanvas& c = w.canvas();
    const auto& s = w.state();
    const Samples before = s.qspec();
    const Eigen::Index i = w.mid_point(true);
    const QPoint press = w.speed_point(s.q_x()[i], before[i]).toPoint();
    const auto [low, high] = Access::q_range(c);

    QTest::mousePress(&c, Qt::LeftButton, {}, press);
    ASSERT_TRUE(Access::grabbing(c));
    EXPECT_EQ(s.history().size(), 1u);
    QTest::mouseMove(&c, press + QPoint(0, 30));
    w.paint();  // the axis stays locked while dragging
    EXPECT_EXACT(Access::q_range(c), (std::pair{low, high}));
    QTest::mouseMove(&c, press + QPoint(0, 20));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, press + QPoint(0, 20));
    EXPECT_FALSE(Access::grabbing(c));

    const double q = high - (press.y() + 20 - 24.0) / 242.0 * (high - low);
    EXPECT_NEAR(s.qspec()[i], q, 1e-12);
    EXPECT_NEAR(s.qspec()[i] - before[i], -20.0 * (high - low) / 242.0, 0.51 * (high - low) / 242.0);
    for (Eigen::Index k = 0; k < before.size(); ++k) {
        if (!s.upper_mask()[k]) {
            EXPECT_EXACT(s.qspec()[k], before[k]) << k;
        }
    }
    EXPECT_TRUE(painted_near(w.paint(), w.speed_point(s.q_x()[i], s.qspec()[i]), SPEC_COLOR));
    EXPECT_TRUE(w.dialog.exec_button->isEnabled());
}

TEST(QspecCanvas, ContourDragSolvesAgainOrFallsBackOnFailure) {
    auto broken = std::make_shared<std::atomic<bool>>(false);
    Window w(test_engines(broken));
    QspecCanvas& c = w.canvas();
    const auto& s = w.state();
    w.dialog.mode_group->buttons()[1]->click();
    w.paint();
    const Contour before = s.coords();
    const Eigen::Index k = 20;
    const double scale = *Access::shape_scale(c);
    const QPoint press = QPointF(58 + 540 * before.x[k], *Access::shape_base(c) - scale * before.y[k]).toPoint();
    auto drag = [&] {
        QTest::mousePress(&c, Qt::LeftButton, {}, press);
        QTest::mouseMove(&c, press + QPoint(0, -10));
        QTest::mouseRelease(&c, Qt::LeftButton, {}, press + QPoint(0, -10));
        EXPECT_TRUE(w.dialog.busy());
        w.dialog.wait_for_job();
    };

    broken->store(true);
    drag();
    EXPECT_TRUE(w.prompts.shown.back().startsWith("Qspec逆設計|Error: パネル法が解けません"));
    EXPECT_TRUE(s.coords().y.isApprox(before.y));
    EXPECT_TRUE(s.history().empty());

    const FlowPtr old_flow = s.flow();
    drag();
    EXPECT_NEAR(s.coords().y[k] - before.y[k], 10.0 / scale, 1e-12);
    EXPECT_EXACT(s.coords().x[k], before.x[k]);
    EXPECT_NE(s.flow(), old_flow);
    EXPECT_EQ(s.flow()->x.size() - 1, s.q_now().size());
    EXPECT_EQ(s.history().size(), 1u);
}

// Closing with a reshaped contour that neither output has saved asks first:
// No keeps the window and the design; once saved, or while untouched, the
// window closes unasked.
TEST(QspecCanvas, ClosingWithAnUnsavedDesignAsksFirst) {
    const QString question = QStringLiteral("Qspec逆設計|設計した翼型を保存していません。保存せずに閉じますか?");
    Window untouched;
    untouched.dialog.close();
    EXPECT_FALSE(untouched.dialog.isVisible());
    EXPECT_TRUE(untouched.prompts.shown.isEmpty());

    halvane::testing::TempDir dir;
    Window w;
    QspecCanvas& c = w.canvas();
    const auto& s = w.state();
    w.dialog.mode_group->buttons()[1]->click();
    w.paint();
    const Eigen::Index k = 20;
    const QPoint press =
        QPointF(58 + 540 * s.coords().x[k], *Access::shape_base(c) - *Access::shape_scale(c) * s.coords().y[k]).toPoint();
    QTest::mousePress(&c, Qt::LeftButton, {}, press);
    QTest::mouseMove(&c, press + QPoint(0, -10));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, press + QPoint(0, -10));
    w.dialog.wait_for_job();
    const Contour dragged = s.coords();
    ASSERT_FALSE((dragged.y == s.origin_coords().y).all());

    w.prompts.answers = {QMessageBox::No};
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    EXPECT_TRUE(w.dialog.isVisible()) << "kept open with the design";
    EXPECT_EQ(w.prompts.shown.back(), question);
    w.prompts.answers = {QMessageBox::No};
    w.dialog.close();
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(w.prompts.shown.count(question), 2);
    EXPECT_TRUE((s.coords().y == dragged.y).all());

    w.prompts.paths = {QString::fromStdString((dir / "design.dat").string())};
    for (auto* b : w.dialog.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("DATで保存…")) b->click();
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "design.dat"));
    w.dialog.close();
    EXPECT_FALSE(w.dialog.isVisible());
    EXPECT_EQ(w.prompts.shown.count(question), 2);
    EXPECT_EQ(english_form("設計した翼型を保存していません。保存せずに閉じますか?"),
              "The designed airfoil has not been saved. Close without saving it?");
}

// An angle typed key by key over a target not yet run asks once, when typed
// in full: "12.5" asked at its "1", about an angle of 1°, and a No there put
// the old angle back under the keys still to come.
TEST(QspecCanvas, AnAngleTypedKeyByKeyAsksOnceForTheWholeNumber) {
    const QString reset = QStringLiteral("変更の確認|指定した速度分布から翼型をまだ作っていません。指定を破棄しますか?");
    struct Case {
        const char* locale;
        const char* typed;
        double value;
        QMessageBox::StandardButton answer;
    };
    const QLocale kept;
    for (const Case& c : {Case{"C", "12.5", 12.5, QMessageBox::Yes}, Case{"de_DE", "12,5", 12.5, QMessageBox::Yes},
                          Case{"en_US", "12.5", 12.5, QMessageBox::No}, Case{"de_DE", "-3,5", -3.5, QMessageBox::No}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        Window w;
        const auto& s = w.state();
        const double alpha = s.alpha();
        w.drag_target_up(15);
        QApplication::setActiveWindow(&w.dialog);
        w.dialog.alpha_box->setFocus();
        EXPECT_TRUE(w.dialog.alpha_box->hasFocus());
        w.prompts.answers = {c.answer, c.answer, c.answer};
        select_and_type(w.dialog.alpha_box, QString::fromLatin1(c.typed));
        EXPECT_TRUE(w.prompts.shown.isEmpty()) << "asked before the angle was typed in full";
        QTest::keyClick(w.dialog.alpha_box, Qt::Key_Tab);  // on to the next field
        EXPECT_EQ(w.prompts.shown, QStringList{reset});
        const double wanted = c.answer == QMessageBox::Yes ? c.value : alpha;
        EXPECT_NEAR(s.alpha(), wanted, 1e-12);
        EXPECT_NEAR(w.dialog.alpha_box->value(), wanted, 1e-12);
    }
    QLocale::setDefault(kept);
}

// A dragged target speed that no run has made into an airfoil is not dropped
// unasked: another method or angle asks first, and No keeps the target and
// the choice; closing asks the window's question, and No keeps the window.
// Once the target is dropped on Yes, the window closes unasked.
TEST(QspecCanvas, ADraggedTargetNotYetRunIsNotDroppedUnasked) {
    const QString reset = QStringLiteral("変更の確認|指定した速度分布から翼型をまだ作っていません。指定を破棄しますか?");
    Window w;
    const auto& s = w.state();
    const double alpha = s.alpha();
    w.drag_target_up(15);
    const Samples target = s.qspec();
    ASSERT_GT((target - s.q_now()).abs().maxCoeff(), 1e-3);
    const auto kept = [&] { return s.qspec().size() == target.size() && (s.qspec() == target).all(); };

    w.prompts.answers = {QMessageBox::No};
    w.dialog.method_combo->setCurrentIndex(1);
    EXPECT_EQ(w.prompts.shown, QStringList{reset});
    EXPECT_EQ(s.method(), "panel");
    EXPECT_EQ(w.dialog.method_combo->currentIndex(), 0);
    EXPECT_TRUE(kept());
    w.prompts.answers = {QMessageBox::No};
    w.dialog.alpha_box->setValue(alpha + 2.0);
    EXPECT_EQ(w.prompts.shown, (QStringList{reset, reset}));
    EXPECT_NEAR(s.alpha(), alpha, 1e-12);
    EXPECT_NEAR(w.dialog.alpha_box->value(), alpha, 1e-12);
    EXPECT_TRUE(kept());

    w.prompts.answers = {QMessageBox::No};
    QTest::keyClick(&w.dialog, Qt::Key_Escape);
    EXPECT_TRUE(w.dialog.isVisible()) << "kept open with the target";
    EXPECT_EQ(w.prompts.shown.back(), halvane::testing::DROP_CHANGES_QUESTION);
    w.prompts.answers = {QMessageBox::No};
    w.dialog.close();
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(w.prompts.shown.size(), 4);
    EXPECT_TRUE(kept());

    w.prompts.answers = {QMessageBox::Yes};
    w.dialog.alpha_box->setValue(alpha + 2.0);
    EXPECT_NEAR(s.alpha(), alpha + 2.0, 1e-12);
    EXPECT_FALSE(s.run_input().has_value());
    w.dialog.close();
    EXPECT_FALSE(w.dialog.isVisible());
    EXPECT_EQ(w.prompts.shown.size(), 5);
    EXPECT_EQ(english_form("指定した速度分布から翼型をまだ作っていません。指定を破棄しますか?"),
              "No airfoil has been made from the target speed distribution yet. Discard the target?");
}

TEST(QspecCanvas, CancellingARunKeepsTheDraggedTarget) {
    Window w;
    const auto& s = w.state();
    w.drag_target_up(15);
    const Samples target = s.qspec();
    const Contour coords = s.coords();
    const auto shown = w.prompts.shown.size();

    w.dialog.exec_button->click();
    ASSERT_TRUE(w.dialog.busy());
    EXPECT_FALSE(w.dialog.cancel_button->isHidden());
    w.dialog.cancel_button->click();
    w.dialog.wait_for_job();
    EXPECT_FALSE(w.dialog.busy());
    EXPECT_TRUE(w.dialog.cancel_button->isHidden());
    EXPECT_EQ(w.prompts.shown.size(), shown);  // a stop the user asked for is no error
    EXPECT_TRUE((s.qspec() == target).all());
    EXPECT_TRUE((s.coords().y == coords.y).all());
    EXPECT_FALSE(s.report());
}

// A run whose iteration stopped at its limit says so in its report, and its
// shape is written or registered only when the user agrees to keep it; the
// shape of a run that met its target is kept without a question.
TEST(QspecCanvas, AShapeFromARunStoppedShortIsKeptOnlyWhenTheUserSaysSo) {
    const QString doubt = QStringLiteral("逆設計の反復が収束していない翼型です。それでも保存しますか?");
    struct Case {
        int passes;
        bool converged;
    };
    for (const Case& c : {Case{30, true}, Case{1, false}}) {
        SCOPED_TRACE(c.passes);
        halvane::testing::TempDir dir;
        const auto db = dir / "catalogue.db";
        database::initialize(db);
        Engines engines = test_engines();
        engines.mixed_solve = [passes = c.passes](const Samples& x, const Samples& y, double alpha, const Samples& q,
                                                  const Mask& mask, const CancelTest& cancel) {
            return qspec_mixed::solve(x, y, alpha, q, mask, qspec_mixed::DEFAULT_MODES, qspec_mixed::DEFAULT_LAMBDA,
                                      passes, 20.0, cancel);
        };
        Window w(engines, QString::fromStdString(db.string()));
        const auto& s = w.state();
        w.drag_target_up(15);
        w.dialog.exec_button->click();
        w.dialog.wait_for_job();
        ASSERT_TRUE(s.report()) << w.prompts.shown.join("\n").toStdString();
        const auto& report = std::get<qspec_mixed::MixedReport>(*s.report());
        ASSERT_EQ(report.converged(), c.converged) << report.convergence.message();
        const QString path = QString::fromStdString((dir / "design.dat").string());
        const QString saved = QStringLiteral("Qspec逆設計|保存しました。\n") + LanguageManager::user_part(path);
        const QString registered = QStringLiteral("Qspec逆設計|データベースに登録しました。\nDesign");
        const auto click = [&](const QString& text) {
            for (auto* b : w.dialog.findChildren<QPushButton*>())
                if (b->text() == text) b->click();
        };
        const auto save = [&] { click(QStringLiteral("DATで保存…")); };
        const auto enter = [&] { click(QStringLiteral("データベースに登録…")); };
        if (c.converged) {
            w.prompts.paths = {path};
            save();
            EXPECT_EQ(w.prompts.shown.back().toStdString(), saved.toStdString());
            w.prompts.texts = {QStringLiteral("Design")};
            enter();
            EXPECT_EQ(w.prompts.shown.back().toStdString(), registered.toStdString());
            EXPECT_FALSE(w.prompts.shown.join("\n").contains(doubt));
            continue;
        }
        const QString message = QString::fromStdString(report.convergence.message());
        ASSERT_TRUE(message.startsWith("収束しませんでした (反復 1 回、")) << message.toStdString();
        EXPECT_TRUE(w.dialog.info->toPlainText().contains("混合逆解法: 打ち切り 1 回"))
            << w.dialog.info->toPlainText().toStdString();
        const QString question = message + "\n\n" + doubt;

        // Declined: no file asked for or written, no name asked for, nothing
        // registered.
        w.prompts.paths = {path};
        w.prompts.texts = {QStringLiteral("Design")};
        save();
        EXPECT_EQ(w.prompts.shown.back().toStdString(), ("DATを保存|" + question).toStdString());
        EXPECT_FALSE(std::filesystem::exists(dir / "design.dat"));
        enter();
        EXPECT_EQ(w.prompts.shown.back().toStdString(), ("データベースに登録|" + question).toStdString());
        EXPECT_EQ(w.prompts.texts.size(), 1u) << "asked for a name after No";
        EXPECT_TRUE(database::all_airfoils(db).empty());

        // Accepted: kept as asked.
        w.prompts.answers = {QMessageBox::Yes};
        save();
        EXPECT_EQ(w.prompts.shown.back().toStdString(), saved.toStdString());
        EXPECT_TRUE(std::filesystem::exists(dir / "design.dat"));
        w.prompts.answers = {QMessageBox::Yes};
        enter();
        EXPECT_EQ(w.prompts.shown.back().toStdString(), registered.toStdString());
        EXPECT_EQ(database::all_airfoils(db).size(), 1u);
    }
}
