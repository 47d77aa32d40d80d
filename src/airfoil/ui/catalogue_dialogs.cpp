#include "airfoil/ui/catalogue_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

#include "airfoil/database.h"
#include "common/error_message.h"
#include "common/ui/language_manager.h"
#include "common/ui/progress_job.h"
#include "common/ui/prompts.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane::airfoil_database_main {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

QLinearGradient vertical_gradient(int height) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, BG_TOP);
    g.setColorAt(1.0, BG_BOTTOM);
    return g;
}

long long bytes_on_disk(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// A catalogue locked by another program, or one that cannot be written.
QString failure_text(const std::exception& e, const std::filesystem::path& db_path) {
    return QStringLiteral("処理中にエラーが起きたため、中断しました。詳細: ") +
           LanguageManager::with_user_path(text(error_message(e)), text(db_path.string()));
}

}  // namespace

// ------------------------------------------------------------ artwork

QIcon make_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(vertical_gradient(size));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(1, 1, size - 2, size - 2));
    p.setPen(QPen(QColor(245, 248, 255), std::max(2, size / 18)));
    static constexpr std::array<std::pair<double, double>, 9> OUTLINE = {{{0.08, 0.5},
                                                                         {0.22, 0.43},
                                                                         {0.5, 0.38},
                                                                         {0.82, 0.45},
                                                                         {0.94, 0.5},
                                                                         {0.82, 0.52},
                                                                         {0.5, 0.56},
                                                                         {0.22, 0.55},
                                                                         {0.08, 0.5}}};
    QPolygonF line;
    for (const auto& [x, y] : OUTLINE) line << QPointF(x * size, y * size);
    p.drawPolyline(line);
    p.end();
    return QIcon(pixmap);
}

QPixmap splash_pixmap(int w, int h) {
    QPixmap pixmap(w, h);
    QPainter p(&pixmap);
    p.fillRect(QRect(0, 0, w, h), vertical_gradient(h));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255), 4));
    static constexpr std::array<std::pair<int, int>, 9> OUTLINE = {
        {{25, 150}, {100, 112}, {265, 100}, {425, 126}, {505, 150}, {425, 160}, {265, 174}, {100, 178}, {25, 150}}};
    QPolygonF line;
    for (const auto& [x, y] : OUTLINE) line << QPointF(x, y);
    p.drawPolyline(line);
    QFont font;
    font.setPixelSize(27);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 218, w, 38), Qt::AlignCenter, QStringLiteral("2R Uvarida Duvidevo"));
    font.setPixelSize(13);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(0, 255, w, 25), Qt::AlignCenter, QStringLiteral("C++20 · SQLite 3 · Qt 6"));
    p.end();
    return pixmap;
}

// ------------------------------------------------------------ clean-up

DatabaseCleanupDialog::DatabaseCleanupDialog(std::filesystem::path db_path_, QWidget* parent)
    : QDialog(parent), db_path(std::move(db_path_)), prompts(&Prompts::standard()) {
    setWindowTitle(QStringLiteral("データベース管理 — 解析結果の削除・容量圧縮"));
    resize(560, 200);
    auto* layout = new QVBoxLayout(this);
    keep_layout_room(this);
    auto* explanation = new QLabel(QStringLiteral(
        "翼型の座標データ自体は消さずに、XFOIL/理論解析の結果(ログ・ポーラ・Cp分布など)だけをまとめて削除できます。"
        "SQLiteはDELETEしただけではファイルサイズが縮まないため、削除後は「VACUUM実行」でファイルサイズを実際に減らしてください。"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    status = new QLabel;
    status->setTextFormat(Qt::PlainText);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);
    auto* row = new QHBoxLayout;
    delete_all_button = new QPushButton(QStringLiteral("全翼型の解析結果を全削除"));
    connect(delete_all_button, &QPushButton::clicked, this, &DatabaseCleanupDialog::_delete_all);
    vacuum_button = new QPushButton(QStringLiteral("VACUUM実行（DBファイルを圧縮）"));
    connect(vacuum_button, &QPushButton::clicked, this, &DatabaseCleanupDialog::_vacuum);
    row->addWidget(delete_all_button);
    row->addWidget(vacuum_button);
    layout->addLayout(row);
    _buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(_buttons);
    _refresh_status();
}

DatabaseCleanupDialog::~DatabaseCleanupDialog() {
    // The read holds the catalogue open: it is over before the dialog, which
    // may be the last user of the file, goes.
    for (QFutureWatcherBase* read : findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly)) {
        read->waitForFinished();
    }
}

