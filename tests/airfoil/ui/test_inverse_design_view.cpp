// The inverse-design tab: its plot read back pixel by pixel, the method
// switch with its automatic names, and keeping a design as a file or in the
// catalogue.
#include <QTest>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <QThreadPool>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "support/pipe_writer.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/image_checks.h"
#include "support/ui/installed_language.h"
#include "support/ui/inverse_design_widget_access.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::inverse_design_view;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using halvane::testing::TempDir;
using halvane::testing::type_over;
using Access = InverseDesignWidgetAccess;

namespace {

const QColor BACKGROUND{10, 15, 31};
const QColor FRAME{70, 82, 110};
const QColor CONTOUR{92, 210, 255};

QImage painted(InverseDesignPlot& plot) {
    plot.resize(600, 280);
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Share of the way from the background to `colour` of one pixel.
double towards(const QImage& img, int x, int y, const QColor& c) {
    const QColor p = img.pixelColor(x, y);
    return ((p.red() - BACKGROUND.red()) / double(c.red() - BACKGROUND.red()) +
            (p.green() - BACKGROUND.green()) / double(c.green() - BACKGROUND.green()) +
            (p.blue() - BACKGROUND.blue()) / double(c.blue() - BACKGROUND.blue())) /
           3.0;
}

Eigen::MatrixX2d diamond(int rows) {
    Eigen::MatrixX2d p(rows, 2);
    const double xs[] = {1.0, 0.5, 0.0, 0.5, 1.0};
    const double ys[] = {0.0, 0.06, 0.0, -0.04, 0.0};
    for (int i = 0; i < rows; ++i) p.row(i) << xs[i], ys[i];
    return p;
}

lighthill_design::DesignResult lighthill_run() {
    return lighthill_design::run_design(Json{
        {"harmonics", Json::array({Json::array({2, -0.1, 0.0}), Json::array({3, 0.0, -0.025}),
                                   Json::array({4, 0.015, 0.0})})},
        {"n_grid", 720},
        {"enforce_closure", false},
        {"alpha_deg", 5.0},
        {"alpha_start", -4.0},
        {"alpha_end", 12.0},
        {"alpha_step", 2.0}});
}

struct Page {
    TempDir dir;
    ScriptedPrompts prompts;
    std::filesystem::path db = dir / "catalogue.db";
    InverseDesignWidget page;
    Page() : page((database::initialize(dir / "catalogue.db"), dir / "catalogue.db"), nullptr, &prompts) {
        QObject::connect(&page, &InverseDesignWidget::databaseChanged, &page,
                         [this](qint64 id) { prompts.shown << QStringLiteral("signal|%1").arg(id); });
    }
    void choose(const char* method) {
        page.method_combo()->setCurrentIndex(page.method_combo()->findData(QString::fromLatin1(method)));
    }
};

// Presses calculate with the pool's one thread held, so the run waits until
// `answer` has been given to its progress dialog, then waits for the run.
// False when the press showed no progress dialog.
template <class Answer>
bool calculate_held(InverseDesignWidget& w, Answer answer) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    pool.start([opened] { opened.wait(); });
    w.calculate_button->click();
    auto* progress = w.findChild<QProgressDialog*>();
    if (progress) answer(*progress);
    gate.set_value();
    w.wait_for_run();
    pool.setMaxThreadCount(threads);
    return progress != nullptr;
}

}  // namespace

TEST(InverseDesignPlot, FramesBackgroundAndContourThreshold) {
    InverseDesignPlot plot;
    EXPECT_EQ(plot.minimumHeight(), 280);
    QImage img = painted(plot);
    EXPECT_EQ(img.pixelColor(2, 2), BACKGROUND);
    // Upper frame 34 to 120.4, lower 148.4 to 242.8: each 1-pixel edge spread
    // over the rows it covers.
    for (const auto& [y0, y1] : {std::pair{33, 34}, std::pair{120, 121}, std::pair{147, 148}, std::pair{242, 243}}) {
        EXPECT_NEAR(towards(img, 300, y0, FRAME) + towards(img, 300, y1, FRAME), 1.0, 0.12) << y0;
    }
    EXPECT_NEAR(towards(img, 300, 80, FRAME), 0.0, 0.02);
    EXPECT_EQ(halvane::testing::colour_hits(img, CONTOUR).count, 0);

    plot.set_curves(diamond(3), {}, "b");
    EXPECT_EQ(halvane::testing::colour_hits(painted(plot), CONTOUR).count, 0);
    plot.set_curves(diamond(4), {}, "b");
    const auto hits = halvane::testing::colour_hits(painted(plot), CONTOUR);
    EXPECT_GT(hits.count, 50);
    EXPECT_TRUE(QRect(54, 34, 600 - 78, 87).contains(hits.box)) << hits.box.y() << " " << hits.box.bottom();
}

TEST(InverseDesignPlot, CurvesShareAxesAndLegendRunsRightToLeft) {
    InverseDesignPlot plot;
    const QColor red(240, 40, 40), green(40, 230, 60), white(250, 250, 250);
    plot.set_curves(diamond(5),
                    {Curve{{0, 1}, {0, 0.1}, red, "first"}, Curve{{0}, {5}, white, "dropped"},
                     Curve{{0, 1}, {0, 0.05}, green, "second"}, Curve{{0, 0.01}, {1, 1}, white, ""}},
                    "bottom", "top");
    ASSERT_EQ(plot.curves().size(), 3u);
    const QImage img = painted(plot);
    // The legend band inside the top right of the lower frame.
    const QRect band(300, 149, 276, 18);
    const auto r = halvane::testing::colour_hits(img.copy(band), red, 60);
    const auto g = halvane::testing::colour_hits(img.copy(band), green, 60);
    ASSERT_GT(r.count, 5);
    ASSERT_GT(g.count, 5);
    EXPECT_GT(r.box.left(), g.box.right());
    // Common axes: y 0..1 over the lower frame, so the red line ends 0.1 of
    // its height above the bottom at the right edge.
    const double y_end = 242.8 - 0.1 * 94.4;
    EXPECT_GT(halvane::testing::colour_hits(img.copy(QRect(570, int(y_end) - 2, 6, 5)), red, 80).count, 0);

    plot.set_result(diamond(5), {0.0, 0.5, 1.0}, {1.0, 2.0, 3.0});
    EXPECT_EQ(plot.top_title(), "逆設計翼型形状");
    EXPECT_EQ(plot.bottom_title(), "設計迎角 α* 分布");
    ASSERT_EQ(plot.curves().size(), 1u);
    EXPECT_EQ(plot.curves()[0].legend, "α*");
}

