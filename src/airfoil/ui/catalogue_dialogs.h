// The maintenance dialogs of the airfoil catalogue (deleting every stored
// analysis and compacting the file; choosing what an all-data archive
// carries) and the catalogue's painted icon and splash image.
#pragma once

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace halvane {
class Prompts;
}  // namespace halvane

namespace halvane::airfoil_database_main {

// ------------------------------------------------------------ artwork

// The gradient of the icon and the splash image, top to bottom.
inline const QColor BG_TOP{70, 95, 200};
inline const QColor BG_BOTTOM{58, 39, 104};

// A gradient disc with a light airfoil outline, size x size pixels.
QIcon make_icon(int size = 64);
// The start-up image: the gradient, a large airfoil outline and the title.
QPixmap splash_pixmap(int w = 560, int h = 300);

// ------------------------------------------------------------ clean-up

// The lines, each after a line break, that a bulk deletion's result adds
// when the runs deleted are not the `shown` runs the user agreed to delete:
// how many of them were gone already (deleted meanwhile, by another copy of
// the program, say) and how many runs stored since were left. Empty when
// `deleted` is `shown` and `stored_since` is 0.
QString bulk_deletion_note(int64_t shown, int64_t deleted, int64_t stored_since);

// Shows how many runs are stored, roughly how much text they hold and how
// large the file is; deletes every run of every airfoil (the airfoils stay)
// and compacts the file. Store failures reach the caller of the button.
// The figures are read off the GUI thread: the dialog opens at once with "…"
// in their place, and statusRefreshed tells when they are on show.
class DatabaseCleanupDialog : public QDialog {
    Q_OBJECT

public:
    explicit DatabaseCleanupDialog(std::filesystem::path db_path, QWidget* parent = nullptr);
    // Waits for a read of the figures still on its way (it ends by itself).
    ~DatabaseCleanupDialog() override;

    // "512.0 B", "1.5 KB", ... "1024.0 TB".
    static std::string human_bytes(double n);

    const std::filesystem::path db_path;
    // What the dialog asks and tells through (the standard dialogs unless
    // its window hands it its own).
    Prompts* prompts = nullptr;
    QLabel* status = nullptr;
    QPushButton* delete_all_button = nullptr;
    QPushButton* vacuum_button = nullptr;

    // Escape and the close button do nothing while an operation runs.
    void reject() override;

signals:
    // The status line shows the figures that _refresh_status read, or why
    // they could not be read.
    void statusRefreshed();

private:
    friend struct DatabaseCleanupDialogTestAccess;
    // What the status line shows: the stored runs, the bytes of their texts
    // and the file size. Reading them walks every stored run (0.3 s on a
    // catalogue of 657 MB).
    struct StatusFigures {
        int64_t runs = 0;
        int64_t text_bytes = 0;
        long long file_bytes = 0;
    };
    // A read of the figures on a pool thread: them, or the failure's text.
    struct StatusRead {
        std::optional<StatusFigures> figures;
        std::string failure;
    };
    static StatusFigures _status_figures(const std::filesystem::path& db_path);
    // Shows the figures; a read of older ones still on its way is dropped.
    void _show_status(const StatusFigures& figures);
    void _show_status_read(const StatusRead& read);
    void _set_busy(bool busy);
    void _refresh_status();
    void _delete_all();
    void _vacuum();
    QDialogButtonBox* _buttons = nullptr;
    bool _busy = false;
    bool _has_runs = false;  // as the status line shows
    int _status_serial = 0;  // the newest figures asked for or shown; an older read is not shown
};

// ------------------------------------------------------------ archive export

// The section keys of an all-data archive.
inline constexpr const char* SECTION_ANALYSES = "analyses";
inline constexpr const char* SECTION_AIRCRAFT = "aircraft";
inline constexpr const char* SECTION_PROPELLERS = "propellers";
inline constexpr const char* SECTION_FLIGHTS = "flights";
inline constexpr const char* SECTION_AUTOCALC = "autocalc";

// The choice of what an archive export carries, with the stored counts.
class ArchiveExportDialog : public QDialog {
    Q_OBJECT

public:
    // counts: "runs", "points", "cp_points", "used_airfoils", "own_airfoils",
    // "aircraft", "propellers", "flights", "autocalc" (std::out_of_range when
    // one is missing), "flight_samples" (0 when missing) and
    // "export_airfoils", the airfoil records the export writes: when given,
    // the airfoils shown beside the own ones are those records less the own
    // ones, so that the two figures add up to what is written. app_version:
    // the running program's version, "" when unknown.
    ArchiveExportDialog(const std::map<std::string, long long>& counts, const std::string& app_version,
                        QWidget* parent = nullptr);

    // The keys of the ticked sections.
    std::set<std::string> sections() const;

    std::vector<std::pair<std::string, QCheckBox*>> section_boxes;  // in archive order
    QCheckBox* cp = nullptr;
    QCheckBox* all_airfoils = nullptr;
};

}  // namespace halvane::airfoil_database_main