std::string DatabaseCleanupDialog::human_bytes(double n) {
    double value = n;
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        if (value < 1024.0) return format_fixed(value, 1) + " " + unit;
        value /= 1024.0;
    }
    return format_fixed(value, 1) + " TB";
}

void DatabaseCleanupDialog::_set_busy(bool busy) {
    // Nothing of the dialog starts a second operation, or closes it, while
    // one runs.
    for (QWidget* w : std::initializer_list<QWidget*>{vacuum_button, _buttons}) w->setEnabled(!busy);
    delete_all_button->setEnabled(!busy && _has_runs);
    _busy = busy;
}

void DatabaseCleanupDialog::reject() {
    if (!_busy) QDialog::reject();
}

DatabaseCleanupDialog::StatusFigures DatabaseCleanupDialog::_status_figures(const std::filesystem::path& db_path) {
    return {database::count_analysis_runs(db_path), database::analysis_data_size(db_path), bytes_on_disk(db_path)};
}

namespace {

// The status line of the figures as texts: in the language on show, and
// again after a change of language; the catalogue's path (a folder the user
// named) stays as it is.
void write_status(QLabel* status, const std::string& runs, const std::string& text_bytes,
                  const std::string& file_bytes, const std::filesystem::path& db_path) {
    LanguageManager::write_composed(status, text("解析結果: " + runs + " 件（ログ・Cp分布などのテキスト量 約" + text_bytes +
                                                 "）\n" + "DBファイルサイズ: " + file_bytes + "（") +
                                                LanguageManager::user_part(text(db_path.string())) +
                                                QStringLiteral("）"));
}

}  // namespace

void DatabaseCleanupDialog::_show_status(const StatusFigures& figures) {
    ++_status_serial;
    write_status(status, group_thousands(figures.runs), human_bytes(static_cast<double>(figures.text_bytes)),
                 human_bytes(static_cast<double>(figures.file_bytes)), db_path);
    _has_runs = figures.runs > 0;
    delete_all_button->setEnabled(_has_runs && !_busy);
}

void DatabaseCleanupDialog::_show_status_read(const StatusRead& read) {
    if (read.figures) {
        _show_status(*read.figures);
        return;
    }
    // A catalogue that another program holds, or one that cannot be read,
    // says so in the status line; the deletion can be tried again.
    LanguageManager::write_composed(
        status, LanguageManager::with_user_path(text("翼型データベースを読めませんでした: " + read.failure),
                                                text(db_path.string())));
    delete_all_button->setEnabled(!_busy);
}

void DatabaseCleanupDialog::_refresh_status() {
    // The figures walk every stored run: read on a pool thread while the
    // dialog shows "…" in their place, and shown unless figures read since
    // (by a deletion or a compaction) are on show already.
    write_status(status, "…", "…", "…", db_path);
    _has_runs = false;
    delete_all_button->setEnabled(false);
    const int serial = ++_status_serial;
    auto* read = new QFutureWatcher<StatusRead>(this);
    connect(read, &QFutureWatcherBase::finished, this, [this, read, serial] {
        read->deleteLater();
        if (serial != _status_serial) return;
        _show_status_read(read->result());
        emit statusRefreshed();
    });
    read->setFuture(QtConcurrent::run([path = db_path] {
        StatusRead out;
        try {
            out.figures = _status_figures(path);
        } catch (const std::exception& e) {
            out.failure = error_message(e);
        }
        return out;
    }));
}