TEST(InverseDesignPlot, PointMapping) {
    const QRectF area(10, 20, 200, 100);
    // Stretched: the ranges fill the area.
    QPolygonF p = InverseDesignPlotTestAccess::map_points({0, 2}, {-1, 1}, area);
    EXPECT_EQ(p[0], QPointF(10, 120));
    EXPECT_EQ(p[1], QPointF(210, 20));
    // Bounds replace the ranges; pairs up to the shorter array.
    p = InverseDesignPlotTestAccess::map_points({1, 2, 3}, {0.5}, area, false, std::array{0.0, 4.0, 0.0, 1.0});
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0], QPointF(60, 70));
    // Equal scale, a flat contour counted 0.2 high: s = min(200/1, 100/0.2).
    p = InverseDesignPlotTestAccess::map_points({0, 1}, {0, 0}, area, true);
    EXPECT_EQ(p[0], QPointF(10, 70));
    EXPECT_EQ(p[1], QPointF(210, 70));
    // Equal x values collapse onto the left edge.
    p = InverseDesignPlotTestAccess::map_points({3, 3}, {0, 1}, area);
    EXPECT_EXACT(p[0].x(), 10.0);
    EXPECT_EXACT(p[1].x(), 10.0);
}

TEST(InverseDesignWidget, StartStateAndAutomaticNames) {
    Page p;
    InverseDesignWidget& w = p.page;
    EXPECT_EQ(w.method, "eppler");
    EXPECT_EQ(w.pages->currentIndex(), 0);
    EXPECT_EQ(w.name->text(), "Eppler逆設計翼型-1");
    EXPECT_EQ(w.filename->text(), "eppler_inverse_1.dat");
    EXPECT_FALSE(w.save_dat->isEnabled());
    EXPECT_FALSE(w.save_db->isEnabled());
    EXPECT_EQ(w.summary->text(), "設計条件を設定して「逆設計を計算」を押してください。");
    EXPECT_TRUE(w.header->text().startsWith("Eppler PROFIL 1.1のTRAPRO"));

    struct Step {
        const char* method;
        QString typed;  // typed into the name first, when not null
        QString name, file;
        int page;
    };
    const Step steps[] = {
        {METHOD_SATO_JP, {}, "佐藤JP逆設計翼型-1", "sato_jp_inverse_1.dat", 1},
        {METHOD_SATO_ENG, {}, "佐藤ENG逆設計翼型-1", "sato_eng_inverse_1.dat", 1},
        {METHOD_EPPLER, {}, "佐藤ENG逆設計翼型-1", "sato_eng_inverse_1.dat", 0},
        {METHOD_LIGHTHILL, " ", "Lighthill逆設計翼型-1", "lighthill_inverse_1.dat", 2},
        {METHOD_SATO_JP, "My wing", "My wing", "lighthill_inverse_1.dat", 1},
    };
    for (const Step& s : steps) {
        if (!s.typed.isNull()) w.name->setText(s.typed);
        p.choose(s.method);
        EXPECT_EQ(w.method, s.method);
        EXPECT_EQ(w.name->text(), s.name) << s.method;
        EXPECT_EQ(w.filename->text(), s.file) << s.method;
        EXPECT_EQ(w.pages->currentIndex(), s.page) << s.method;
    }
    EXPECT_EQ(w.sato_joukowski->title(), "参考 Joukowski 翼（式7-3）");
    EXPECT_EQ(w.sato_iteration->title(), "逆設計の反復（§5 手順1〜6 / 修正式 7-4）");
    p.choose(METHOD_SATO_ENG);
    EXPECT_EQ(w.sato_joukowski->title(), "参考 Joukowski 翼（式6-1）");
    EXPECT_EQ(w.sato_iteration->title(), "逆設計の反復（§4 の手順 / 修正式 4-1）");
    EXPECT_TRUE(w.sato_note->text().startsWith("計算エンジン: "));
}

// Each method's name shows whole in its choice in either language, also
// where the page is given less than its least width (Qt's least size of the
// choice left its names out, and the line edits beside it took the rest).
TEST(InverseDesignWidget, TheMethodChoiceShowsEachNameWhole) {
    halvane::testing::InstalledLanguage language;
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        // The airfoil page gives the tab less than its least width on a
        // small screen; a host without a layout does the same.
        QWidget host;
        Page p;
        InverseDesignWidget& w = p.page;
        w.setParent(&host);
        w.setGeometry(0, 0, 420, 700);
        host.resize(420, 700);
        host.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&host));
        QComboBox* methods = InverseDesignWidgetAccess::method_combo(w);
        for (int i = 0; i < methods->count(); ++i) {
            methods->setCurrentIndex(i);
            halvane::testing::settle();
            SCOPED_TRACE(methods->currentText().toStdString());
            EXPECT_EQ(halvane::testing::cut_choice_texts(&w).join("; ").toStdString(), "");
        }
    }
}

