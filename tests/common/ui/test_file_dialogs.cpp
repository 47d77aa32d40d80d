// The file dialogs: Qt's own dialog set up to save or open one file, whose
// file list never reads a file to tell its type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QApplication>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "support/test_support.h"
#include "support/ui/modal_answers.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

// A file's type and icon come from its name alone: a file without a suffix
// that holds a PNG image is not called a PNG image, which only reading it
// could tell. (Reading is what blocks for good on special files such as
// /proc/kmsg.)
TEST(FileDialogs, FileTypesComeFromTheNameAlone) {
    testing::TempDir dir;
    const std::string png = (dir / "picture").string();
    std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(64, '\0');
    const QFileInfo file(QString::fromStdString(png));
    QMimeDatabase mime;
    ASSERT_EQ(mime.mimeTypeForFile(file).name(), "image/png");  // what reading finds

    NameOnlyIconProvider provider;
    EXPECT_EQ(provider.type(file), mime.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension).comment());
    EXPECT_NE(provider.type(file), mime.mimeTypeForName("image/png").comment());
    const QFileInfo csv(QString::fromStdString((dir / "table.csv").string()));
    EXPECT_EQ(provider.type(csv), mime.mimeTypeForName("text/csv").comment());
    EXPECT_EQ(provider.type(QFileInfo(QString::fromStdString(dir.path().string()))),
              QFileIconProvider().type(QFileInfo(QString::fromStdString(dir.path().string()))));
    EXPECT_FALSE(provider.icon(file).isNull());
}

// The dialog's file list takes its types from that provider.
TEST(FileDialogs, TheFileListNamesTypesWithoutReadingFiles) {
    testing::TempDir dir;
    std::ofstream((dir / "picture").string(), std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
    const QString folder = QString::fromStdString(dir.path().string());
    auto dialog = make_file_dialog(nullptr, "保存", folder, QString(), true);
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QModelIndex picture;
    ASSERT_TRUE(halvane::testing::eventually([&] {
        picture = model->index(QDir(folder).filePath("picture"));
        return picture.isValid() && !model->data(picture.siblingAtColumn(2)).toString().isEmpty();
    }));
    QMimeDatabase mime;
    EXPECT_EQ(model->data(picture.siblingAtColumn(2)).toString(),
              mime.mimeTypeForFile("picture", QMimeDatabase::MatchExtension).comment());
}

// In Japanese the list names a folder's type in Japanese as it names the
// columns, and in English in English.
TEST(FileDialogs, TheFileListNamesAFoldersTypeInTheLanguageOnShow) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "results");
    const QString folder = QString::fromStdString(dir.path().string());
    LanguageManager manager(qApp);
    for (const char* language : {"ja", "en"}) {
        manager.set_language(QString::fromLatin1(language), false);
        if (std::string(language) == "ja") {
            ASSERT_TRUE(manager.qt_translations_loaded()) << "Qt's Japanese translations (qt6-translations-l10n) are missing";
        }
        auto dialog = make_file_dialog(nullptr, "開く", folder, QString(), false);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QModelIndex results;
        ASSERT_TRUE(halvane::testing::eventually([&] {
            results = model->index(QDir(folder).filePath("results"));
            return results.isValid() && !model->data(results.siblingAtColumn(2)).toString().isEmpty();
        }));
        const QString type = model->data(results.siblingAtColumn(2)).toString();
        const QString column = model->headerData(2, Qt::Horizontal).toString();
        EXPECT_EQ(contains_japanese(type.toStdString()), contains_japanese(column.toStdString()))
            << language << ": " << type.toStdString() << " under " << column.toStdString();
        EXPECT_EQ(contains_japanese(type.toStdString()), std::string(language) == "ja") << type.toStdString();
    }
    manager.set_language(QStringLiteral("ja"), false);
}

TEST(FileDialogs, DialogsAreQtsOwnWithTheNameOnlyIcons) {
    testing::TempDir dir;
    const QString proposed = QString::fromStdString((dir / "glider_surface_mm.stl").string());
    auto save = make_file_dialog(nullptr, "機体サーフェスをSTL保存", proposed, "STL (*.stl)", true);
    EXPECT_TRUE(save->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_NE(dynamic_cast<const NameOnlyIconProvider*>(save->iconProvider()), nullptr);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->windowTitle(), "機体サーフェスをSTL保存");
    EXPECT_EQ(save->nameFilters(), QStringList{"STL (*.stl)"});
    EXPECT_EQ(QFileInfo(save->directory().absolutePath()).canonicalFilePath(),
              QFileInfo(QString::fromStdString(dir.path().string())).canonicalFilePath());

    auto open = make_file_dialog(nullptr, "開く", QString(), "DAT (*.dat);;CSV (*.csv)", false);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), (QStringList{"DAT (*.dat)", "CSV (*.csv)"}));
}

