// The menu bar of the application window: lookups by Japanese text, the
// language submenu, the availability of the base menus per mode, and the
// menus that the window adds to the propeller viewer's menu bar.
#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSizePolicy>
#include <QToolBar>

#include <optional>
#include <utility>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "propeller/ui/propeller_view.h"
#include "view3d/ui/planform_editor_base.h"

namespace halvane {

namespace {

QString without_ampersands(QString text) { return text.remove(QLatin1Char('&')); }

// The menu-bar entry whose menu holds `entry`; null when none does.
QAction* menubar_entry_holding(const QMenuBar* bar, QAction* entry) {
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->menu()->actions().contains(entry)) return action;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- lookups

QAction* HalvaneMainWindow::_menubar_action(const QString& title_startswith) const {
    for (QAction* action : menuBar()->actions()) {
        if (original_text(action).startsWith(title_startswith)) return action;
    }
    return nullptr;
}

void HalvaneMainWindow::_insert_menu_before_help(QMenu* menu) {
    if (QAction* help = _menubar_action(QStringLiteral("ヘルプ"))) {
        menuBar()->insertMenu(help, menu);
    } else {
        menuBar()->addMenu(menu);
    }
}

QList<QAction*> HalvaneMainWindow::_actions_starting_with(const QStringList& prefixes) const {
    QList<QAction*> found;
    for (QAction* action : findChildren<QAction*>()) {
        const QString text = original_text(action);
        for (const QString& prefix : prefixes) {
            if (text.startsWith(prefix)) {
                found.append(action);
                break;
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------- language

void HalvaneMainWindow::_build_language_menu() {
    QMenu* settings = nullptr;
    for (QAction* action : menuBar()->actions()) {
        if (action->menu() && without_ampersands(original_text(action)).startsWith(QStringLiteral("設定"))) {
            settings = action->menu();
            break;
        }
    }
    if (!settings) return;
    menu_settings = settings;
    menu_settings->addSeparator();
    QMenu* language = make_menu(QStringLiteral("Language / 言語"), this);
    menu_settings->addMenu(language);

    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    act_language_ja = make_action(QStringLiteral("日本語"), this);
    act_language_ja->setCheckable(true);
    act_language_en = make_action(QStringLiteral("English"), this);
    act_language_en->setCheckable(true);
    group->addAction(act_language_ja);
    group->addAction(act_language_en);
    language->addActions(group->actions());
    connect(act_language_ja, &QAction::triggered, this, [this] { _set_language(qstring(LANG_JA)); });
    connect(act_language_en, &QAction::triggered, this, [this] { _set_language(qstring(LANG_EN)); });

    _sync_language_actions();
    if (LanguageManager* manager = LanguageManager::of_application()) {
        connect(manager, &LanguageManager::language_changed, this, [this] { _sync_language_actions(); });
    }
}

void HalvaneMainWindow::_set_language(const QString& language) {
    LanguageManager* manager = LanguageManager::of_application();
    if (!manager) return;
    const bool kept = manager->set_language(language, true);
    _sync_language_actions();
    _show_status_message(language == qstring(LANG_EN) ? QStringLiteral("Language changed to English")
                                                  : QStringLiteral("表示言語を日本語に変更しました"));
    if (!kept) {
        _warn(QStringLiteral("表示言語を保存できません"),
              QStringLiteral("設定ファイル %1 に書き込めないため、表示言語の選択を保存できませんでした。"
                             "この選択は、今回の起動の間だけ有効です。")
                  .arg(LanguageManager::user_part(manager->settings_file())));
    }
}

void HalvaneMainWindow::_sync_language_actions() {
    if (act_language_ja) {
        set_checked_quietly(act_language_ja, !is_english());
        set_checked_quietly(act_language_en, is_english());
    }
    _update_spec_action(mode);
}

void HalvaneMainWindow::_update_spec_action(AppMode for_mode) {
    if (!act_spec_info) return;
    QString text = QStringLiteral("現在の諸元情報を表示...");
    if (for_mode == AppMode::Propeller) text = QStringLiteral("プロペラの諸元情報を表示...");
    if (for_mode == AppMode::GliderModel) text = QStringLiteral("グライダーの諸元情報を表示...");
    if (for_mode == AppMode::HpaModel) text = QStringLiteral("人力飛行機の諸元情報を表示...");
    set_original_text(act_spec_info, text);
    act_spec_info->setEnabled(mode_in(for_mode, MODEL_MODES));
}

void HalvaneMainWindow::_move_settings_next_to_help() {
    if (!menu_settings || !act_manual) return;
    QAction* help = menubar_entry_holding(menuBar(), act_manual);
    if (!help) return;
    menuBar()->removeAction(menu_settings->menuAction());
    menuBar()->insertMenu(help, menu_settings);
}

void HalvaneMainWindow::_rename_help_items() {
    for (QAction* action : _actions_starting_with({QStringLiteral("Dovovuviz 3A Zorazo")})) {
        const QString text = qstring(APP_NAME) + QStringLiteral(" について...");
        action->setProperty(ORIGINAL_TEXT_PROPERTY, text);
        action->setText(text);
    }
}

void HalvaneMainWindow::_update_menu_availability(AppMode for_mode) {
    const bool model_mode = mode_in(for_mode, MODEL_MODES);
    for (QAction* action : _actions_starting_with({QStringLiteral("回転設定"), QStringLiteral("背景設定")})) {
        action->setEnabled(model_mode);
    }
    _update_spec_action(for_mode);

    if (QAction* view_menu = menubar_entry_holding(menuBar(), act_solid)) {
        const bool three_d = for_mode != AppMode::Airfoil;
        view_menu->setEnabled(three_d);
        for (QAction* action : view_menu->menu()->actions()) {
            action->setEnabled(three_d);
            if (QMenu* sub = action->menu()) {
                for (QAction* inner : sub->actions()) inner->setEnabled(three_d);
            }
        }
        if (three_d) act_spin->setEnabled(has_propeller_model(for_mode));
    }
    const bool aircraft = is_aircraft_mode(for_mode);
    if (act_export_panel) act_export_panel->setEnabled(aircraft);
    if (act_export_stl) act_export_stl->setEnabled(aircraft);
}

// ------------------------------------------------------- file and toolbar

void HalvaneMainWindow::_build_panel_display_action() {
    act_panel_display = make_action(QStringLiteral("パネル法表示"), this);
    act_panel_display->setCheckable(true);
    act_panel_display->setToolTip(QStringLiteral("パネル法・CSV・STL出力で使う全機四角形パネルを表示"));
    connect(act_panel_display, &QAction::triggered, this, [this] { _set_panel_display_mode(); });
    mode_action_group->addAction(act_panel_display);
    for (QToolBar* toolbar : findChildren<QToolBar*>()) {
        if (toolbar->objectName() == QLatin1String(DISPLAY_TOOLBAR_NAME)) {
            toolbar->insertAction(act_wireframe, act_panel_display);
            break;
        }
    }
    act_panel_display->setVisible(false);
    _require(act_panel_display, bool(registry_.aircraft_view_operations.set_panel_display) && registry_.aircraft_view);
}

void HalvaneMainWindow::_build_panel_export_action() {
    act_export_panel = make_action(QStringLiteral("パネル座標出力（CSV）..."), this);
    act_export_panel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    connect(act_export_panel, &QAction::triggered, this, [this] { _export_panel_coordinates(); });
    act_export_stl = make_action(QStringLiteral("STL出力..."), this);
    act_export_stl->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    act_export_stl->setToolTip(QStringLiteral("四角形サーフェスを三角形へ分割してBinary STLに保存"));
    connect(act_export_stl, &QAction::triggered, this, [this] { _export_stl(); });
    if (file_menu) {
        QAction* before = nullptr;
        for (QAction* action : file_menu->actions()) {
            if (original_text(action).startsWith(QStringLiteral("終了"))) {
                before = action;
                break;
            }
        }
        file_menu->insertAction(before, act_export_panel);
        file_menu->insertAction(before, act_export_stl);
        file_menu->setToolTipsVisible(true);
    }
    const bool views = bool(registry_.aircraft_view);
    _require(act_export_panel, views && bool(registry_.write_panel_csv));
    _require(act_export_stl, views && bool(registry_.write_stl));
}

// ----------------------------------------------------------- mode menu

void HalvaneMainWindow::_build_mode_menu() {
    QMenu* menu = make_menu(QStringLiteral("モード(&M)"), this);
    menu->setToolTipsVisible(true);
    mode_group = new QActionGroup(this);
    mode_group->setExclusive(true);
    _mode_actions.clear();
    struct Row {
        const char* text;
        const char* shortcut;
        AppMode mode;
    };
    const Row rows[] = {
        {"airfoil解析 (2D翼型データベース / XFOIL)", "Ctrl+1", AppMode::Airfoil},
        {nullptr, nullptr, AppMode::Airfoil},
        {"プロペラ モデリング", "Ctrl+2", AppMode::Propeller},
        {"グライダー モデリング", "Ctrl+3", AppMode::GliderModel},
        {"人力飛行機 モデリング", "Ctrl+4", AppMode::HpaModel},
        {nullptr, nullptr, AppMode::Airfoil},
        {"グライダー シミュレータ (湖畔水泳場)", "Ctrl+5", AppMode::Glider},
        {"人力プロペラ シミュレータ (湖畔水泳場)", "Ctrl+6", AppMode::Hpa},
        {"水泳場 散策 (歩いて見て回る)", "Ctrl+7", AppMode::Walk},
    };
    for (const Row& row : rows) {
        if (!row.text) {
            menu->addSeparator();
            continue;
        }
        if (row.mode == AppMode::Airfoil && !_mode_widgets->contains(AppMode::Airfoil)) continue;
        QAction* action = make_action(QString::fromUtf8(row.text), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setChecked(row.mode == AppMode::Propeller);
        const AppMode key = row.mode;
        connect(action, &QAction::triggered, this, [this, key] { _request_mode(key); });
        mode_group->addAction(action);
        menu->addAction(action);
        _mode_actions[key] = action;
        _require(action, _mode_widgets && _mode_widgets->contains(key));
    }
    _insert_menu_before_help(menu);
    menu_mode = menu;
}

// ------------------------------------------------------- aircraft menu

void HalvaneMainWindow::_build_model_menu() {
    QMenu* menu = make_menu(QStringLiteral("機体(&A)"), this);
    menu->setToolTipsVisible(true);
    const bool aircraft_views = bool(registry_.aircraft_view);
    const AircraftViewOperations& operations = registry_.aircraft_view_operations;

    QAction* edit_airframe = make_action(QStringLiteral("機体諸元を編集..."), this);
    edit_airframe->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    connect(edit_airframe, &QAction::triggered, this,
            [this] { _model_view_call(&AircraftViewOperations::edit_airframe); });
    menu->addAction(edit_airframe);
    _require(edit_airframe, aircraft_views && bool(operations.edit_airframe));

    QAction* edit_propeller = make_action(QStringLiteral("機首プロペラの諸元を編集..."), this);
    connect(edit_propeller, &QAction::triggered, this,
            [this] { _model_view_call(&AircraftViewOperations::edit_propeller_spec); });
    menu->addAction(edit_propeller);
    _require(edit_propeller, aircraft_views && bool(operations.edit_propeller_spec));

    struct Drawing {
        QAction** member;
        const char* text;
        const char* shortcut;
        DrawingView key;
        const char* tooltip;
    };
    const Drawing drawings[] = {
        {&act_planform, "平面図で寸法を編集 (多段平面形・翼型選択)", "Ctrl+Shift+D", DrawingView::Plan, nullptr},
        {&act_frontview, "正面図で寸法を編集 (上反角・多段平面形)", "Ctrl+Shift+G", DrawingView::Front, nullptr},
        {&act_sideview, "側面図で胴体の輪切りを編集 (x, y 座標)", "Ctrl+Shift+W", DrawingView::Side,
         "真横から見た図にして、胴体の輪切り形状を引き出し線の先に描き、\nその隣の欄で x, y 座標を書き替え(貼り付け)できるようにします"},
    };
    for (const Drawing& drawing : drawings) {
        QAction* action = make_action(QString::fromUtf8(drawing.text), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(QString::fromLatin1(drawing.shortcut)));
        if (drawing.tooltip) action->setToolTip(QString::fromUtf8(drawing.tooltip));
        const DrawingView key = drawing.key;
        connect(action, &QAction::toggled, this, [this, key](bool on) { _toggle_planform(on, key); });
        menu->addAction(action);
        *drawing.member = action;
        _require(action, aircraft_views);
    }
    menu->addSeparator();

    const bool editor = bool(propeller_view_factories().planform_editor);
    act_prop_front = make_action(QStringLiteral("プロペラ正面図で寸法・翼型を編集 (r/R ごとの翼型)"), this);
    act_prop_front->setCheckable(true);
    act_prop_front->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    act_prop_side = make_action(QStringLiteral("プロペラ側面図で翼型断面を表示・選択"), this);
    act_prop_side->setCheckable(true);
    act_prop_side->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+B")));
    act_prop_side->setToolTip(QStringLiteral(
        "横から見た図にして、r/R ごとの翼型断面を引き出し線の先に描き、\n各断面のプルダウンから翼型を選択します"));
    for (const auto& [action, key] : {std::pair{act_prop_front, DrawingView::Front}, std::pair{act_prop_side, DrawingView::Side}}) {
        const DrawingView drawing = key;
        connect(action, &QAction::toggled, this, [this, drawing](bool on) { _toggle_prop_drawing(on, drawing); });
        menu->addAction(action);
        _require(action, editor);
    }
    act_prop_dims = make_action(QStringLiteral("　└ 寸法をいったん隠す"), this);
    act_prop_dims->setCheckable(true);
    act_prop_dims->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+H")));
    act_prop_dims->setToolTip(QStringLiteral("ブレードが増えて図が混むときに、寸法線と入力欄だけ隠します"));
    connect(act_prop_dims, &QAction::toggled, this, [this](bool hidden) { _toggle_prop_dims(hidden); });
    menu->addAction(act_prop_dims);
    _require(act_prop_dims, editor);
    menu->addSeparator();

    QAction* take_propeller = make_action(QStringLiteral("プロペラモデリングの諸元を取り込む"), this);
    connect(take_propeller, &QAction::triggered, this, [this] { _sync_propeller_to_aircraft(); });
    menu->addAction(take_propeller);
    _require(take_propeller, aircraft_views && bool(operations.set_propeller_spec));
    menu->addSeparator();

    QAction* reset = make_action(QStringLiteral("既定の機体諸元に戻す"), this);
    connect(reset, &QAction::triggered, this, [this] { _model_view_call(&PropellerGLWidget::reset_spec); });
    menu->addAction(reset);
    _require(reset, aircraft_views);

    _aircraft_model_actions = {edit_airframe, edit_propeller, act_planform, act_frontview,
                               act_sideview,  take_propeller, reset};
    _propeller_view_actions = {act_prop_front, act_prop_side, act_prop_dims};
    _insert_menu_before_help(menu);
    menu_model = menu;
    _build_db_menu();
}

// ------------------------------------------------------- database menu

QAction* HalvaneMainWindow::_dock_action(LibraryDockHandle& dock, const QString& text) {
    QAction* action = make_action(text, this);
    action->setCheckable(true);
    if (!*_dock_slot(dock).factory) {
        _mark_unavailable(action);
        return action;
    }
    // What the dock's own toggle does, once the dock is built (the entry
    // follows the dock: _sync_dock_entries).
    connect(action, &QAction::triggered, this, [this, &dock](bool on) {
        if (!build_dock(dock)) return;
        if (on == dock.dock->isHidden()) {
            if (on) {
                dock.dock->show();
            } else {
                dock.dock->close();
            }
        }
        _sync_dock_entries();
    });
    return action;
}

void HalvaneMainWindow::_build_db_menu() {
    QMenu* menu = make_menu(QStringLiteral("データベース(&D)"), this);
    menu->setToolTipsVisible(true);

    act_db_panel = _dock_action(db_dock, QStringLiteral("機体データベースのパネル (glider.db / hpa.db)"));
    act_db_panel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+A")));
    menu->addAction(act_db_panel);
    _act_db_save = make_action(QStringLiteral("いまの機体をデータベースに保存..."), this);
    _act_db_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(_act_db_save, &QAction::triggered, this, [this] { _save_airframe_to_db(); });
    menu->addAction(_act_db_save);
    _require(_act_db_save, bool(registry_.aircraft_dock));
    menu->addSeparator();

    act_prop_panel = _dock_action(prop_dock, QStringLiteral("プロペラデータベースのパネル (propeller.db)"));
    act_prop_panel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    menu->addAction(act_prop_panel);
    _act_prop_save = make_action(QStringLiteral("いまのプロペラをデータベースに保存..."), this);
    connect(_act_prop_save, &QAction::triggered, this, [this] { _save_propeller_to_db(); });
    menu->addAction(_act_prop_save);
    _require(_act_prop_save, bool(registry_.propeller_dock));
    menu->addSeparator();

    act_sim_db_panel =
        _dock_action(sim_db_dock, QStringLiteral("飛行記録データベースのパネル (gliderSIM.db / hpaSIM.db)"));
    act_sim_db_panel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+F")));
    menu->addAction(act_sim_db_panel);
    menu->addSeparator();

    QAction* save_all = make_action(QStringLiteral("データを一括保存...（*.b2c）"), this);
    save_all->setToolTip(QStringLiteral("解析結果・翼型・機体・プロペラ・飛行記録を、まとめて 1 つのファイルに保存します"));
    connect(save_all, &QAction::triggered, this, [this] { _data_archive(&AirfoilPageHandle::export_archive); });
    menu->addAction(save_all);
    QAction* load_all = make_action(QStringLiteral("データを一括読み込み...（*.b2c）"), this);
    load_all->setToolTip(QStringLiteral("一括保存したファイルから、まだ無いものだけを取り込みます"));
    connect(load_all, &QAction::triggered, this, [this] { _data_archive(&AirfoilPageHandle::import_archive); });
    menu->addAction(load_all);

    _insert_menu_before_help(menu);
    menu_db = menu;
    _build_airfoil_menu();
}

void HalvaneMainWindow::_data_archive(AirfoilPageHandle::Command command) {
    try {
        build_view(AppMode::Airfoil);
    } catch (const std::exception&) {
        // Logged; the page is missing, as told below.
    }
    if (!airfoil_page.widget) {
        _inform(QStringLiteral("データの一括保存"),
                QStringLiteral("翼型データベースが読み込めていないため、この機能は使えません。"));
        return;
    }
    if (const auto& run = airfoil_page.*command) run();
    if (command != &AirfoilPageHandle::import_archive) return;
    for (LibraryDockHandle* dock : {&db_dock, &prop_dock, &sim_db_dock}) {
        if (dock->dock && dock->refresh) dock->refresh();
    }
}

// -------------------------------------------------------- airfoil menu

void HalvaneMainWindow::_build_airfoil_menu() {
    QMenu* menu = make_menu(QStringLiteral("翼型(&I)"), this);
    menu->setToolTipsVisible(true);
    _airfoil_actions.clear();
    const AirfoilPickers& pickers = registry_.airfoil_pickers;
    const bool picker = pickers.available && pickers.pick_one && pickers.pick_sections;
    const std::pair<const char*, const char*> sections[] = {{"prop", "プロペラ ブレードの翼型を選ぶ..."},
                                                            {"wing", "主翼の翼型を選ぶ..."},
                                                            {"tail", "尾翼の翼型を選ぶ..."}};
    for (const auto& [key, text] : sections) {
        QAction* action = make_action(QString::fromUtf8(text), this);
        const std::string section = key;
        connect(action, &QAction::triggered, this, [this, section] { _choose_airfoil(section); });
        menu->addAction(action);
        _airfoil_actions[key] = action;
        _require(action, picker);
    }
    menu->addSeparator();
    QAction* use = make_action(QStringLiteral("airfoil解析で選択中の翼型を使う..."), this);
    use->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    connect(use, &QAction::triggered, this, [this] { _apply_selected_airfoil(); });
    menu->addAction(use);
    _airfoil_actions["use"] = use;
    QAction* reset = make_action(QStringLiteral("内蔵翼型に戻す"), this);
    connect(reset, &QAction::triggered, this, [this] { _reset_airfoil(); });
    menu->addAction(reset);
    _airfoil_actions["reset"] = reset;
    menu->addSeparator();
    QAction* info = make_action(QStringLiteral("いま使っている翼型..."), this);
    connect(info, &QAction::triggered, this, [this] { _show_airfoil_info(); });
    menu->addAction(info);

    _insert_menu_before_help(menu);
    menu_airfoil = menu;
    _build_design_menu();
}

// --------------------------------------------------------- design menu

void HalvaneMainWindow::_build_design_menu() {
    QMenu* menu = make_menu(QStringLiteral("設計(&G)"), this);
    menu->setToolTipsVisible(true);
    _design_actions.clear();
    const PropellerViewFactories& propeller = propeller_view_factories();

    QAction* larrabee = make_action(QStringLiteral("Larrabee設計 (誘導損失最小プロペラ)..."), this);
    larrabee->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    connect(larrabee, &QAction::triggered, this, [this] { _propeller_design(&PropellerGLWidget::open_larrabee_dialog); });
    _require(larrabee, bool(propeller.larrabee_dialog));

    QAction* quorvel = make_action(QStringLiteral("空力設計・性能解析 (渦法 / Larrabee / BEM)..."), this);
    quorvel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    connect(quorvel, &QAction::triggered, this, [this] { _propeller_design(&PropellerGLWidget::open_quorvel_dialog); });
    _require(quorvel, bool(propeller.quorvel_dialog));

    QAction* rotor = make_action(QStringLiteral("回転翼の局所運動量理論(LMT) 性能解析..."), this);
    rotor->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    connect(rotor, &QAction::triggered, this, [this] { _open_window(window_keys::ROTOR_LMT); });
    _require(rotor, registry_.has_window(window_keys::ROTOR_LMT));

    act_moriya_solution = make_action(QStringLiteral("守屋解（プロペラ揚力線理論）..."), this);
    act_moriya_solution->setToolTip(QStringLiteral(
        "プロペラの渦理論の教科書(8.4.4節)の守屋解を使い、現在のプロペラ形状の循環・推力・トルク・効率を解析します"));
    connect(act_moriya_solution, &QAction::triggered, this,
            [this] { _open_window(window_keys::MORIYA_PROPELLER); });
    _require(act_moriya_solution, registry_.has_window(window_keys::MORIYA_PROPELLER));

    QAction* clear = make_action(QStringLiteral("設計データを外す"), this);
    connect(clear, &QAction::triggered, this, [this] { _clear_propeller_design(); });

    for (QAction* action : {larrabee, quorvel, rotor, act_moriya_solution}) menu->addAction(action);
    menu->addSeparator();
    menu->addAction(clear);
    _design_actions = {larrabee, quorvel, rotor, act_moriya_solution, clear};

    act_wing_analysis = make_action(QStringLiteral("主翼の空力解析 (局所運動量理論 / 局所循環法)..."), this);
    act_wing_analysis->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    connect(act_wing_analysis, &QAction::triggered, this,
            [this] { _open_window(window_keys::WING_ANALYSIS); });
    _require(act_wing_analysis, registry_.has_window(window_keys::WING_ANALYSIS) && registry_.aircraft_view);

    _insert_menu_before_help(menu);
    menu_design = menu;
    _build_analysis_methods_menu();
}

void HalvaneMainWindow::_build_analysis_methods_menu() {
    QMenu* menu = menu_design;
    menu->addSeparator();
    const bool aircraft_views = bool(registry_.aircraft_view);

    act_surface_fairing = make_action(QStringLiteral("胴体設計　機体表面整形法..."), this);
    act_surface_fairing->setToolTip(
        QStringLiteral("胴体の三面図と曲線群を出して、嶋本の機体表面整形法 z/b = [1-(y/a)^m]^n で胴体表面を整形します"));
    connect(act_surface_fairing, &QAction::triggered, this,
            [this] { _open_window(window_keys::SURFACE_FAIRING); });
    menu->addAction(act_surface_fairing);
    _require(act_surface_fairing, aircraft_views && registry_.has_window(window_keys::SURFACE_FAIRING));
    menu->addSeparator();

    _wing_method_actions.clear();
    const bool wing_methods = aircraft_views && registry_.has_window(window_keys::WING_METHOD);
    const std::pair<const char*, const char*> methods[] = {
        {"nonlinear_lifting_line", "拡張線形＆拡張非線形揚力線理論..."},
        {"vlm", "渦格子法・VLM..."},
        {"panel", "パネル法（SUSCAP）..."},
        {"tr797_nonplanar", "TR-797 非平面翼の最適設計地面効果（鏡像法）  対応..."},
        {"jones_optimum_planform", "構造重量を制約条件とする誘導抵抗最小翼平面形の解析解..."},
    };
    for (const auto& [key, text] : methods) {
        QAction* action = make_action(QString::fromUtf8(text), this);
        const QString method = QString::fromLatin1(key);
        connect(action, &QAction::triggered, this, [this, method] { _open_wing_method(method); });
        menu->addAction(action);
        _wing_method_actions.push_back(action);
        _require(action, wing_methods && (!registry_.wing_method_available || registry_.wing_method_available(method)));
        if (std::string_view(key) == "nonlinear_lifting_line") menu->addAction(act_wing_analysis);
    }
    menu->addSeparator();

    act_strength_structure = make_action(QStringLiteral("強度計算と構造法の実際..."), this);
    act_strength_structure->setToolTip(QStringLiteral(
        "選択した揚力線理論の翼幅荷重を使い、主翼のせん断力・曲げ・たわみ・ねじり・曲げ応力・安全率を計算します。Vortex-Ring "
        "VLM＋CFRP翼箱／薄肉円筒シェルFEMの連成解析も選べます"));
    connect(act_strength_structure, &QAction::triggered, this,
            [this] { _open_window(window_keys::STRUCTURAL_ANALYSIS); });
    menu->addAction(act_strength_structure);
    _wing_method_actions.push_back(act_strength_structure);
    _require(act_strength_structure, aircraft_views && registry_.has_window(window_keys::STRUCTURAL_ANALYSIS));

    _build_coupled_analysis_menu();
}

void HalvaneMainWindow::_build_coupled_analysis_menu() {
    QMenu* menu = make_menu(QStringLiteral("連成解析(&C)"), this);
    menu->setToolTipsVisible(true);
    const bool aircraft_views = bool(registry_.aircraft_view);
    const struct {
        QAction** member;
        const char* text;
        const char* tooltip;
        const char* key;
    } entries[] = {
        {&act_aeroelastic_analysis, "空力弾性解析...",
         "非線形揚力線と主翼梁の曲げ・ねじりを反復し、変形後の空力荷重と翼形状が収束するまで計算します",
         window_keys::WING_AEROELASTIC},
        {&act_aero_fem_elastic, "空力FEM弾性解析...",
         "Vortex-Ring VLM／VLM (Katz)／QVLMの空力荷重と、CFRP BOX桁または薄肉円筒桁のシェルFEMを反復連成します",
         window_keys::AERO_FEM_ELASTIC},
    };
    for (const auto& entry : entries) {
        QAction* action = make_action(QString::fromUtf8(entry.text), this);
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        const char* key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { _open_window(key); });
        menu->addAction(action);
        *entry.member = action;
        _wing_method_actions.push_back(action);
        _require(action, aircraft_views && registry_.has_window(key));
    }
    _insert_menu_before_help(menu);
    menu_coupled_analysis = menu;
}

// ------------------------------------- simulator, automatic calculation,
//                                                       optimisation menus

void HalvaneMainWindow::_build_sim_menu() {
    QMenu* menu = make_menu(QStringLiteral("シミュレータ(&L)"), this);
    menu->setToolTipsVisible(true);
    // An entry is there when the flight view and its command are; the view
    // is built on first use, and then tells which commands it has.
    _flight_command_entries.clear();
    auto require_command = [this](QAction* action, auto command) {
        _require(action, bool(registry_.flight_view));
        _flight_command_entries.emplace_back(action, [this, command] { return bool(sim_widget.commands.*command); });
    };
    using Command = std::function<void()> FlightCommands::*;
    auto add = [&](QMenu* target, const char* text, const char* shortcut, Command command) {
        QAction* action = make_action(QString::fromUtf8(text), this);
        if (shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        connect(action, &QAction::triggered, this, [this, command] {
            // The initial speed typed in the toolbar and not yet entered is
            // the one a launch flies with: the tool button and the shortcut
            // leave the focus in the box, so nothing else takes it in.
            if (flight_engine_status) {
                const auto warn = [this](const QString& title, const QString& text) { _warn(title, text); };
                if (tell_typed_numbers_refusal(this, typed_numbers_refusal(flight_engine_status), warn)) return;
            }
            if (const auto& run = sim_widget.commands.*command) run();
        });
        target->addAction(action);
        require_command(action, command);
        return action;
    };
    act_launch = add(menu, "発進", "Space", &FlightCommands::launch);
    add(menu, "モデリングの機体を読み込む", "Ctrl+L", &FlightCommands::reload_airframe);
    menu->addSeparator();
    add(menu, "発進位置に戻す", "Backspace", &FlightCommands::reset_flight);
    menu->addSeparator();

    QMenu* cameras = make_menu(QStringLiteral("カメラ"), this);
    menu->addMenu(cameras);
    auto* cam_group = new QActionGroup(this);
    cam_group->setExclusive(true);
    _cam_actions.clear();
    const std::pair<const char*, const char*> camera_modes[] = {
        {"pilot", "パイロット"}, {"launch", "発進台"}, {"chase", "追尾"}, {"side", "側面"}, {"free", "自由"}};
    int n = 1;
    for (const auto& [key, label] : camera_modes) {
        QAction* action = make_action(QString::fromUtf8(label) + QStringLiteral("ビュー"), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+%1").arg(n++)));
        action->setChecked(std::string_view(key) == "launch");
        const QString camera = QString::fromLatin1(key);
        connect(action, &QAction::triggered, this, [this, camera] {
            if (sim_widget.commands.set_camera_mode) sim_widget.commands.set_camera_mode(camera);
        });
        cam_group->addAction(action);
        cameras->addAction(action);
        _cam_actions[key] = action;
        require_command(action, &FlightCommands::set_camera_mode);
    }
    menu->addSeparator();
    QMenu* hud = make_menu(QStringLiteral("HUD 表示"), this);
    menu->addMenu(hud);
    const std::pair<const char*, const char*> flags[] = {
        {"show_leaderboard", "ランキング"},
        {"show_distance_big", "大きい飛距離表示"},
        {"show_altitude_scale", "高度スケール (飛行中のみ)"},
        {"show_track", "飛行経路1 (線色はツリーで変更)"},
        {"show_track_drops", "飛行経路2 (垂線色はツリーで変更)"},
        {"show_hud", "HUD 全体"},
    };
    for (const auto& [flag, text] : flags) {
        QAction* action = make_action(QString::fromUtf8(text), this);
        action->setCheckable(true);
        action->setChecked(true);
        const QString name = QString::fromLatin1(flag);
        connect(action, &QAction::toggled, this, [this, name](bool on) {
            if (sim_widget.commands.set_hud_flag) sim_widget.commands.set_hud_flag(name, on);
        });
        hud->addAction(action);
        _hud_actions[flag] = action;
        require_command(action, &FlightCommands::set_hud_flag);
    }
    menu->addSeparator();
    add(menu, "シミュレータ設定 (風・高台・機体)...", "Ctrl+I", &FlightCommands::open_settings);
    add(menu, "記録をクリア", nullptr, &FlightCommands::clear_records);
    _insert_menu_before_help(menu);
    menu_sim = menu;
}

void HalvaneMainWindow::_build_sim_toolbar() {
    sim_toolbar = new QToolBar(QStringLiteral("シミュレータ"), this);
    sim_toolbar->setObjectName(QStringLiteral("simToolBar"));
    sim_toolbar->setMovable(false);
    sim_toolbar->addAction(act_launch);
    sim_toolbar->addSeparator();
    for (const char* key : {"pilot", "launch", "chase", "side", "free"}) sim_toolbar->addAction(_cam_actions.at(key));
    auto* spacer = new QWidget(sim_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sim_toolbar->addWidget(spacer);
    addToolBar(Qt::TopToolBarArea, sim_toolbar);
    sim_toolbar->setVisible(mode_in(mode, SIM_MODES));
}

void HalvaneMainWindow::_add_window_entries(QMenu* menu, std::initializer_list<WindowEntry> entries) {
    for (const WindowEntry& entry : entries) {
        QAction* action = make_action(QString::fromUtf8(entry.text), this);
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        const char* key = entry.key;
        const QString argument = entry.argument ? QString::fromLatin1(entry.argument) : QString();
        connect(action, &QAction::triggered, this, [this, key, argument] { _open_window(key, argument); });
        menu->addAction(action);
        *entry.member = action;
        _require(action, registry_.has_window(key));
    }
}

void HalvaneMainWindow::_build_auto_calc_menu() {
    QMenu* menu = make_menu(QStringLiteral("自動計算(&U)"), this);
    menu->setToolTipsVisible(true);
    _add_window_entries(
        menu,
        {
            {"滑空機シム＋最大飛距離　翼型計算…",
             "多段平面形の各区間の翼型をXFOILで事前解析し、その断面ポーラを使う非線形3DOFで高さ10 mからの滑空距離を計算します",
             window_keys::NONLINEAR_3DOF, nullptr, &act_auto_glide_airfoil},
            {"翼型自動選定＋最大飛距離 探索(GA)…",
             "翼根の翼型最大厚さを指定すると、翼型データベースから候補を自動で選び、XFOILで事前解析したうえで、4段平面形の翼型・取付角・コード長・上反角を遺伝的アルゴリズムで振りながら滑空距離を並列計算してランク付けします",
             window_keys::AUTOCALC_SEARCH, nullptr, &act_auto_search},
            {"揚力線理論群全計算＋比較…",
             "Schrenk・Tani・Lippisch・Lotz・Prandtl・Mutterperl・Falkner・Multhopp・Weissinger・Weissinger-L・Sivells・Wickenheiser を同じ条件でまとめて計算し、翼幅荷重の分布とCL・CDiを比べます",
             window_keys::LIFTING_LINE_SWEEP, nullptr, &act_auto_lifting_line_sweep},
        });
    _insert_menu_before_help(menu);
    menu_auto_calc = menu;
}

void HalvaneMainWindow::_build_optimization_menu() {
    QMenu* menu = make_menu(QStringLiteral("最適化(&O)"), this);
    menu->setToolTipsVisible(true);
    _add_window_entries(
        menu,
        {
            {"SCGRA2 — 10 m飛行距離最適化…", "SCGRA2で高さ10 mからの最長飛行経路を求めます", window_keys::OPTIMIZATION,
             "SCGRA2", &act_optimization},
            {"SCGRA3 — 1996論文モデル…", "論文のAR・初速・地面効果条件で最大飛行距離を計算します",
             window_keys::OPTIMIZATION, "SCGRA3", &act_scgra3_optimization},
            {"DCNLP — 10 m飛行距離最適化…", "dcnlp2の直接コロケーション法で高さ10 mから最適化します",
             window_keys::OPTIMIZATION, "DCNLP", &act_dcnlp_optimization},
            {"GA最適化 — 滑空距離最大化(ZIRI6)…",
             "機体データベースの機体を ZIRI6 の6自由度モデルで飛ばし、\n操縦パラメータ(初期姿勢・引き起こし/バンクの時刻・目標経路角・PID)を\n遺伝的アルゴリズムで振って滑空距離を最大にします",
             window_keys::ZIRI6_GA, nullptr, &act_ga_optimization},
        });
    _insert_menu_before_help(menu);
    menu_optimization = menu;
}

}  // namespace halvane
