#include "optimisation/ui/stored_run_notes.h"

#include <QStringList>
#include <QTableWidget>

#include <algorithm>

#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "optimisation/autocalc_db.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane::optimisation::ui {

QString stored_run_notes(const sqlite::Row& run, const std::vector<std::string>& damaged) {
    const bool notes_damaged = std::find(damaged.begin(), damaged.end(), "notes") != damaged.end();
    const QString notes = notes_damaged ? QString() : QString::fromStdString(run.text("notes")).trimmed();
    if (damaged.empty()) return notes;
    QStringList names;
    for (const std::string& name : damaged) names << QString::fromStdString(name);
    const QString said =
        halvane::tr(QStringLiteral("この記録の次の保存値は壊れています（表では空欄）: %1")).arg(names.join(", "));
    return notes.isEmpty() ? said : said + QLatin1Char('\n') + notes;
}

namespace {

QString damaged_runs_words() { return QStringLiteral("壊れた保存値のある記録 %1 件（ファイルはそのまま）"); }
QString orphaned_runs_words() {
    return QStringLiteral("削除済みの記録 %1 件の区間・航跡の行が残っています（ファイルはそのまま）");
}

}  // namespace

QString damaged_runs_text(long long count) { return halvane::tr(damaged_runs_words()).arg(grouped_text(count)); }

QString damaged_runs_source(long long count) {
    return damaged_runs_words().arg(LanguageManager::user_part(grouped_text(count)));
}

QString orphaned_runs_text(long long count) { return halvane::tr(orphaned_runs_words()).arg(grouped_text(count)); }

QString orphaned_runs_source(long long count) {
    return orphaned_runs_words().arg(LanguageManager::user_part(grouped_text(count)));
}

QString with_store_path(const QString& error, const std::filesystem::path& db) {
    return LanguageManager::with_user_path(error, QString::fromStdString(autocalc_db::file_of(db).string()));
}

void mark_noted_run(QTableWidget& table, int row, int distance_column, const QString& notes) {
    if (notes.isEmpty()) return;
    for (int c = 0; c < table.columnCount(); ++c)
        if (QTableWidgetItem* item = table.item(row, c)) item->setToolTip(notes);
    if (QTableWidgetItem* distance = table.item(row, distance_column))
        distance->setText(distance->text() + QStringLiteral(" ⚠"));
}

}  // namespace halvane::optimisation::ui