using testing::answering;
using testing::type_file_name;

// A name typed without a suffix in a save dialog takes the chosen file
// type's one, exactly once, before the dialog checks for a file to replace;
// so does a name with a suffix the file type does not match ("x.v2" under
// CSV), while one it matches in any letter case is kept.
TEST(FileDialogs, SaveNamesTakeTheFileTypesSuffixOnce) {
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    struct Case {
        QString filter, chosen_filter, typed, saved;
    };
    const Case cases[] = {
        {"PNG画像 (*.png)", "", "plot", "plot.png"},
        {"PNG画像 (*.png)", "", "plot.png", "plot.png"},
        {"SVG画像 (*.svg)", "", "wing", "wing.svg"},
        {"CSV (*.csv);;すべて (*)", "", "table", "table.csv"},
        {"CSV (*.csv);;すべて (*)", "すべて (*)", "notes", "notes"},
        {"CSV (*.csv);;すべて (*)", "すべて (*)", "x.v2", "x.v2"},
        {"CSV (*.csv)", "", "x.v2", "x.v2.csv"},
        {"CSV (*.csv)", "", "values.txt", "values.txt.csv"},
        {"CSV (*.csv)", "", "upper.CSV", "upper.CSV"},
        {"STL (*.stl)", "", "a.Stl", "a.Stl"},
        {"STL (*.stl)", "", "a.stlx", "a.stlx.stl"},
        {"STL (*.stl)", "", "stl", "stl.stl"},
        {"DAT (*.dat *.txt)", "", "wing.txt", "wing.txt"},
        {"Brisane データ書庫 (*.b2c)", "", "brca_1.2", "brca_1.2.b2c"},
    };
    for (const Case& c : cases) {
        const QString path = answering(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                if (!c.chosen_filter.isEmpty()) {
                    dialog->selectNameFilter(c.chosen_filter);
                    emit dialog->filterSelected(c.chosen_filter);
                }
                dialog->setDirectory(folder);
                type_file_name(dialog, c.typed);
                static_cast<QDialog*>(dialog)->accept();  // as the Save button does
            },
            [&] { return ask_save_file_name(nullptr, "保存", QString(), c.filter); });
        EXPECT_EQ(QFileInfo(path).fileName().toStdString(), c.saved.toStdString()) << c.filter.toStdString() << " " << c.typed.toStdString();
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    }

    // An existing "plot.png" is not replaced by typing "plot", nor an
    // existing "x.v2.csv" by typing "x.v2", without the question: answering
    // No keeps the dialog open, and cancelling it saves nothing; Yes gives
    // the file asked about.
    struct Replace {
        QString filter, typed, existing;
        QMessageBox::StandardButton answer;
    };
    const Replace replaces[] = {
        {"PNG画像 (*.png)", "plot", "plot.png", QMessageBox::No},
        {"CSV (*.csv)", "x.v2", "x.v2.csv", QMessageBox::No},
        {"CSV (*.csv)", "x.v2", "x.v2.csv", QMessageBox::Yes},
    };
    for (const Replace& c : replaces) {
        std::ofstream((dir / c.existing.toStdString()).string()) << "kept";
        QString question_text;
        const QString path = answering(
            [&](QWidget* modal) {
                if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                    question_text = question->text();
                    question->button(c.answer)->click();
                    return;
                }
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                if (!question_text.isEmpty()) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(folder);
                type_file_name(dialog, c.typed);
                // Queued: the question it asks runs a modal loop of its own.
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            },
            [&] { return ask_save_file_name(nullptr, "保存", QString(), c.filter); });
        EXPECT_TRUE(question_text.contains(c.existing)) << c.typed.toStdString() << ": " << question_text.toStdString();
        if (c.answer == QMessageBox::No) {
            EXPECT_TRUE(path.isEmpty()) << path.toStdString();
        } else {
            EXPECT_EQ(QFileInfo(path).fileName().toStdString(), c.existing.toStdString());
        }
    }
}

