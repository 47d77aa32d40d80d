// The file dialogs: Qt's own dialog set up to save or open one file, whose
// file list never reads a file to tell its type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTest>

#include <fstream>

#include "common/ui/file_dialogs.h"
#include "support/test_support.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] {
        picture = model->index(QDir(folder).filePath("picture"));
        return picture.isValid() && !model->data(picture.siblingAtColumn(2)).toString().isEmpty();
    }, 10000));
    QMimeDatabase mime;
    EXPECT_EQ(model->data(picture.siblingAtColumn(2)).toString(),
              mime.mimeTypeForFile("picture", QMimeDatabase::MatchExtension).comment());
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

}  // namespace
}  // namespace halvane
