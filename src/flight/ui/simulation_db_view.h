// The flight-record dock of the two flight modes: the records of the current
// aircraft kind as a ranking table with a text search, a result filter and
// sortable columns; the full parameters of the selected record and the engine
// profiles; pickers that load a stored airframe or propeller into the
// simulator; and three analysis tabs that analyse the airframe being flown.
//
// The host sets the panel's five callbacks, gives it the simulator's airframe
// with set_sim_view, tells it the aircraft kind on every switch between the
// flight modes (set_kind), stores finished flights through the stores in
// `dbs` and then calls record_added, and asks top_records for the best twelve.
// Everything runs on the GUI thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QTableWidgetItem>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/ui/db_panel_base.h"
#include "flight/simulation_db.h"
#include "propeller/propeller_db.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace halvane {

// The stored JSON text laid out for reading: indented by 2, non-ASCII kept,
// keys in their stored order; "(なし)" for no text, the text itself when it
// is not JSON.
QString pretty_json(const std::optional<std::string>& text);

// The airframe being flown, as the analysis tabs see it: the simulator's own
// airframe object.
class SimAnalysisTarget : public AnalysisTarget {
public:
    explicit SimAnalysisTarget(const aircraft::AircraftSpec* airframe) : airframe_(airframe) {}
    const aircraft::AircraftSpec* airframe() const override { return airframe_; }

private:
    const aircraft::AircraftSpec* airframe_;
};

// A table cell that sorts by its own key: numbers as numbers, texts by code
// point (names case-folded, so that abc sorts beside ABC).
class SortItem : public QTableWidgetItem {
public:
    // The cell sorts by its text, case-folded.
    explicit SortItem(const QString& text);
    // The cell sorts by the number (a rank, a distance, a time).
    SortItem(const QString& text, double number);
    // The cell sorts by the given text.
    SortItem(const QString& text, const QString& key);

    bool numeric = false;
    double number = 0.0;
    QString key;

    bool operator<(const QTableWidgetItem& other) const override;
};

// A read-only picker over a store of named designs inside the simulator:
// the list, the details of the selected row, loading it, deleting it and
// compacting the file.
class StoreSelector : public QWidget {
    Q_OBJECT

public:
    Prompts* prompts = &Prompts::standard();
    QLabel* header = nullptr;
    QTableWidget* table = nullptr;
    QPlainTextEdit* detail = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* vacuum_button = nullptr;
    // The message of a store that could not be opened (then store() is null
    // and the header shows it), also in store_problems.
    QString problem;
    QStringList store_problems;

    std::optional<int64_t> selected_id() const;
    // Relists, keeping the selected row selected, else the first row.
    void refresh();
    void delete_selected();
    void vacuum_db();
    virtual void apply_selected() = 0;

protected:
    StoreSelector(const QStringList& columns, const QString& apply_text, const QString& delete_text,
                  QWidget* parent);
    // The widgets exist; fills the list once.
    void finish_construction();
    // The selected row that the store still has.
    std::optional<sqlite::Row> selected() const;

    // Null while the store could not be opened.
    virtual LibraryStore* store() const = 0;
    virtual QString header_text(size_t n) const = 0;
    virtual QStringList cells(const sqlite::Row& row) const = 0;
    // The row's description; the user's parts (name, note, airfoil names)
    // are marked with LanguageManager::user_part.
    virtual QString detail_text(const sqlite::Row& row) const = 0;
    virtual QString empty_text() const = 0;
    virtual QString protected_text(const QString& name) const = 0;

private:
    void _on_selection();

};

class AircraftSelector : public StoreSelector {
    Q_OBJECT

public:
    // (kind, airframe, propeller or none, source name, progress(percent, message)).
    using ApplyCallback = std::function<void(const QString&, const aircraft::AircraftSpec&,
                                             const std::optional<geometry::PropellerSpec>&, const QString&,
                                             const std::function<void(double, const QString&)>&)>;

    AircraftSelector(const QString& kind, QWidget* parent = nullptr);

    const QString kind;
    std::unique_ptr<aircraft_db::AircraftDB> db;
    ApplyCallback apply_callback;

    void apply_selected() override;

protected:
    LibraryStore* store() const override { return db.get(); }
    QString header_text(size_t n) const override;
    QStringList cells(const sqlite::Row& row) const override;
    QString detail_text(const sqlite::Row& row) const override;
    QString empty_text() const override { return QStringLiteral("(機体が選択されていません)"); }
    QString protected_text(const QString& name) const override;
};

