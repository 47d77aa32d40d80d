// The airfoil picker and its multi-section form: search and list, the choice
// that only a user's selection changes, preview and information line, and the
// two entry points run modally.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_picker.h"
#include "support/ui/airfoil_picker_access.h"
#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"

namespace halvane {
namespace {

using testing::ScopedCatalogue;

// Runs `act` on the modal dialog as soon as the event loop shows it.
void when_modal(std::function<void(QDialog&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

class ScopedLanguage {
public:
    explicit ScopedLanguage(std::string_view code) : previous_(current_language()) { set_current_language(code); }
    ~ScopedLanguage() { set_current_language(previous_); }

private:
    std::string previous_;
};

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        const auto foil = halvane::testing::naca4(2, 4, 12, 20);
        for (const char* name : {"AG35", "Clark Y", "E387", "NACA 4412"}) ids.push_back(cat.add_airfoil(name, foil));
        auto conn = database::connect(cat.path);
        conn.prepare("UPDATE airfoils SET max_camber = -0.02 WHERE id = ?").bind(1, ids[1]).run();
        conn.prepare("UPDATE airfoils SET max_thickness = NULL WHERE id = ?").bind(1, ids[2]).run();
    }
    static QString cell(const AirfoilPickerDialog& d, int row, int column) { return d.table->item(row, column)->text(); }
    static void select(AirfoilPickerDialog& d, int row) { d.table->selectRow(row); }  // as the user does

    ScopedCatalogue cat;
    std::vector<int64_t> ids;
};

TEST_F(Picker, ListsTheCatalogueAndKeepsTheChoiceUntilTheUserSelects) {
    AirfoilPickerDialog d(QStringLiteral("翼型"), ids[2], true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("翼型"));
    ASSERT_EQ(d.table->rowCount(), 4);
    EXPECT_EQ(cell(d, 0, 0), QStringLiteral("AG35"));
    EXPECT_EQ(cell(d, 0, 1), QStringLiteral("AG35.dat"));
    EXPECT_EQ(cell(d, 1, 3), QStringLiteral("2.00"));
    EXPECT_EQ(cell(d, 2, 2), QStringLiteral("—"));
    EXPECT_EQ(d.table->item(0, 0)->data(Qt::UserRole).toLongLong(), ids[0]);
    EXPECT_TRUE(d.scale_to_spec());
    // The current airfoil is selected and shown.
    EXPECT_EQ(d.table->selectedItems().first()->row(), 2);
    EXPECT_EQ(d.chosen(), (AirfoilChoice{ids[2], QStringLiteral("E387")}));
    EXPECT_EQ(d.preview->label, QStringLiteral("E387"));
    ASSERT_TRUE(d.preview->points);
    EXPECT_EQ(d.preview->points->rows(), 41);
    EXPECT_TRUE(d.info->text().startsWith(QStringLiteral("E387  (E387.dat)   座標点 41   最大翼厚 —   最大キャンバー ")));

    // A filter that hides it refills the list without touching the choice.
    d.query->setText(QStringLiteral(" naca "));
    EXPECT_TRUE(AirfoilPickerDialogTestAccess::timer(d)->isActive());
    EXPECT_EQ(AirfoilPickerDialogTestAccess::timer(d)->interval(), 220);
    EXPECT_EQ(d.table->rowCount(), 4);  // not before the delay
    AirfoilPickerDialogTestAccess::timer(d)->stop();
    AirfoilPickerDialogTestAccess::reload(d, d.chosen().id);
    ASSERT_EQ(d.table->rowCount(), 1);
    EXPECT_TRUE(d.table->selectedItems().isEmpty());
    EXPECT_EQ(d.chosen().id, ids[2]);
    EXPECT_EQ(d.preview->label, QStringLiteral("E387"));

    // The user's selection becomes the choice.
    select(d, 0);
    EXPECT_EQ(d.chosen(), (AirfoilChoice{ids[3], QStringLiteral("NACA 4412")}));
    EXPECT_EQ(d.preview->label, QStringLiteral("NACA 4412"));
    d.query->setText(QStringLiteral("zzz"));
    AirfoilPickerDialogTestAccess::reload(d, d.chosen().id);
    EXPECT_EQ(d.table->rowCount(), 0);
    EXPECT_EQ(d.chosen().id, ids[3]);
}

TEST_F(Picker, CamberAndMissingFiguresInTheInformationLine) {
    AirfoilPickerDialog d(QStringLiteral("翼型"), ids[1]);
    EXPECT_FALSE(d.scale_to_spec());
    EXPECT_EQ(d.scale_check->text(), QStringLiteral("翼厚・キャンバーを諸元の値に合わせる"));
    EXPECT_TRUE(d.info->text().endsWith(QStringLiteral("最大キャンバー 2.00 %")));
    auto conn = database::connect(cat.path);
    // A figure another program stored past the range of doubles in percent
    // has no number to show, in the list and the line, never "inf".
    conn.prepare("UPDATE airfoils SET max_thickness = 1e307, max_camber = -1e307 WHERE id = ?").bind(1, ids[3]).run();
    {
        AirfoilPickerDialog huge(QStringLiteral("翼型"), ids[3]);
        EXPECT_EQ(cell(huge, 3, 2), QStringLiteral("—"));
        EXPECT_EQ(cell(huge, 3, 3), QStringLiteral("—"));
        EXPECT_TRUE(huge.info->text().endsWith(QStringLiteral("最大翼厚 —   最大キャンバー —"))) << huge.info->text().toStdString();
    }
    // An airfoil with three stored points has a name but no outline.
    conn.prepare("DELETE FROM coordinates WHERE airfoil_id = ? AND sequence >= 3").bind(1, ids[0]).run();
    airfoil_source::clear_airfoil_caches(ids[0]);
    select(d, 0);
    EXPECT_EQ(d.preview->label, QStringLiteral("AG35"));
    EXPECT_FALSE(d.preview->points);
}

// An airfoil's stored name (a DAT file's title) is the user's: in English
// the list, the information line and the preview show it as stored, even one
// made of words of the tables, while the fixed words of the line are
// translated; switching back shows the Japanese line again.
TEST_F(Picker, NamesStayAsStoredInEitherLanguage) {
    halvane::testing::InstalledLanguage language;
    const auto foil = halvane::testing::naca4(2, 4, 12, 20);
    for (const char* name : {"練習機", "主翼テスト"}) {
        SCOPED_TRACE(name);
        const QString typed = QString::fromUtf8(name), file = typed + QStringLiteral(".dat");
        const int64_t id = cat.add_airfoil(name, foil);
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(first);
            language.manager->set_language(QString::fromLatin1(first), false);
            AirfoilPickerDialog d(QStringLiteral("翼型"), id);
            d.show();
            halvane::testing::settle();
            QImage japanese_preview;
            for (const char* code : {"ja", "en", "ja", "en"}) {
                SCOPED_TRACE(code);
                language.manager->set_language(QString::fromLatin1(code), false);
                const int row = d.table->selectedItems().first()->row();
                EXPECT_EQ(cell(d, row, 0), typed);
                EXPECT_EQ(cell(d, row, 1), file);
                const QString line = d.info->text();
                EXPECT_TRUE(line.startsWith(typed) && line.contains(QStringLiteral("(") + file + QStringLiteral(")")))
                    << line.toStdString();
                QString rest = line;
                rest.remove(typed);
                EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << line.toStdString();
                // The preview paints the name alike in both languages.
                const QImage painted = d.preview->grab().toImage();
                if (code == std::string_view("en")) {
                    EXPECT_EQ(painted, japanese_preview);
                } else {
                    japanese_preview = painted;
                }
            }
        }
    }
}

TEST_F(Picker, PreviewDrawsTheOutlineOnTheChordLine) {
    AirfoilPreview preview;
    preview.resize(300, 150);
    const QColor outline(92, 210, 255);
    auto has_outline = [&] {
        const QImage image = preview.grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == outline) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(has_outline());
    EXPECT_EQ(preview.grab().toImage().pixelColor(2, 2), QColor(16, 22, 40));
    preview.set_airfoil(QStringLiteral("NACA 2412"),
                        std::make_shared<const Eigen::MatrixX2d>(halvane::testing::naca4(2, 4, 12, 20)));
    EXPECT_TRUE(has_outline());
}

TEST_F(Picker, EntryPoints) {
    // Opening on the built-in section and pressing OK keeps it.
    when_modal([](QDialog& d) { d.accept(); });
    auto r = pick_airfoil(nullptr, QStringLiteral("翼型"), 0, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 0);
    EXPECT_TRUE(r->name.isEmpty());
    EXPECT_TRUE(r->scale);

    // An airfoil the list does not show comes back as it was passed.
    when_modal([](QDialog& d) { d.accept(); });
    r = pick_airfoil(nullptr, QStringLiteral("翼型"), 999);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 999);