// Under the catalogue's style sheet (bold, padded titles) the two trailing-
// edge recovery boxes stand side by side while each box's own width holds its
// title (Japanese), and one above the other where the title is the wider
// (English: side by side those titles held the catalogue page wider than a
// 1280-pixel screen, and were cut); each box shows its whole title, and a
// language switch on show decides again.
TEST(InverseDesignWidget, RecoveryBoxesStandOneAboveTheOtherWhereTheirTitlesAreTheWider) {
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("ja", false);
    Page p;
    InverseDesignWidget& w = p.page;
    w.setStyleSheet(QString::fromUtf8(halvane::airfoil_database_main::STYLE_SHEET));
    w.resize(700, 760);
    w.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&w));
    const struct {
        const char* language;
        bool stacked;
    } cases[] = {{"ja", false}, {"en", true}, {"ja", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        language.manager->set_language(c.language, false);
        halvane::testing::settle();
        const QGroupBox* upper = w.upper_controls.first;
        const QGroupBox* lower = w.lower_controls.first;
        EXPECT_EQ(lower->y() >= upper->y() + upper->height(), c.stacked);
        EXPECT_EQ(lower->x() >= upper->x() + upper->width(), !c.stacked);
        // The title's text with the style sheet's 10 px inset and 5 px of
        // padding each side.
        for (const QGroupBox* box : {upper, lower}) {
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->title()) + 20) << box->title().toStdString();
        }
    }
}

TEST(InverseDesignWidget, ExportWritesTheLastDesign) {
    Page p;
    InverseDesignWidget& w = p.page;
    w.save_dat->click();  // nothing designed: nothing asked
    EXPECT_TRUE(p.prompts.shown.isEmpty());

    Access::show_lighthill(w, lighthill_run());
    EXPECT_TRUE(w.save_dat->isEnabled());
    p.choose(METHOD_EPPLER);  // the shown method does not matter
    w.name->setText("  ");
    const auto path = p.dir / "out.dat";
    p.prompts.paths = {QString::fromStdString(path.string())};
    w.save_dat->click();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_EQ(s.substr(0, s.find('\n')), "Lighthillコード");
    EXPECT_NE(s.find("\n1.000000000 0.000000000\n"), std::string::npos);
    EXPECT_EQ(s.back(), '\n');
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), w.coordinates.rows() + 1);

    // An Eppler design with a blank name: the method's label heads the file.
    Access::show_eppler(w, diamond(5));
    EXPECT_TRUE(InverseDesignWidgetAccess::dat_text(w).startsWith("EPPLER INVERSE DESIGN\n1.000000000 0.000000000\n"));

    // A name that reads as a point is headed so that it stays the name.
    w.name->setText(" 0.5 0.25 ");
    const std::string named = InverseDesignWidgetAccess::dat_text(w).toStdString();
    EXPECT_EQ(named.substr(0, named.find('\n')), "foil 0.5 0.25");
    const auto back = airfoil_coordinates::read_coordinates(named, "named.dat");
    EXPECT_EQ(back.name, "foil 0.5 0.25");
    EXPECT_EQ(back.points.rows(), w.coordinates.rows());
}

TEST(InverseDesignWidget, RegistrationRulesAndSignalOrder) {
    Page p;
    InverseDesignWidget& w = p.page;
    Access::show_lighthill(w, lighthill_run());
    struct Case {
        QString file;
        bool stored;
    };
    for (const Case& c : {Case{".dat", false}, Case{"a/b", false}, Case{"c:d.dat", false}}) {
        w.filename->setText(c.file);
        w.save_db->click();
        EXPECT_EQ(p.prompts.shown.back(), "DB登録|使用できないファイル名です。") << c.file.toStdString();
        EXPECT_TRUE(w.save_db->isEnabled());
    }
    w.filename->setText("wing");
    w.save_db->click();
    EXPECT_EQ(w.filename->text(), "wing.dat");
    ASSERT_GE(p.prompts.shown.size(), 2);
    const QString signal = p.prompts.shown[p.prompts.shown.size() - 2];
    ASSERT_TRUE(signal.startsWith("signal|"));
    EXPECT_EQ(p.prompts.shown.back(), "DB登録|逆設計翼型を翼型データベースへ登録しました。");
    EXPECT_FALSE(w.save_db->isEnabled());
    const auto [record, points] = database::get_airfoil(p.db, signal.mid(7).toLongLong());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->filename, "wing.dat");
    EXPECT_EQ(record->source, "Lighthillコード 二次元逆設計 (Lighthill-1945)");
    EXPECT_EQ(record->source_format, "Selig / Lighthillコード");
    EXPECT_EQ(points.rows(), w.coordinates.rows());

    // Another design under a file name the catalogue holds: the store's message.
    Access::show_lighthill(w, lighthill_run());
    w.save_db->click();
    EXPECT_EQ(p.prompts.shown.back(), QStringLiteral("DB登録|同じファイル名がすでに登録されています: ") + LanguageManager::user_part(QStringLiteral("wing.dat")));
    EXPECT_TRUE(w.save_db->isEnabled());

    // Non-finite points are never stored.
    Eigen::MatrixX2d bad = diamond(5);
    bad(2, 1) = std::nan("");
    Access::show_eppler(w, bad);
    w.filename->setText("other.dat");
    const auto before = p.prompts.shown.size();
    w.save_db->click();
    EXPECT_EQ(p.prompts.shown.size(), before + 1);
    EXPECT_FALSE(p.prompts.shown.back().startsWith("signal|"));
}