// A save chosen through the prompts never replaces a store file the program
// uses (here one it opens when a mode starts), whether it is typed with its
// own suffix under the all-files type, given the suffix by the file type, or
// named through a link: the dialog says why, in the export's words and the
// window's language, before any question about replacing, and stays open.
// The store keeps its bytes; another existing file is still asked about.
TEST(FileDialogs, SavesNeverReplaceAStoreInUse) {
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const std::filesystem::path store = dir / "propeller.db";
    std::ofstream(store.string(), std::ios::binary) << "SQLite format 3";
    std::filesystem::create_symlink(store, dir / "linked.db");
    sqlite::set_configured_stores([&] { return std::vector<std::filesystem::path>{store}; });
    struct Unconfigure {
        ~Unconfigure() { sqlite::set_configured_stores({}); }
    } unconfigure;
    const QString filter = "CSV (*.csv);;SQLite (*.db);;すべてのファイル (*)";
    struct Case {
        QString chosen_filter, typed, named;
        const char* language;
    };
    const Case cases[] = {
        {"すべてのファイル (*)", "propeller.db", "propeller.db", "ja"},
        {"SQLite (*.db)", "propeller", "propeller.db", "ja"},
        {"すべてのファイル (*)", "linked.db", "linked.db", "ja"},
        {"すべてのファイル (*)", "propeller.db", "propeller.db", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " " + c.language);
        set_current_language(c.language);
        QStringList boxes;
        bool back_in_dialog = false;
        const QString saved = answering(
            [&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    boxes << box->text();
                    box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Yes)->click();
                    return;
                }
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                if (!boxes.isEmpty()) {  // back after the refusal
                    back_in_dialog = true;
                    dialog->reject();
                    return;
                }
                dialog->selectNameFilter(c.chosen_filter);
                emit dialog->filterSelected(c.chosen_filter);
                dialog->setDirectory(folder);
                type_file_name(dialog, c.typed);
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            },
            [&] { return Prompts::standard().ask_save_path(nullptr, "CSVを保存", "table.csv", filter); });
        set_current_language("ja");
        EXPECT_TRUE(saved.isEmpty()) << saved.toStdString();
        EXPECT_TRUE(back_in_dialog);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("\n#").toStdString();
        const QString path = QDir(folder).filePath(c.named);
        const QString expected = std::string_view(c.language) == "en"
                                     ? "The export target " + path + " is a database this application is using. Choose another file."
                                     : "書き出し先 " + path + " はこのアプリケーションが使っているデータベースです。別のファイルを選んでください。";
        EXPECT_EQ(boxes[0].toStdString(), expected.toStdString());
    }
    std::ifstream in(store.string(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "SQLite format 3");

    // A file of no store in use: the usual question, then its path.
    std::ofstream((dir / "notes.db").string()) << "kept";
    const testing::TypedSave other = testing::type_into_save_dialog(
        folder, "notes.db", [&] { return Prompts::standard().ask_save_path(nullptr, "保存", "x.db", "SQLite (*.db)"); });
    EXPECT_TRUE(other.asked_to_replace);
    EXPECT_EQ(QFileInfo(other.path).fileName(), "notes.db");
}

// The windows' standard prompts choose files through the same dialogs: the
// file list never reads a file, and a save name takes the file type's suffix.
TEST(FileDialogs, StandardPromptsUseTheApplicationsDialogs) {
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::ofstream((dir / "stored.db").string()) << "db";
    const QString filter = "SQLite データベース (*.db);;すべてのファイル (*)";
    bool name_only = false;
    const auto choose = [&](const QString& name) {
        return [&, name](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            name_only = dynamic_cast<const NameOnlyIconProvider*>(dialog->iconProvider()) != nullptr &&
                        dialog->testOption(QFileDialog::DontUseNativeDialog);
            dialog->setDirectory(folder);
            type_file_name(dialog, name);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        };
    };
    const QString saved = answering(choose("export"), [&] {
        return Prompts::standard().ask_save_path(nullptr, "書き出し", "library.db", filter);
    });
    EXPECT_TRUE(name_only);
    EXPECT_EQ(QFileInfo(saved).fileName().toStdString(), "export.db");
    name_only = false;
    const QString opened = answering(choose("stored.db"), [&] {
        return Prompts::standard().ask_open_path(nullptr, "取り込み", folder, filter);
    });
    EXPECT_TRUE(name_only);
    EXPECT_EQ(QFileInfo(opened).canonicalFilePath(), QFileInfo(QDir(folder).filePath("stored.db")).canonicalFilePath());
}

}  // namespace
}  // namespace halvane