class PropellerSelector : public StoreSelector {
    Q_OBJECT

public:
    using ApplyCallback = std::function<void(const geometry::PropellerSpec&, const QString&)>;

    explicit PropellerSelector(QWidget* parent = nullptr);

    std::unique_ptr<propeller_db::PropellerDB> db;
    ApplyCallback apply_callback;

    void apply_selected() override;

protected:
    LibraryStore* store() const override { return db.get(); }
    QString header_text(size_t n) const override;
    QStringList cells(const sqlite::Row& row) const override;
    QString detail_text(const sqlite::Row& row) const override;
    QString empty_text() const override { return QStringLiteral("(プロペラが選択されていません)"); }
    QString protected_text(const QString& name) const override;
};

class SimulationLibraryPanel : public DockPanel {
    Q_OBJECT

public:
    static const QStringList& COLUMNS();

    // Opens one flight-record store per kind (their default files) and lists
    // the glider records. A kind whose file cannot be opened has no store in
    // `dbs` (db is null while it is shown): its message is in kind_problems,
    // shown in place of the list, and with the pickers' in store_problems.
    explicit SimulationLibraryPanel(QWidget* parent = nullptr);
    ~SimulationLibraryPanel() override;

    // ---- the host's callbacks (called only when set, as is status_callback)
    std::function<void()> records_changed;
    AircraftSelector::ApplyCallback aircraft_apply_callback;
    PropellerSelector::ApplyCallback propeller_apply_callback;
    std::function<void(const QString& kind, int64_t rec_id)> replay_callback;

    std::map<QString, std::unique_ptr<simulation_db::SimulationDB>> dbs;
    std::map<QString, QString> kind_problems;
    QStringList store_problems;
    QString kind = QString::fromUtf8(simulation_db::KIND_GLIDER);
    simulation_db::SimulationDB* db = nullptr;
    QLabel* problem = nullptr;

    QTabWidget* tabs = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* result_filter = nullptr;
    QTableWidget* table = nullptr;
    QTableWidget* profile_table = nullptr;
    QPlainTextEdit* profile_detail = nullptr;
    AircraftSelector* glider_selector = nullptr;
    AircraftSelector* hpa_selector = nullptr;
    PropellerSelector* propeller_selector = nullptr;
    int glider_tab_index = -1, hpa_tab_index = -1, propeller_tab_index = -1;
    DockAnalysisPages analysis;

    // ---- records
    void refresh(std::optional<int64_t> select_id = std::nullopt);
    // refresh() keeping the selected record.
    void reload();
    std::optional<int64_t> selected_id() const;
    // The selected records' ids in display order, each once.
    std::vector<int64_t> selected_ids() const;
    void record_added(int64_t rec_id);
    std::vector<std::pair<std::string, double>> top_records(int limit = 12) const;
    void set_kind(const QString& new_kind);
    // The kind's store. One that could not be opened (another program held
    // the file locked past the wait, say) is tried again, so that a later
    // flight is stored once the file can be opened (the kind on show then
    // reads it: `db`, listed at the next refresh). Null while it still cannot
    // be opened (its message in kind_problems) and for a kind outside
    // simulation_db::KINDS. The retry is made from the window's own thread
    // at a landing: unless `wait` is given, a file that another connection
    // holds locked right now gives null at once instead of waiting out the
    // busy time-out of each step of the opening (seconds of a frozen window).
    simulation_db::SimulationDB* store_of(const QString& store_kind, bool wait = false);