    // A double click returns the row's airfoil; the built-in button (0, "").
    when_modal([](QDialog& d) {
        auto& picker = static_cast<AirfoilPickerDialog&>(d);
        picker.table->selectRow(3);
        emit picker.table->itemDoubleClicked(picker.table->item(3, 1));
    });
    r = pick_airfoil(nullptr, QStringLiteral("翼型"), ids[0], false, QStringLiteral("比率を合わせる"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, ids[3]);
    EXPECT_EQ(r->name, QStringLiteral("NACA 4412"));
    EXPECT_FALSE(r->scale);

    when_modal([](QDialog& d) { static_cast<AirfoilPickerDialog&>(d).btn_builtin->click(); });
    r = pick_airfoil(nullptr, QStringLiteral("翼型"), ids[1]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 0);

    when_modal([](QDialog& d) {
        static_cast<AirfoilPickerDialog&>(d).table->selectRow(1);
        d.reject();
    });
    EXPECT_FALSE(pick_airfoil(nullptr, QStringLiteral("翼型"), ids[0]));

    halvane::testing::TempDir empty;
    airfoil_source::set_catalogue_file(empty / "airfoils.sqlite3");
    EXPECT_FALSE(pick_airfoil(nullptr, QStringLiteral("翼型")));
    EXPECT_FALSE(pick_planform_airfoils(nullptr, QStringLiteral("翼型"), {{QStringLiteral("翼根"), 0, QString()}}));
    airfoil_source::set_catalogue_file(cat.path);
}

TEST_F(Picker, LockedCatalogueIsReportedAndTheListKept) {
    AirfoilPickerDialog d(QStringLiteral("翼型"), ids[2]);
    ASSERT_EQ(d.table->rowCount(), 4);
    {
        // Another program holds the catalogue past the read's busy time.
        auto holder = database::connect(cat.path);
        holder.exec("BEGIN EXCLUSIVE");
        // The search typed meanwhile runs from the delay timer.
        QTimer* timer = AirfoilPickerDialogTestAccess::timer(d);
        QSignalSpy fired(timer, &QTimer::timeout);
        d.query->setText(QStringLiteral("naca"));
        ASSERT_TRUE(fired.wait(halvane::testing::EVENTUAL_MS));
        EXPECT_EQ(d.table->rowCount(), 4);
        EXPECT_TRUE(d.info->text().startsWith(QStringLiteral("翼型データベースを読めませんでした: ")));
        {
            ScopedLanguage english("en");
            EXPECT_TRUE(halvane::tr(d.info->text()).startsWith(QStringLiteral("The airfoil database could not be read: ")));
        }
        EXPECT_EQ(d.chosen().id, ids[2]);
        // A row picked meanwhile cannot be looked up: the choice stays.
        d.info->clear();
        EXPECT_NO_THROW(select(d, 0));
        EXPECT_EQ(d.chosen().id, ids[2]);
        EXPECT_TRUE(d.info->text().startsWith(QStringLiteral("翼型データベースを読めませんでした: ")));
        holder.exec("ROLLBACK");
    }
    AirfoilPickerDialogTestAccess::reload(d, d.chosen().id);
    EXPECT_EQ(d.table->rowCount(), 1);
    select(d, 0);
    EXPECT_EQ(d.chosen(), (AirfoilChoice{ids[3], QStringLiteral("NACA 4412")}));
}

// ------------------------------------------------------------ multi-section

TEST_F(Picker, SectionWhoseAirfoilIsGoneShowsNoOtherOutline) {
    const std::vector<AirfoilTarget> targets{{QStringLiteral("翼根"), ids[0], QStringLiteral("AG35")},
                                             {QStringLiteral("第1段"), 999, QStringLiteral("消えた翼型")}};
    MultiSectionAirfoilPickerDialog d(QStringLiteral("主翼の翼型"), targets);
    ASSERT_EQ(d.preview->label, QStringLiteral("AG35"));
    d.target_tabs->setCurrentIndex(1);
    EXPECT_TRUE(d.table->selectedItems().isEmpty());
    EXPECT_EQ(d.preview->label, QStringLiteral("消えた翼型"));
    EXPECT_FALSE(d.preview->points);
    EXPECT_FALSE(d.info->text().contains(QStringLiteral("AG35")));
    EXPECT_EQ(d.chosen_all()[1], (AirfoilChoice{999, QStringLiteral("消えた翼型")}));
}

TEST_F(Picker, SectionTabsFollowTheBaseOrKeepTheirOwnAirfoil) {
    const std::vector<AirfoilTarget> targets{{QStringLiteral("翼根"), ids[0], QStringLiteral("AG35")},
                                             {QStringLiteral("第1段"), 0, QString()},
                                             {QStringLiteral("第2段"), ids[2], QStringLiteral("E387")}};
    MultiSectionAirfoilPickerDialog d(QStringLiteral("主翼の翼型"), targets);
    ASSERT_EQ(d.target_tabs->count(), 3);
    EXPECT_EQ(d.target_tabs->tabText(1), QStringLiteral("第1段"));
    EXPECT_EQ(d.btn_builtin->text(), QStringLiteral("内蔵翼型に戻す"));
    EXPECT_EQ(d.table->selectedItems().first()->row(), 0);

    d.target_tabs->setCurrentIndex(1);
    EXPECT_TRUE(d.table->selectedItems().isEmpty());
    EXPECT_EQ(d.preview->label, QStringLiteral("翼根の翼型に従う"));
    EXPECT_FALSE(d.preview->points);
    EXPECT_EQ(d.info->text(), QStringLiteral("翼根の翼型に従う"));
    EXPECT_EQ(d.btn_builtin->text(), QStringLiteral("翼根の翼型に従う"));

    // A selection on a section tab is that section's airfoil; the button
    // makes it follow the base again and the dialog stays open.
    select(d, 3);
    EXPECT_EQ(d.chosen_all()[1], (AirfoilChoice{ids[3], QStringLiteral("NACA 4412")}));
    d.show();
    d.btn_builtin->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.chosen_all()[1], AirfoilChoice{});
    select(d, 1);