TEST(InverseDesignWidget, EpplerRunFromTheSegmentTable) {
    Page p;
    InverseDesignWidget& w = p.page;
    EXPECT_EQ(w.segments->item(3, 0)->text(), "44");
    EXPECT_EQ(w.segments->item(3, 1)->text(), "-1");
    Access::show_lighthill(w, lighthill_run());

    w.name->setText(" ");
    w.calculate_button->click();
    EXPECT_TRUE(w.busy());
    EXPECT_FALSE(w.calculate_button->isEnabled());
    w.wait_for_run();
    EXPECT_TRUE(w.calculate_button->isEnabled());
    ASSERT_TRUE(w.result) << (p.prompts.shown.isEmpty() ? "" : p.prompts.shown.back().toStdString());
    EXPECT_FALSE(w.lighthill_result);
    EXPECT_EQ(w.result->name, "INVERSE DESIGN");
    EXPECT_EQ(w.coordinates.rows(), w.result->x.size());
    EXPECT_TRUE(w.summary->text().startsWith(QStringLiteral("計算完了: 点数 %1 / 翼厚 ").arg(w.coordinates.rows())));
    EXPECT_EQ(w.plot->bottom_title(), "設計迎角 α* 分布");
    const Eigen::MatrixX2d designed = w.coordinates;

    // Refusals leave the design in place.
    struct Case {
        int row, col;
        QString text, message;
    };
    for (const Case& c : {Case{1, 1, "abc", "逆設計エラー|InvalidValue: 数値として読めません: 'abc'"},
                          Case{2, 0, "5", "逆設計エラー|InvalidValue: nu_alpha に nu=0 の要素 (上面/下面の境界) が必要です"},
                          // Ends that step back, a repeated end, an end below
                          // the boundary the design finds (about 31), design
                          // angles that are not numbers or lie a period away.
                          Case{3, 0, "12", "逆設計エラー|InvalidValue: 区間端 ν は上面/下面の境界 (ν=0) を除いて増加順に指定してください"},
                          Case{1, 0, "9", "逆設計エラー|InvalidValue: 区間端 ν は上面/下面の境界 (ν=0) を除いて増加順に指定してください"},
                          Case{3, 0, "20", "逆設計エラー|InvalidValue: 設計で求めた上面/下面の境界が区間端 ν の間に収まりません (境界の前後の区間端を見直してください)"},
                          Case{1, 1, "nan", "逆設計エラー|InvalidValue: 区間端 ν と設計迎角 α* は有限の数で指定してください"},
                          Case{0, 1, "184", "逆設計エラー|InvalidValue: 設計迎角 α* は -90° より大きく 90° より小さくしてください"}}) {
        const QString old = w.segments->item(c.row, c.col)->text();
        w.segments->item(c.row, c.col)->setText(c.text);
        w.calculate_button->click();
        w.wait_for_run();
        EXPECT_EQ(p.prompts.shown.back(), c.message);
        EXPECT_TRUE(w.coordinates.isApprox(designed));
        w.segments->item(c.row, c.col)->setText(old);
    }
    EXPECT_TRUE(w.save_db->isEnabled());

    // The recovery regions run from the trailing edge along one surface: on
    // the 60 divisions of the table each stays below 30, and lambda* above 0.
    // Values the closure admits but whose contour is no airfoil (crossing
    // surfaces, a section turned inside out, a section thicker than its
    // chord) are refused after the design. Each case is refused with the
    // design left in place. An upper lambda of 28.5 or an upper K of -3 needs
    // so large a closure of the contour that the upper surface comes to lie
    // below the lower one: the loop runs clockwise without crossing itself,
    // and its thickness reads 0.000 %.
    const QString star_upper = "逆設計エラー|InvalidValue: 上面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください";
    const QString star_lower = "逆設計エラー|InvalidValue: 下面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください";
    const QString region_upper = "逆設計エラー|InvalidValue: 上面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)";
    const QString region_lower = "逆設計エラー|InvalidValue: 下面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)";
    const QString crosses = "逆設計エラー|InverseDesignError: 設計された輪郭が自己交差します (後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    const QString too_thick = "逆設計エラー|InverseDesignError: 設計された翼型の翼厚が翼弦長以上です (後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    const QString inside_out = "逆設計エラー|InverseDesignError: 設計された輪郭が裏返っています (上面が下面の下を通ります。後縁回復の λ, K, μ や設計迎角 α* を見直してください)";
    struct RecoveryCase {
        bool upper;
        int row;  // lambda*, lambda, K, mu
        double value;
        QString message;
    };
    for (const RecoveryCase& c : {RecoveryCase{true, 0, 0.0, star_upper}, RecoveryCase{false, 0, 0.0, star_lower},
                                  RecoveryCase{true, 0, -1.0, star_upper}, RecoveryCase{false, 0, 30.0, star_lower},
                                  RecoveryCase{true, 0, 100.0, star_upper}, RecoveryCase{true, 1, 60.0, region_upper},
                                  RecoveryCase{false, 1, 30.0, region_lower}, RecoveryCase{false, 1, 100.0, region_lower},
                                  RecoveryCase{true, 2, 59.0, crosses}, RecoveryCase{false, 2, 30.0, crosses},
                                  RecoveryCase{true, 3, -100.0, crosses}, RecoveryCase{false, 3, 100.0, crosses},
                                  RecoveryCase{true, 1, 28.5, inside_out}, RecoveryCase{true, 2, -3.0, inside_out}}) {
        QDoubleSpinBox* box = (c.upper ? w.upper_controls : w.lower_controls).second[static_cast<size_t>(c.row)];
        const double old = box->value();
        box->setValue(c.value);
        w.calculate_button->click();
        w.wait_for_run();
        EXPECT_EQ(p.prompts.shown.back(), c.message) << c.upper << " " << c.row << " " << c.value;
        EXPECT_TRUE(w.coordinates.isApprox(designed));
        box->setValue(old);
    }
    w.segments->item(4, 1)->setText("55");
    w.calculate_button->click();
    w.wait_for_run();
    EXPECT_EQ(p.prompts.shown.back(), too_thick);
    EXPECT_TRUE(w.coordinates.isApprox(designed));
    w.segments->item(4, 1)->setText("-4");

    // A steep upper recovery (K = 10) needs a closure of a fraction of a per
    // cent of the chord: the design's closure warning reaches the summary,
    // which the regular design above lacks.
    EXPECT_FALSE(w.summary->text().contains("WARNING"));
    w.upper_controls.second[2]->setValue(10.0);
    w.calculate_button->click();
    w.wait_for_run();
    const QString text = w.summary->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("計算完了: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n WARNING - SX ="))) << text.toStdString();
}

