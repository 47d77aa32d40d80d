// The T-spline wireframe window without drawing: its title, information and
// layer switches, the orbit camera's response to the pointer and the wheel,
// elements left out for a vanishing weight, and the recumbent-fuselage
// launcher's file choice and warnings.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>
#include <memory>

#include "aircraft/tspline_fixture.h"
#include "aircraft/ui/tspline_launcher.h"
#include "aircraft/ui/tspline_wireframe.h"
#include "common/language.h"
#include "support/test_support.h"
#include "support/ui/installed_language.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

namespace fx = tspline::fixture;
using Surface = IgaWireframeWidget::Surface;

Surface parsed(const fx::SurfaceFile& file, const char* source = "dir/body.iga") {
    return std::make_shared<const tspline::TSSurface>(tspline::parse_iga(file.bytes(), source));
}

QCheckBox* box(const QWidget& dialog, const QString& text) {
    for (auto* b : dialog.findChildren<QCheckBox*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void wheel(QWidget* w, int dy) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

TEST(TSplineWindow, TitleInformationAndLayerSwitches) {
    IgaWireframeDialog dialog(parsed(fx::bicubic_patch()));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("IGA ワイヤーフレーム — body.iga"));
    EXPECT_EQ(dialog.size(), QSize(1060, 720));
    auto* info = dialog.findChild<QLabel*>(QStringLiteral("info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text(), QStringLiteral("次数 3\n制御点 25\nT-mesh 面 16\n制御ネット辺 40\nBézier 要素 4"));
    EXPECT_FALSE(info->wordWrap());
    const QStringList names = {QStringLiteral("制御ネット"), QStringLiteral("T-mesh / 要素境界"), QStringLiteral("座標軸"),
                               QStringLiteral("Bézier / NURBS 曲面線")};
    const IgaWireframeWidget::Flag flags[] = {&IgaWireframeWidget::show_network, &IgaWireframeWidget::show_faces,
                                              &IgaWireframeWidget::show_axes, &IgaWireframeWidget::show_iso};
    for (int k = 0; k < 4; ++k) {
        QCheckBox* b = box(dialog, names[k]);
        ASSERT_TRUE(b) << names[k].toStdString();
        EXPECT_TRUE(b->isChecked());
        EXPECT_TRUE(dialog.view->*flags[k]);
        b->setChecked(false);
        EXPECT_FALSE(dialog.view->*flags[k]);
        b->setChecked(true);
        EXPECT_TRUE(dialog.view->*flags[k]);
    }
    EXPECT_EQ(dialog.view->iso_strip_count(), 40u);

    // Without Bézier elements the iso-curve box starts unchecked.
    IgaWireframeDialog plain(parsed(fx::grid_surface(3, 3)));
    EXPECT_FALSE(box(plain, names[3])->isChecked());
    EXPECT_FALSE(plain.view->show_iso);
    EXPECT_TRUE(plain.findChild<QLabel*>(QStringLiteral("info"))->text().endsWith(QStringLiteral("Bézier 要素 0")));
}

// The title names the file as it stands on the disc, in either language: a
// file named with words of the tables is not translated, the fixed title is.
TEST(TSplineWindow, TheTitleKeepsTheFilesName) {
    halvane::testing::InstalledLanguage language;
    for (const char* file : {"練習機.iga", "主翼テスト.iga"}) {
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(std::string(file) + " " + first);
            language.manager->set_language(QString::fromLatin1(first), false);
            IgaWireframeDialog dialog(parsed(fx::bicubic_patch(), (std::string("dir/") + file).c_str()));
            // Not shown (the drawing needs OpenGL): in English the language
            // manager treats a window's title whenever it is set all the same.
            for (const char* code : {"en", "ja", "en"}) {
                language.manager->set_language(QString::fromLatin1(code), false);
                const QString fixed = is_english() ? QStringLiteral("IGA Wireframe — ") : QStringLiteral("IGA ワイヤーフレーム — ");
                EXPECT_EQ(dialog.windowTitle(), fixed + QString::fromUtf8(file)) << code;
            }
        }
    }
}

TEST(TSplineWindow, CentreAndRadiusComeFromThePointPositions) {
    fx::SurfaceFile file;
    // (600, 800, 0) stored with weight 2.
    file.points = {{0, {0, 0, 0, 1}}, {1, {1200, 1600, 0, 2}}, {2, {600, 0, 0, 1}}};
    file.faces = {{0, 1, 2}};
    IgaWireframeWidget wide(parsed(file));
    EXPECT_EXACT(wide.center, (std::array<double, 3>{300, 400, 0}));
    EXPECT_DOUBLE_EQ(wide.radius, 500.0);
    file.points = {{0, {0, 0, 0, 1}}, {1, {1, 0, 0, 1}}, {2, {0.5, 0, 0, 1}}};
    EXPECT_DOUBLE_EQ(IgaWireframeWidget(parsed(file)).radius, 1.0);
}

TEST(TSplineWindow, OrbitCameraFollowsPointerAndWheel) {
    fx::SurfaceFile file;
    file.points = {{0, {0, 0, 0, 1}}, {1, {600, 800, 0, 1}}, {2, {600, 0, 0, 1}}};
    file.faces = {{0, 1, 2}};
    IgaWireframeDialog dialog(parsed(file));
    IgaWireframeWidget* v = dialog.view;
    ASSERT_DOUBLE_EQ(v->radius, 500.0);

    // A move without a press changes nothing.
    mouse(v, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EXACT(v->yaw, -35.0);
    // Left drag of (+10, -4): yaw +5, pitch -2.
    mouse(v, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, {110, 96}, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v->yaw, -30.0);
    EXPECT_DOUBLE_EQ(v->pitch, 16.0);
    // Left and right held together still rotate.
    mouse(v, QEvent::MouseMove, {120, 92}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_DOUBLE_EQ(v->yaw, -25.0);
    EXPECT_EXACT(v->pan_x, 0.0);
    mouse(v, QEvent::MouseButtonRelease, {120, 92}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(v->last_pos);
    mouse(v, QEvent::MouseMove, {140, 92}, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(v->yaw, -25.0);
    // Right or middle drag of (+10, +4) with radius 500 pans by (10, -4).
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        v->pan_x = v->pan_y = 0.0;
        mouse(v, QEvent::MouseButtonPress, {10, 10}, button, button);
        mouse(v, QEvent::MouseMove, {20, 14}, Qt::NoButton, button);
        mouse(v, QEvent::MouseButtonRelease, {20, 14}, button, Qt::NoButton);
        EXPECT_DOUBLE_EQ(v->pan_x, 10.0);
        EXPECT_DOUBLE_EQ(v->pan_y, -4.0);
    }

    wheel(v, 120);
    EXPECT_NEAR(v->distance, 3.0 * std::pow(0.999, 120), 1e-12);
    EXPECT_NEAR(v->distance, 2.6606, 1e-4);
    wheel(v, 0);
    EXPECT_NEAR(v->distance, 3.0 * std::pow(0.999, 120), 1e-12);
    for (int k = 0; k < 21; ++k) wheel(v, 120);
    EXPECT_EXACT(v->distance, 0.25);
    v->distance = 3.0;
    for (int k = 0; k < 16; ++k) wheel(v, -120);
    EXPECT_EXACT(v->distance, 20.0);

    v->show_axes = false;
    dialog.findChild<QPushButton*>()->click();
    EXPECT_EXACT(v->yaw, -35.0);
    EXPECT_EXACT(v->pitch, 18.0);
    EXPECT_EXACT(v->distance, 3.0);
    EXPECT_EXACT(v->pan_x, 0.0);
    EXPECT_EXACT(v->pan_y, 0.0);
    EXPECT_FALSE(v->show_axes);
}

TEST(TSplineWindow, ElementsWithAVanishingWeightAreLeftOutAndCounted) {
    auto surface = std::make_shared<tspline::TSSurface>(tspline::parse_iga(fx::bilinear_grid(2, 3).bytes(), "w.iga"));
    ASSERT_EQ(surface->bezier_elements.size(), 2u);
    for (auto& piece : surface->bezier_elements[1].pieces) piece.point[3] = 0.0;
    IgaWireframeDialog dialog(surface);
    EXPECT_EQ(dialog.view->skipped_elements(), 1);
    EXPECT_EQ(dialog.view->iso_strip_count(), 10u);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("info"))
                    ->text()
                    .endsWith(QStringLiteral("Bézier 要素 2\n描画できない要素 1（有理重みがゼロ）")));
}

TEST(TSplineLauncher, ChoosesReadsAndWarns) {
    testing::ScriptedPrompts prompts;
    EXPECT_FALSE(choose_recumbent_surface(nullptr, prompts));   // cancelled
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0], QStringLiteral("リカンベント胴体 IGA を開く||IGA / T-Spline (*.iga);;すべてのファイル (*)"));

    testing::TempDir dir;
    const auto good = dir.path() / "body.iga";
    const auto bad = dir.path() / "bad.iga";
    testing::write_file(good, fx::bicubic_patch().bytes());
    testing::write_file(bad, "#TSS0001\n");
    prompts.shown.clear();
    prompts.paths = {QString::fromStdString((dir.path() / "gone.iga").string()), QString::fromStdString(bad.string()),
                     QString::fromStdString(good.string())};
    EXPECT_FALSE(choose_recumbent_surface(nullptr, prompts));
    EXPECT_FALSE(choose_recumbent_surface(nullptr, prompts));
    const auto surface = choose_recumbent_surface(nullptr, prompts);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->bezier_elements.size(), 4u);
    ASSERT_EQ(prompts.shown.size(), 5);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("IGAを読み込めません|ファイルが見つかりません: ")));
    EXPECT_EQ(prompts.shown[3],
              QStringLiteral("IGAを読み込めません|必要なブロックがありません: IGAFILE, PT3DW--, SRFTYPE, TSM----"));
}