QString bulk_deletion_note(int64_t shown, int64_t deleted, int64_t stored_since) {
    QString note;
    if (deleted < shown) {
        note += QStringLiteral("\n") +
                halvane::tr(QStringLiteral("表示した %1 件のうち %2 件は、その間に削除されていました。"))
                    .arg(text(group_thousands(shown)), text(group_thousands(shown - deleted)));
    }
    if (stored_since > 0) {
        note += QStringLiteral("\n") + halvane::tr(QStringLiteral("表示した後に保存された %1 件は削除していません。"))
                                        .arg(text(group_thousands(stored_since)));
    }
    return note;
}

void DatabaseCleanupDialog::_delete_all() {
    const QString title = QStringLiteral("解析結果を全削除");
    // The runs counted in the question are the ones deleted, each while it
    // is still the run counted: a run that a batch still running, or another
    // copy of the program, stores while the question is open stays, also
    // under the id of a counted run deleted meanwhile.
    std::vector<database::RunKey> listed;
    try {
        listed = database::analysis_run_keys(db_path);
    } catch (const std::exception& e) {
        prompts->warn(this, title, failure_text(e, db_path));
        return;
    }
    const auto runs = static_cast<int64_t>(listed.size());
    if (runs == 0) {
        prompts->inform(this, title, QStringLiteral("削除する解析結果がありません。"));
        return;
    }
    if (!prompts->ask_yes_no(this, title,
                             text(halvane::tr("全翼型の解析結果 ") + group_thousands(runs) +
                                  halvane::tr(" 件をすべて削除します。") + "\n" +
                                  halvane::tr("翼型の座標データそのものは削除されません。") + "\n" +
                                  halvane::tr("この操作は元に戻せません。よろしいですか？")))) {
        return;
    }
    int deleted = 0;
    StatusFigures figures;
    try {
        _set_busy(true);
        run_store_job(this, title, QStringLiteral("解析結果を削除しています…"), [&] {
            deleted = database::delete_listed_runs(db_path, listed);
            figures = _status_figures(db_path);
        });
        _set_busy(false);
    } catch (const std::exception& e) {
        _set_busy(false);
        prompts->warn(this, title, failure_text(e, db_path));
        _refresh_status();
        return;
    }
    _show_status(figures);
    prompts->inform(this, title,
                    text(group_thousands(deleted) + halvane::tr(" 件を削除しました。")) +
                        bulk_deletion_note(runs, deleted, figures.runs) + QStringLiteral("\n") +
                        text(halvane::tr("ファイルサイズを縮めるには続けて「VACUUM実行」を行ってください。")));
}

void DatabaseCleanupDialog::_vacuum() {
    const long long before = bytes_on_disk(db_path);
    StatusFigures figures;
    try {
        _set_busy(true);
        run_store_job(this, QStringLiteral("VACUUM"), QStringLiteral("データベースファイルを圧縮しています…"), [&] {
            database::vacuum(db_path);
            figures = _status_figures(db_path);
        });
        _set_busy(false);
    } catch (const std::exception& e) {
        // VACUUM needs the catalogue to itself and free room for a copy of it.
        _set_busy(false);
        prompts->warn(this, QStringLiteral("VACUUM"), failure_text(e, db_path));
        return;
    }
    _show_status(figures);
    prompts->inform(this, QStringLiteral("VACUUM完了"),
                    text(human_bytes(static_cast<double>(before)) + " → " +
                         human_bytes(static_cast<double>(figures.file_bytes)) + halvane::tr(" に縮小しました。")));
}

// ------------------------------------------------------------ archive export