    // A finished flight as its store takes it (SimulationDB::save_flight).
    struct FinishedFlight {
        std::string attempt_name;
        simulation_db::FlightOutcome outcome;
        aircraft::AircraftSpec airframe;
        std::optional<geometry::PropellerSpec> propeller;
        lake_scene::SceneConfig scene;
        std::vector<simulation_db::FlightSample> samples;
    };
    // The flights of each kind not stored yet, oldest first: a flight whose
    // store cannot be opened (or written) at its landing is kept here until
    // a later landing, or the panel's end, stores it.
    std::map<QString, std::vector<FinishedFlight>> held_flights;
    struct HeldStored {
        std::vector<int64_t> ids;  // the flights stored, in the order held
        std::vector<std::string> notices;  // the store's notices of their saving
        QString failure;  // why the first flight left held was not stored
        // Each flight the store refused for the flight itself, which no later
        // try would store: said with its name and cause (and logged), and no
        // longer held.
        QStringList refused;
        bool newest_refused = false;  // the last flight held is one of them
    };
    // Stores the kind's held flights, oldest first, through store_of (with
    // `wait` as given); stops at the first that cannot be stored for the
    // store's sake (a lock, a full disk, a read-only or damaged file),
    // keeping it and those after it. A flight refused for itself (a value
    // against the store's rules, one too large) is let go and said in
    // `refused`, and those after it are stored. Unless `wait` is given, a file that another
    // connection holds locked right now keeps them all held at once, the
    // store open or not.
    HeldStored store_held_flights(const QString& store_kind, bool wait = false);
    // The question before the program quits while flights are held: every
    // kind's held flights are stored now, without waiting for a file another
    // program holds; while some still cannot be stored, the user is told how
    // many and why and chooses (prompts) to try again (Yes), to quit without
    // them (No) or to stay (Cancel, false). Without them, the flights asked
    // about stay held until drop_agreed_flights: a quit stopped by a later
    // question keeps them for a later landing.
    bool may_quit_holding_flights();
    // Forgets the flights the user agreed to quit without (the oldest held
    // of each kind, as many as were asked about), each count logged.
    void drop_agreed_flights();

    // The record menu of the row at `pos` (viewport coordinates): its replay
    // entry, enabled only for a record with a track while a replay callback
    // is set. Nothing below the rows or for a record that is gone.
    struct RecordMenu {
        std::unique_ptr<QMenu> menu;
        QAction* replay = nullptr;
        int64_t id = 0;
    };

    // ---- maintenance
    void delete_selected();
    // True when the store holds no records afterwards; false when declined
    // or when the store refused (reported).
    bool clear_all();
    void export_db();
    void vacuum_db();

    // ---- the airframe being flown
    // Where the simulator keeps the airframe it flies (null: none).
    using SimAirframe = std::function<const aircraft::AircraftSpec*()>;
    void set_sim_view(SimAirframe airframe_of_view);
    // Hands the airframe to the analysis tab on screen when it does not hold
    // it yet or awaits its target (or always with `force`). Another airframe
    // reaches a page holding one only when the page may drop what was typed
    // in it (asked once per change; on No the page keeps it).
    void refresh_analysis_target(bool force = false);

private:
    friend struct SimulationLibraryPanelTestAccess;

    using Key = std::pair<aircraft::AirframeSignature, QString>;

    // How many of each kind's oldest held flights the user agreed to quit
    // without (may_quit_holding_flights).
    std::map<QString, size_t> _agreed_drops;

    // The record's rank among all records of the store, or "—".
    QString _rank_for(int64_t rec_id) const;
    std::optional<RecordMenu> _record_menu_at(const QPoint& pos);
    void _show_record_menu(const QPoint& pos);
    // What choosing the replay entry does.
    void _replay(const RecordMenu& menu);

    // ---- detail and profiles
    void _on_selection();
    void _refresh_profiles();
    void _on_profile_selection();

    QWidget* _build_library_tab();
    QWidget* _build_engine_profiles_tab();
    void _on_tab_changed(int index);
    void _sync_selector_tabs();
    void _apply_aircraft(const QString& kind, const aircraft::AircraftSpec& airframe,
                         const std::optional<geometry::PropellerSpec>& prop_spec, const QString& source_name,
                         const std::function<void(double, const QString&)>& progress);
    void _apply_propeller(const geometry::PropellerSpec& prop_spec, const QString& source_name);

    SimAirframe sim_view;
    std::shared_ptr<SimAnalysisTarget> _analysis_target;
    std::optional<Key> _analysis_target_signature;
    std::map<int, Key> _panel_signatures;
    // The analysis tabs handed an airframe since the view was set.
    std::set<int> _handed_tabs;
};

class SimulationDBDock : public CollapsibleDBDock {
    Q_OBJECT

public:
    explicit SimulationDBDock(QWidget* parent = nullptr);

    SimulationLibraryPanel* library() const { return static_cast<SimulationLibraryPanel*>(panel); }
    void set_kind(const QString& kind) { library()->set_kind(kind); }
};

}  // namespace halvane