TEST(InverseDesignWidget, SatoTargetPanel) {
    Page p;
    InverseDesignWidget& w = p.page;
    EXPECT_EXACT(w.sato_tol->value(), 1e-6);  // range set before the value
    EXPECT_EXACT(w.sato_c->value(), 0.95);
    EXPECT_FALSE(w.sato_alpha_lower->isEnabled());
    w.sato_split_alpha->setChecked(true);
    EXPECT_TRUE(w.sato_alpha_lower->isEnabled());
    w.sato_split_alpha->setChecked(false);
    EXPECT_TRUE(w.sato_table_hint->text().contains("（式3-2、"));

    struct Kind {
        int index;
        bool table, iteration;
    };
    for (const Kind& k : {Kind{2, false, false}, Kind{1, true, false}, Kind{0, true, true}}) {
        w.sato_source->setCurrentIndex(k.index);
        EXPECT_EQ(!w.sato_table_group->isHidden(), k.table) << k.index;
        EXPECT_EQ(!w.sato_iteration->isHidden(), k.iteration) << k.index;
    }
    p.choose(METHOD_SATO_ENG);
    w.sato_source->setCurrentIndex(1);
    EXPECT_TRUE(w.sato_table_hint->text().contains("式2-21,2-22,2-23で決まります。"));

    // Table 1 switches to the table kind.
    w.sato_source->setCurrentIndex(0);
    QPushButton* table1 = nullptr;
    QPushButton* file = nullptr;
    QPushButton* fill = nullptr;
    for (auto* b : w.findChildren<QPushButton*>()) {
        if (b->text() == "論文 表1 の g(θ) を読み込む") table1 = b;
        if (b->text() == "ファイルから読み込む…") file = b;
        if (b->text() == "Joukowski翼から目標分布を生成") fill = b;
    }
    ASSERT_TRUE(table1 && file && fill);
    table1->click();
    EXPECT_EQ(w.sato_source->currentIndex(), 1);
    const QStringList lines = w.sato_text->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 120);
    EXPECT_EQ(lines.front(), "   0.0 0.6310");
    EXPECT_EQ(lines.back(), " 357.0 0.6026");
    EXPECT_EQ(lines[65], " 195.0 6.2850");

    // Files: a byte-order mark and CR LF line ends dropped; unreadable and
    // oversized files refused with the text kept.
    const auto good = p.dir / "target.txt";
    std::ofstream(good, std::ios::binary) << "\xEF\xBB\xBF" "0 1\r\n3 2\r\n";
    const auto big = p.dir / "big.txt";
    std::ofstream(big, std::ios::binary) << std::string((1 << 20) + 1, '1');
    p.prompts.paths = {QString::fromStdString(good.string()), QString::fromStdString((p.dir / "none.txt").string()),
                       QString::fromStdString(big.string()), QString()};
    file->click();
    EXPECT_EQ(w.sato_text->toPlainText(), "0 1\n3 2\n");
    EXPECT_EQ(w.sato_source->currentIndex(), 1);
    file->click();
    EXPECT_TRUE(p.prompts.shown.back().startsWith("目標分布を読み込む|ファイルを読めません: "));
    file->click();
    EXPECT_TRUE(p.prompts.shown.back().startsWith("目標分布を読み込む|ファイルが大きすぎます"));
    file->click();  // cancelled
    EXPECT_EQ(w.sato_text->toPlainText(), "0 1\n3 2\n");

    // The Joukowski fill on 2N points sorted by angle; a rejected reference
    // keeps the text.
    w.sato_grid->setValue(8);
    fill->click();
    const QStringList filled = w.sato_text->toPlainText().split('\n');
    ASSERT_EQ(filled.size(), 16);
    EXPECT_TRUE(filled[0].startsWith("   0.0 "));
    EXPECT_TRUE(filled[1].startsWith("  22.5 "));
    EXPECT_TRUE(filled[15].startsWith(" 337.5 "));
    w.sato_c->setValue(0.999);
    w.sato_beta->setValue(20.0);
    fill->click();
    EXPECT_TRUE(p.prompts.shown.back().startsWith("佐藤コード|InvalidValue: ")) << p.prompts.shown.back().toStdString();
    EXPECT_EQ(w.sato_text->toPlainText().split('\n'), filled);
}

// The Joukowski fill wrote the target from a box emptied or holding a number
// it cannot read, with the value the box held before the typing. It is told
// with the box's range and the target stays; a number typed and not entered
// is the one filled with.
TEST(InverseDesignWidget, TheJoukowskiFillFromABoxThatCannotReadTellsIt) {
    struct Case {
        const char* name;
        std::function<QAbstractSpinBox*(InverseDesignWidget&)> box;
        const char* typed;
        const char* mended;
    };
    const Case cases[] = {
        {"grid emptied", [](InverseDesignWidget& w) { return w.sato_grid; }, "", "8"},
        {"angle grouped", [](InverseDesignWidget& w) { return w.sato_alpha; }, "1,500", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        InverseDesignWidget& w = p.page;
        p.choose(METHOD_SATO_ENG);
        w.sato_source->setCurrentIndex(0);
        QPushButton* fill = nullptr;
        for (auto* b : w.findChildren<QPushButton*>()) {
            if (b->text() == "Joukowski翼から目標分布を生成") fill = b;
        }
        ASSERT_TRUE(fill);
        w.sato_grid->setValue(8);
        w.sato_text->setPlainText(QStringLiteral("0 1\n3 2\n"));
        QAbstractSpinBox* box = c.box(w);
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed));
        const QString shown = box->text();
        fill->click();
        ASSERT_EQ(p.prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(p.prompts.shown[0]))
            << p.prompts.shown[0].toStdString();
        EXPECT_EQ(w.sato_text->toPlainText(), QStringLiteral("0 1\n3 2\n"));
        EXPECT_EQ(box->text(), shown);

        select_and_type(box, QString::fromLatin1(c.mended));
        fill->click();
        EXPECT_EQ(p.prompts.shown.size(), 1);
        EXPECT_EQ(w.sato_text->toPlainText().split('\n').size(), 16);
    }
}