ArchiveExportDialog::ArchiveExportDialog(const std::map<std::string, long long>& counts,
                                         const std::string& app_version, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("データを一括保存 (*.b2c)"));
    resize(580, 330);
    auto* layout = new QVBoxLayout(this);
    keep_layout_room(this);
    std::string note = halvane::tr(
        "これまでのデータを 1 つのファイル(*.b2c)にまとめます。新しい版では「データを一括読み込み」で、まだ無いものだけ"
        "が入ります。同じファイルを二度読み込んでも増えません。");
    if (!app_version.empty()) note += halvane::tr("（この版 ") + app_version + halvane::tr(" で作ったことを書庫に記録します）");
    auto* explanation = new QLabel(text(note));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    const auto n = [&counts](const char* key) { return group_thousands(counts.at(key)); };
    // The two airfoil figures add up to the airfoil records written: the
    // user's own, and the collection's that go with them (used by runs or
    // named by the other stores' rows). Without export_airfoils the
    // collection's are those that runs use.
    const long long own_airfoils = counts.at("own_airfoils");
    const auto carried = counts.find("export_airfoils");
    const long long with_them =
        carried == counts.end() ? counts.at("used_airfoils") : std::max(0LL, carried->second - own_airfoils);
    const auto samples = counts.find("flight_samples");
    const std::string sample_count = group_thousands(samples == counts.end() ? 0 : samples->second);
    const std::vector<std::pair<const char*, std::string>> boxes = {
        {SECTION_ANALYSES, halvane::tr("翼型の解析結果  ") + n("runs") + halvane::tr(" 件（計算点 ") + n("points") +
                               halvane::tr("、うち Cp 分布あり ") + n("cp_points") + std::string(closing_bracket()) + "\n" + halvane::tr("　　＋ 翼型 ") +
                               group_thousands(with_them) + halvane::tr(" 件（解析に使ったもの） / 自分で作った翼型 ") +
                               group_thousands(own_airfoils) + halvane::tr(" 件")},
        {SECTION_AIRCRAFT, halvane::tr("機体データベース  ") + n("aircraft") + halvane::tr(" 件（既定機体を除く）")},
        {SECTION_PROPELLERS, halvane::tr("プロペラ  ") + n("propellers") + halvane::tr(" 件（既定プロペラを除く）")},
        {SECTION_FLIGHTS, halvane::tr("シミュレーションの飛行記録  ") + n("flights") + halvane::tr(" 件（再生用時系列 ") + sample_count +
                              halvane::tr(" サンプル）")},
        {SECTION_AUTOCALC, halvane::tr("自動計算の記録  ") + n("autocalc") + halvane::tr(" 件（区間・軌跡ごと）")},
    };
    for (const auto& [key, label] : boxes) {
        auto* box = new QCheckBox(text(label));
        box->setChecked(true);
        section_boxes.emplace_back(key, box);
        layout->addWidget(box);
    }
    cp = new QCheckBox(QStringLiteral("Cp分布・境界層データも含める（ファイルは大きくなります）"));
    cp->setToolTip(QStringLiteral("外すとポーラ(CL・CD・CM)だけになり、ファイルは小さくなります。\n"
                                  "そのかわり、取り込んだ先では Cp 分布図を描けません。"));
    cp->setChecked(true);
    layout->addWidget(cp);
    all_airfoils = new QCheckBox(QStringLiteral("解析に使っていない翼型もすべて含める"));
    all_airfoils->setToolTip(QStringLiteral("UIUC から取り込んだ翼型は新しい版にも入っているので、\n"
                                            "ふつうは外したままで構いません。"));
    layout->addWidget(all_airfoils);
    QCheckBox* analyses = section_boxes.front().second;
    connect(analyses, &QCheckBox::toggled, cp, &QWidget::setEnabled);
    connect(analyses, &QCheckBox::toggled, all_airfoils, &QWidget::setEnabled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存先を選ぶ…"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::set<std::string> ArchiveExportDialog::sections() const {
    std::set<std::string> out;
    for (const auto& [key, box] : section_boxes) {
        if (box->isChecked()) out.insert(key);
    }
    return out;
}

}  // namespace halvane::airfoil_database_main