    // Under a filter that lists none of them, switching tabs keeps every
    // section's airfoil.
    d.query->setText(QStringLiteral("naca"));
    AirfoilPickerDialogTestAccess::timer(d)->stop();
    AirfoilPickerDialogTestAccess::reload(d, d.chosen().id);
    d.target_tabs->setCurrentIndex(2);
    d.target_tabs->setCurrentIndex(0);
    d.target_tabs->setCurrentIndex(1);
    EXPECT_EQ(d.chosen_all(), (std::vector<AirfoilChoice>{{ids[0], QStringLiteral("AG35")},
                                                          {ids[1], QStringLiteral("Clark Y")},
                                                          {ids[2], QStringLiteral("E387")}}));
    d.hide();
}

TEST_F(Picker, BuiltInBaseAndEnglishTexts) {
    ScopedLanguage english("en");
    MultiSectionAirfoilPickerDialog d(QStringLiteral("翼型"),
                                      {{QStringLiteral("全体"), 0, QString()}, {QStringLiteral("区間 1"), 0, QString()}},
                                      true, nullptr, QStringLiteral("合わせる"),
                                      {QStringLiteral("プロペラ全体の翼型に従う"), QStringLiteral("Follow Whole-Propeller Airfoil")});
    EXPECT_EQ(d.preview->label, QStringLiteral("Built-in airfoil"));
    EXPECT_EQ(d.info->text(), QStringLiteral("Built-in airfoil"));
    EXPECT_EQ(d.btn_builtin->text(), QStringLiteral("Restore Built-in Airfoil"));
    d.target_tabs->setCurrentIndex(1);
    EXPECT_EQ(d.btn_builtin->text(), QStringLiteral("Follow Whole-Propeller Airfoil"));
    EXPECT_EQ(d.chosen_all(), (std::vector<AirfoilChoice>{{}, {}}));
}

TEST_F(Picker, PlanformEntryPoint) {
    const std::vector<AirfoilTarget> targets{{QStringLiteral("翼根"), ids[3], QStringLiteral("NACA 4412")},
                                             {QStringLiteral("第1段"), ids[1], QStringLiteral("Clark Y")}};
    when_modal([](QDialog& d) { d.accept(); });
    auto r = pick_planform_airfoils(nullptr, QStringLiteral("主翼"), targets, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, (std::vector<AirfoilChoice>{{ids[3], QStringLiteral("NACA 4412")},
                                                    {ids[1], QStringLiteral("Clark Y")}}));
    EXPECT_TRUE(r->second);
    when_modal([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(pick_planform_airfoils(nullptr, QStringLiteral("主翼"), targets));
    EXPECT_FALSE(pick_planform_airfoils(nullptr, QStringLiteral("主翼"), {}));
}

}  // namespace
}  // namespace halvane