TEST(InverseDesignWidget, SatoRunsWithSummaryAndCancel) {
    Page p;
    InverseDesignWidget& w = p.page;
    p.choose(METHOD_SATO_JP);

    // Kind "table" with the text left empty: Table 1 of the paper.
    w.sato_source->setCurrentIndex(1);
    w.calculate_button->click();
    EXPECT_TRUE(w.findChild<QProgressDialog*>());
    w.wait_for_run();
    ASSERT_TRUE(w.sato_result) << (p.prompts.shown.isEmpty() ? "" : p.prompts.shown.back().toStdString());
    EXPECT_FALSE(w.result);
    ASSERT_EQ(w.plot->curves().size(), 1u);
    EXPECT_EQ(w.plot->curves()[0].legend, "設計翼型");
    EXPECT_EQ(w.plot->top_title(), "佐藤コード（JP版） 逆設計翼型形状");
    const QStringList lines = w.summary->text().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("計算完了: 佐藤コード（JP版） / 点数 "));
    ASSERT_EQ(w.sato_result->polar.size(), 17u);
    EXPECT_TRUE(lines[4].startsWith("α=-4°:C_L=")) << lines[4].toStdString();
    EXPECT_EQ(lines[4].count("α="), 5);
    EXPECT_TRUE(lines[4].contains("  α=-1°:") && lines[4].contains("  α=2°:") && lines[4].contains("  α=5°:") &&
                lines[4].contains("  α=8°:"));
    EXPECT_TRUE(InverseDesignWidgetAccess::dat_text(w).startsWith("佐藤JP逆設計翼型-1\n"));

    // Kind "velocity": the target is plotted before the design.
    w.sato_source->setCurrentIndex(0);
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == "Joukowski翼から目標分布を生成") b->click();
    w.calculate_button->click();
    w.wait_for_run();
    ASSERT_EQ(w.plot->curves().size(), 2u);
    EXPECT_EQ(w.plot->curves()[0].legend, "目標");
    EXPECT_EQ(w.plot->curves()[1].legend, "設計翼型");

    // A cancel seen at a report leaves holders, plot and buttons alone.
    Access::show_lighthill(w, lighthill_run());
    w.save_db->setEnabled(false);
    const auto curves = w.plot->curves().size();
    // The cancel is in before the run starts, so the stop is seen at its
    // first report.
    ASSERT_TRUE(calculate_held(w, [](QProgressDialog& progress) { emit progress.canceled(); }));  // its cancel button
    EXPECT_EQ(w.summary->text(), "計算をキャンセルしました。");
    EXPECT_TRUE(w.lighthill_result);
    EXPECT_FALSE(w.sato_result);
    EXPECT_EQ(w.plot->curves().size(), curves);
    EXPECT_FALSE(w.save_db->isEnabled());
    EXPECT_TRUE(w.calculate_button->isEnabled());
}

// A design from a target speed whose iteration stopped at its limit is the
// nearest shape it reached: its state heads the summary and the plot, and it
// is kept as a file or in the catalogue only when the user says so. One that
// converged is kept without a question.
TEST(InverseDesignWidget, AnUnconvergedSatoDesignSaysSoAndAsksBeforeItIsKept) {
    struct Case {
        int iterations;
        bool converged;
    };
    for (const Case& c : {Case{300, true}, Case{1, false}}) {
        SCOPED_TRACE(c.iterations);
        Page p;
        InverseDesignWidget& w = p.page;
        p.choose(METHOD_SATO_JP);
        w.sato_source->setCurrentIndex(0);
        for (auto* b : w.findChildren<QPushButton*>())
            if (b->text() == "Joukowski翼から目標分布を生成") b->click();
        w.sato_iter->setValue(c.iterations);
        w.sato_tol->setValue(1e-4);
        w.calculate_button->click();
        w.wait_for_run();
        ASSERT_TRUE(w.sato_result) << p.prompts.shown.join("\n").toStdString();
        ASSERT_TRUE(w.sato_result->convergence);
        ASSERT_EQ(w.sato_result->convergence->converged(), c.converged);
        const QString message = QString::fromStdString(w.sato_result->convergence->message());
        const QString summary = w.summary->text();
        const auto path = p.dir / "kept.dat";
        if (c.converged) {
            EXPECT_TRUE(summary.startsWith("計算完了: 佐藤コード（JP版） / 点数 ")) << summary.toStdString();
            EXPECT_FALSE(w.plot->top_title().contains("未収束"));
            p.prompts.paths = {QString::fromStdString(path.string())};
            w.save_dat->click();
            EXPECT_TRUE(std::filesystem::exists(path));
            w.save_db->click();
            EXPECT_EQ(p.prompts.shown.back(), "DB登録|逆設計翼型を翼型データベースへ登録しました。");
            continue;
        }
        ASSERT_TRUE(message.startsWith("収束しませんでした (反復 1 回、")) << message.toStdString();
        const QStringList lines = summary.split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], message);
        EXPECT_TRUE(lines[1].startsWith("未収束の設計: 佐藤コード（JP版） / 点数 ")) << lines[1].toStdString();
        EXPECT_FALSE(summary.contains("計算完了"));
        EXPECT_EQ(summary.count(message), 1);
        EXPECT_EQ(w.plot->top_title(), "佐藤コード（JP版） 逆設計翼型形状（未収束）");

        // Declined: nothing written, nothing stored, the design still unsaved.
        const QString question = message + "\n\n逆設計の反復が収束していない翼型です。それでも保存しますか?";
        p.prompts.paths = {QString::fromStdString(path.string())};
        w.save_dat->click();
        EXPECT_EQ(p.prompts.shown.back(), "逆設計翼型をDAT保存|" + question);
        EXPECT_FALSE(std::filesystem::exists(path));
        w.save_db->click();
        EXPECT_EQ(p.prompts.shown.back(), "DB登録|" + question);
        EXPECT_TRUE(w.save_db->isEnabled());
        EXPECT_TRUE(w.holds_unsaved_design());
        set_current_language(LANG_EN);
        const std::string english = LanguageManager::compose(question + "\n" + lines[1]).toStdString();
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_TRUE(english.starts_with("Did not converge (")) << english;
        EXPECT_NE(english.find("Save it anyway?\nUnconverged design: "), std::string::npos) << english;

        // Accepted: kept as asked.
        p.prompts.answers = {QMessageBox::Yes, QMessageBox::Yes};
        w.save_dat->click();
        EXPECT_TRUE(std::filesystem::exists(path));
        w.save_db->click();
        EXPECT_EQ(p.prompts.shown.back(), "DB登録|逆設計翼型を翼型データベースへ登録しました。");
        EXPECT_FALSE(w.holds_unsaved_design());
    }
}