// The file is read on a worker behind a progress dialog, the window's thread
// serving events meanwhile; the dialog's cancel button stops the read, which
// then gives nothing (so no window opens) and warns of nothing.
TEST(TSplineLauncher, ReadsOffTheWindowsThreadAndStopsOnCancel) {
    testing::TempDir dir;
    const auto good = dir.path() / "body.iga";
    testing::write_file(good, fx::bicubic_patch().bytes());
    testing::ScriptedPrompts prompts;

    std::atomic<QThread*> read_on{nullptr};
    std::atomic<int> last_percent{-1};
    const IgaReader watched = [&](const std::filesystem::path& path, const tspline::LoadControl& control) {
        read_on = QThread::currentThread();
        const tspline::LoadControl seen{[&](int percent) {
                                            last_percent = percent;
                                            control.progress(percent);
                                        },
                                        control.cancelled};
        return tspline::load(path, seen);
    };
    prompts.paths = {QString::fromStdString(good.string())};
    const auto surface = choose_recumbent_surface(nullptr, prompts, watched);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->bezier_elements.size(), 4u);
    EXPECT_NE(read_on.load(), nullptr);
    EXPECT_NE(read_on.load(), QThread::currentThread());
    EXPECT_EQ(last_percent.load(), 100);

    // The reader holds until it is told to stop, then offers a whole surface
    // that must not be used.
    std::atomic<bool> stopped{false};
    const IgaReader holding = [&](const std::filesystem::path& path,
                                  const tspline::LoadControl& control) -> std::optional<tspline::TSSurface> {
        // Bounded, so that a stop that never comes fails the test.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!control.cancelled() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        stopped = control.cancelled();
        return tspline::load(path);
    };
    prompts.paths = {QString::fromStdString(good.string())};
    prompts.shown.clear();
    QString progress_title;
    const auto cancelled = testing::answering(
        [&](QWidget* modal) {
            if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
                progress_title = progress->windowTitle();
                auto* stop = progress->findChild<QPushButton*>();
                ASSERT_NE(stop, nullptr);
                stop->click();  // as the user does
            }
        },
        [&] { return choose_recumbent_surface(nullptr, prompts, holding); });
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(progress_title, QStringLiteral("リカンベント胴体 IGA を開く"));
    EXPECT_EQ(prompts.shown.size(), 1);  // the file question only
}

// A read told to stop gives nothing, whether told before it starts or part
// way; told nothing it reports its progress up to the whole.
TEST(TSplineReader, StopsWhenToldAndReportsProgress) {
    testing::TempDir dir;
    const auto file = dir.path() / "body.iga";
    testing::write_file(file, fx::bicubic_patch().bytes());
    std::vector<int> percents;
    const auto whole = tspline::load(file, {[&](int p) { percents.push_back(p); }, [] { return false; }});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bezier_elements.size(), tspline::load(file).bezier_elements.size());
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    for (int asked_before_stop : {0, 1, 2}) {
        int asked = 0;
        EXPECT_FALSE(tspline::load(file, {{}, [&] { return asked++ >= asked_before_stop; }})) << asked_before_stop;
    }
}

}  // namespace
}  // namespace halvane