// Escape on the design's progress dialog stops the design as its Cancel
// button does; it used to put the dialog away and let the design run on.
TEST(InverseDesignWidget, EscapeOnTheProgressCancelsTheSatoDesign) {
    Page p;
    InverseDesignWidget& w = p.page;
    p.choose(METHOD_SATO_JP);
    w.sato_source->setCurrentIndex(1);
    ASSERT_TRUE(calculate_held(w, [](QProgressDialog& progress) { QTest::keyClick(&progress, Qt::Key_Escape); }));
    EXPECT_EQ(w.summary->text(), "計算をキャンセルしました。");
    EXPECT_FALSE(w.sato_result);
    EXPECT_TRUE(w.calculate_button->isEnabled());
}

// The page starts on a target speed with its target box empty, and that is
// what the first press of the calculate button designs: the refusal named the
// points it lacked but neither where they go nor the button that fills them
// in. It now says both, in either language, for either version; the hint
// followed gives a design. A box holding too few pairs, and the table kind
// read from an empty box as Table 1, are told and run as before.
TEST(InverseDesignWidget, TheFirstSatoDesignAtTheStartSaysWhereTheTargetGoes) {
    const QString too_few = QStringLiteral("InvalidValue: 点が少なすぎます（8点以上必要です）");
    for (const char* version : {METHOD_SATO_JP, METHOD_SATO_ENG}) {
        SCOPED_TRACE(version);
        Page p;
        InverseDesignWidget& w = p.page;
        p.choose(version);
        ASSERT_EQ(w.sato_source->currentData().toString(), QStringLiteral("velocity"));
        ASSERT_TRUE(w.sato_text->toPlainText().isEmpty());
        w.calculate_button->click();
        w.wait_for_run();
        EXPECT_FALSE(w.sato_result);
        ASSERT_EQ(p.prompts.shown.size(), 1);
        EXPECT_EQ(p.prompts.shown[0].section(QLatin1Char('|'), 0, 0), QStringLiteral("佐藤コード 逆設計エラー"));
        const QString text = p.prompts.shown[0].section(QLatin1Char('|'), 1);
        const QStringList lines = text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << text.toStdString();
        EXPECT_EQ(lines[0], too_few);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("目標分布の欄が空です。"))) << text.toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("「Joukowski翼から目標分布を生成」"))) << text.toStdString();
        set_current_language(LANG_EN);
        const std::string english = LanguageManager::compose(text).toStdString();
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("Too few points (at least 8 are needed)\nThe target distribution is empty."),
                  std::string::npos)
            << english;
        EXPECT_NE(english.find("\"Make Target from the Joukowski Airfoil\""), std::string::npos) << english;

        // The hint followed: the named button fills the box, and it designs.
        QPushButton* fill = nullptr;
        for (auto* b : w.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Joukowski翼から目標分布を生成")) fill = b;
        ASSERT_NE(fill, nullptr);
        fill->click();
        w.calculate_button->click();
        w.wait_for_run();
        EXPECT_TRUE(w.sato_result) << p.prompts.shown.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(p.prompts.shown.size(), 1);

        // Seven pairs written: the reader's refusal alone, the box being no
        // longer empty.
        w.sato_text->setPlainText(QStringLiteral("0 0\n30 0.5\n60 0.9\n90 1.1\n120 1.2\n150 1.0\n180 0\n"));
        w.calculate_button->click();
        w.wait_for_run();
        ASSERT_EQ(p.prompts.shown.size(), 2);
        EXPECT_EQ(p.prompts.shown[1], QStringLiteral("佐藤コード 逆設計エラー|") + too_few);
    }
}

// A design on a number typed and not entered: a grid "1,024" was read as
// 1024 points, an emptied angle designed at the angle shown before. Each is
// told and nothing is designed; the numbers typed again, not entered, are
// the ones designed with.
TEST(InverseDesignWidget, ADesignOnANumberABoxCannotReadIsToldNotRun) {
    Page p;
    InverseDesignWidget& w = p.page;
    p.choose(METHOD_LIGHTHILL);
    type_over(w.lighthill_grid, QStringLiteral("1,024"));
    w.calculate_button->click();
    w.wait_for_run();
    ASSERT_EQ(p.prompts.shown.size(), 1);
    EXPECT_TRUE(halvane::testing::is_unreadable_refusal(p.prompts.shown[0]) &&
                halvane::testing::tells_unreadable(p.prompts.shown[0], QStringLiteral("1,024")))
        << p.prompts.shown[0].toStdString();
    EXPECT_FALSE(w.lighthill_result);
    type_over(w.lighthill_grid, QStringLiteral("1024"));
    type_over(w.lighthill_alpha, QString());
    w.calculate_button->click();
    w.wait_for_run();
    ASSERT_EQ(p.prompts.shown.size(), 2);
    EXPECT_TRUE(p.prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << p.prompts.shown[1].toStdString();
    EXPECT_FALSE(w.lighthill_result);
    type_over(w.lighthill_alpha, QStringLiteral("5"));
    w.calculate_button->click();
    w.wait_for_run();
    ASSERT_TRUE(w.lighthill_result) << p.prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(p.prompts.shown.size(), 2);
    EXPECT_TRUE(w.summary->text().startsWith(QStringLiteral("計算完了: Lighthillコード / 点数 1024 / ")))
        << w.summary->text().toStdString();
}

TEST(InverseDesignWidget, LighthillRunAndSummary) {
    Page p;
    InverseDesignWidget& w = p.page;
    p.choose(METHOD_LIGHTHILL);
    EXPECT_EQ(w.lighthill_harmonics->item(0, 1)->text(), "-0.1");
    EXPECT_EQ(w.lighthill_alpha->text(), "5.000 °");

    w.calculate_button->click();
    w.wait_for_run();
    ASSERT_TRUE(w.lighthill_result) << (p.prompts.shown.isEmpty() ? "" : p.prompts.shown.back().toStdString());
    ASSERT_EQ(w.lighthill_result->polar.size(), 9u);
    ASSERT_EQ(w.plot->curves().size(), 1u);
    EXPECT_EQ(w.plot->curves()[0].x.size(), 9u);
    EXPECT_EQ(w.plot->top_title(), "Lighthill 逆設計翼型形状");
    // The chord-line contour is kept: the trailing edge at (1, 0).
    EXPECT_NEAR(w.coordinates(0, 0), 1.0, 1e-9);
    EXPECT_NEAR(w.coordinates(0, 1), 0.0, 1e-9);
    const QStringList lines = w.summary->text().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("計算完了: Lighthillコード / 点数 720 / 弦長 "));
    EXPECT_TRUE(lines[3].contains("（式9）") && lines[3].contains("（式48）"));
    // Nine entries: s = 1, the first five.
    EXPECT_TRUE(lines[4].startsWith("α=-4°:C_L=")) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains("  α=4°:C_L="));
    EXPECT_FALSE(lines[4].contains("α=6°"));
    EXPECT_TRUE(w.save_db->isEnabled());

    // A word in a cell: the error box, the design stays.
    const Eigen::MatrixX2d designed = w.coordinates;
    w.lighthill_harmonics->item(1, 2)->setText("abc");
    w.calculate_button->click();
    w.wait_for_run();
    EXPECT_EQ(p.prompts.shown.back(), "Lighthillコード 逆設計エラー|InvalidValue: 数値として読めません: 'abc'");
    EXPECT_TRUE(w.coordinates.isApprox(designed));
    // An order beyond the integers is refused as typed, not as a wrapped one.
    w.lighthill_harmonics->item(1, 2)->setText("0");
    w.lighthill_harmonics->item(1, 0)->setText("1e30");
    w.calculate_button->click();
    w.wait_for_run();
    EXPECT_TRUE(p.prompts.shown.back().contains("n=1e+30,")) << p.prompts.shown.back().toStdString();
    EXPECT_TRUE(w.coordinates.isApprox(designed));
    // Rows without n are skipped; none left is refused.
    for (const char* b : {"末尾の項を削除", "末尾の項を削除", "末尾の項を削除"})
        for (auto* button : w.findChildren<QPushButton*>())
            if (button->text() == b) button->click();
    EXPECT_EQ(w.lighthill_harmonics->rowCount(), 1);
    w.lighthill_harmonics->item(0, 0)->setText(" ");
    w.calculate_button->click();
    EXPECT_EQ(p.prompts.shown.back(), "Lighthillコード 逆設計エラー|InvalidValue: Fourier係数(n, aₙ, bₙ)を1つ以上指定してください");
}

// The engine's refusals reach the error box in the language on show: in
// Japanese as written, in English as the engine's short English, also when
// the page quotes why a contour is no airfoil.
TEST(InverseDesignWidget, LighthillRefusalsReadInEitherLanguage) {
    Page p;
    InverseDesignWidget& w = p.page;
    p.choose(METHOD_LIGHTHILL);
    const struct {
        const char* a2;  // the n = 2 term's a_n
        const char* japanese;
        const char* english;
    } cases[] = {
        // exp(800) is no double: the speed on the circle is no number.
        {"800", "InvalidValue: q0 はすべての標本点で有限かつ正でなければなりません",
         "InvalidValue: q0 must be finite and strictly positive on the sampled grid"},
        // The thickness term's sign turned: the contour runs inside out.
        {"0.1", "InvalidValue: 設計された輪郭は翼型になりません（輪郭が時計回りです: 写像が単葉ではありません）。"
                "係数の符号や大きさを見直してください。",
         "InvalidValue: The designed outline is not an airfoil (contour runs clockwise: the map is not univalent). "
         "Check the signs and sizes of the coefficients."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a2);
        w.lighthill_harmonics->item(0, 1)->setText(QString::fromLatin1(c.a2));
        const qsizetype shown = p.prompts.shown.size();
        w.calculate_button->click();
        w.wait_for_run();
        ASSERT_EQ(p.prompts.shown.size(), shown + 1);
        EXPECT_FALSE(w.lighthill_result);
        const QString text = p.prompts.shown.back().section(QLatin1Char('|'), 1);
        EXPECT_EQ(p.prompts.shown.back().section(QLatin1Char('|'), 0, 0), "Lighthillコード 逆設計エラー");
        EXPECT_EQ(text.toStdString(), c.japanese);
        set_current_language(LANG_EN);
        const std::string english = LanguageManager::compose(text).toStdString();
        set_current_language(LANG_JA);
        EXPECT_EQ(english, c.english);
    }
}

// A target file is read only when it is a plain file. A pipe named like one
// is refused unopened: opening it waits for a writer, and reading it ends only
// when the writer does, whatever size it showed (0). Here the writer gives the
// pipe twice the file limit; a plain file beside it is read as before.
TEST(InverseDesignWidget, ATargetFileThatIsNoPlainFileIsRefusedUnopened) {
    Page p;
    QPushButton* load = nullptr;
    for (QPushButton* button : p.page.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("ファイルから読み込む…")) load = button;
    ASSERT_NE(load, nullptr);
    const std::filesystem::path plain = p.dir / "target.txt";
    halvane::testing::write_file(plain, "0 1.0\n3 1.1\n");
    p.prompts.paths.push_back(QString::fromStdString(plain.string()));
    load->click();
    ASSERT_EQ(p.page.sato_text->toPlainText().toStdString(), "0 1.0\n3 1.1\n");

    std::string bytes;
    while (bytes.size() <= (size_t{2} << 20)) bytes += "0 1.0\n";
    halvane::testing::PipeWriter pipe(p.dir / "pipe.txt", bytes);
    p.prompts.paths.push_back(QString::fromStdString(pipe.path().string()));
    load->click();
    pipe.finish();
    const QString kept = p.page.sato_text->toPlainText();
    EXPECT_TRUE(kept == QStringLiteral("0 1.0\n3 1.1\n")) << "the box holds " << kept.size() << " characters";
    ASSERT_FALSE(p.prompts.shown.isEmpty());
    EXPECT_EQ(p.prompts.shown.last().toStdString(),
              "目標分布を読み込む|ファイルを読めません: " +
                  LanguageManager::user_part(QString::fromStdString(pipe.path().string())).toStdString());
}
