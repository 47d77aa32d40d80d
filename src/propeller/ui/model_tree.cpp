#include "propeller/ui/model_tree.h"

#include <QTreeWidgetItem>

#include "common/ui/language_manager.h"
#include "propeller/ui/propeller_view.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane {

ModelTreeWidget::ModelTreeWidget(PropellerGLWidget* view, QWidget* parent) : ModelTreeBase(parent), glwidget(view) {
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setMidLineWidth(0);
    setAttribute(Qt::WA_TranslucentBackground, true);
    viewport()->setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    // A row longer than the overlay is wide scrolls sideways instead of
    // being cut at its edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);

    setStyleSheet(QStringLiteral(
                      "QTreeWidget { background: transparent; color: #f5f5fa; border: none; outline: none; "
                      "font-size: 12px; }\n"
                      "QTreeWidget::item { padding: 1px 2px; background: transparent; }\n"
                      "QTreeWidget::item:selected { background: rgba(110, 140, 235, 170); color: white; }\n"
                      "QTreeWidget::item:hover:!selected { background: rgba(110, 140, 235, 80); }\n") +
                  tree_branch_rules());

    setIconSize(QSize(16, 16));
    _icon_root = _make_icon(QStringLiteral("root"));
    _icon_group = _make_icon(QStringLiteral("group"));

    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) { _on_item_double_clicked(item, column); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _show_context_menu(pos); });

    // The rows (those that name a stored airfoil with the name as stored)
    // are re-texted in place before the language manager treats the open
    // windows.
    LanguageManager::follow_language(this, [this] { show_row_texts(this); });
    // This class's own rows; a derived tree fills its rows when the view
    // calls rebuild right after creating it.
    ModelTreeWidget::rebuild();
}

void ModelTreeWidget::rebuild() {
    clear();
    if (!glwidget) return;
    const PartMeshMap& parts = glwidget->parts;
    const geometry::PropellerSpec& spec = glwidget->spec;

    auto part_icon = [&](const std::string& name) {
        auto it = parts.find(name);
        return _make_icon(QStringLiteral("part"),
                          it != parts.end() ? std::optional<Rgb>(it->second.color) : std::nullopt);
    };
    auto tagged = [](QTreeWidgetItem* item, const QVariantList& tag) { item->setData(0, Qt::UserRole, tag); };

    auto* root = new QTreeWidgetItem(this);
    set_row_text(root, QStringLiteral("Propeller_") + QString::fromStdString(spec.label()));
    root->setIcon(0, _icon_root);

    // A stored airfoil's name is the user's (a DAT file's title): the rows
    // that name one are written with it marked, and shown with it as stored.
    // The built-in section is "内蔵" after the rows' "翼型: ", as in the
    // window's summary line and the aircraft tree: "Airfoil: built-in" in
    // English, where the dimension editor's name for it, "内蔵翼型", read
    // "Airfoil: Built-in Airfoil".
    const QString airfoil = marked_catalogue_airfoil_label(spec.airfoil_id);
    // The items of a row stand apart by marked gaps, which English keeps.
    const QString gap = item_gap_text(2);
    QString design_note;
    if (spec.design && spec.design->r_m.size() > 0) {
        const auto& r = spec.design->r_m;
        design_note = gap + QStringLiteral("設計: ") + QString::fromStdString(spec.design->name) + QStringLiteral(" (") +
                      fixed_text(r[0] * 1000.0, 0) + QStringLiteral("〜") + fixed_text(r[r.size() - 1] * 1000.0, 0) +
                      QStringLiteral("mm ") + QString::number(r.size()) + QStringLiteral("点)");
    }

    auto* blade_group = new QTreeWidgetItem(root);
    set_row_text(blade_group, QStringLiteral("ブレード") + gap + QStringLiteral("D=") + fixed_text(spec.diameter_mm, 0) +
                                  QStringLiteral("mm") + gap + QStringLiteral("P=") + fixed_text(spec.pitch_mm, 0) +
                                  QStringLiteral("mm") + gap + QStringLiteral("翼型: ") + airfoil + design_note);
    blade_group->setIcon(0, _icon_group);
    tagged(blade_group, {QStringLiteral("blade_group")});

    const std::vector<std::string> names = geometry::blade_part_names(spec);
    for (size_t i = 0; i < names.size(); ++i) {
        auto* row = new QTreeWidgetItem(blade_group);
        set_row_text(row, QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("ブレード") + gap + QStringLiteral("方位角=") +
                              fixed_text(360.0 * static_cast<double>(i) / static_cast<double>(names.size()), 0) +
                              QStringLiteral("°"));
        row->setIcon(0, part_icon(names[i]));
        tagged(row, {QStringLiteral("blade"), static_cast<int>(i)});
    }

    const geometry::BladeTable table = spec.blade_table();
    if (!table.empty()) {
        auto* sections = new QTreeWidgetItem(root);
        set_row_text(sections, QStringLiteral("断面 (r/R ごと)") + gap + QString::number(table.size()) +
                                   QStringLiteral(" 点") + gap + QStringLiteral("翼型の混合幅 r/R ") +
                                   fixed_text(spec.airfoil_blend_rr, 2));
        sections->setIcon(0, _icon_group);
        tagged(sections, {QStringLiteral("sections")});
        const QIcon first_blade_icon = part_icon(names.empty() ? std::string("blade_1") : names.front());
        for (const geometry::BladeRow& station : table) {
            auto* row = new QTreeWidgetItem(sections);
            const QString station_airfoil = station.airfoil_id != 0
                                                ? marked_catalogue_airfoil_label(station.airfoil_id)
                                                : QStringLiteral("ブレード全体と同じ");
            const QString wide = item_gap_text(3);
            set_row_text(row, QStringLiteral("r/R ") + fixed_text(station.rr, 2) + wide + QStringLiteral("コード ") +
                                  fixed_text(station.chord_mm, 1) + QStringLiteral("mm") + wide +
                                  QStringLiteral("ピッチ角 ") + fixed_text(station.angle_deg, 1) + QStringLiteral("°") +
                                  wide + QStringLiteral("翼型: ") + station_airfoil);
            row->setIcon(0, first_blade_icon);
            tagged(row, {QStringLiteral("sections")});
        }
    }

    auto* hub = new QTreeWidgetItem(root);
    set_row_text(hub, QStringLiteral("ハブ"));
    hub->setIcon(0, _icon_group);
    tagged(hub, {QStringLiteral("hub_group")});
    auto* spinner = new QTreeWidgetItem(hub);
    set_row_text(spinner, QStringLiteral("スピナ (spinner)"));
    spinner->setIcon(0, part_icon("spinner"));
    tagged(spinner, {QStringLiteral("hub_group")});
    auto* backplate = new QTreeWidgetItem(hub);
    set_row_text(backplate, QStringLiteral("バックプレート (backplate)"));
    backplate->setIcon(0, part_icon("backplate"));
    tagged(backplate, {QStringLiteral("hub_group")});

    expandAll();
}

void ModelTreeWidget::_on_item_double_clicked(QTreeWidgetItem* item, int /*column*/) {
    if (!item || !glwidget) return;
    const QVariantList tag = item->data(0, Qt::UserRole).toList();
    if (tag.isEmpty()) return;
    const QString kind = tag.front().toString();
    if (kind == QLatin1String("sections")) {
        glwidget->set_planform_mode(true, DrawingView::Front);
    } else if (kind == QLatin1String("blade") || kind == QLatin1String("blade_group") ||
               kind == QLatin1String("hub_group")) {
        glwidget->edit_spec();
    }
}

void ModelTreeWidget::_show_context_menu(const QPoint& pos) {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !glwidget) return;
    if (item->data(0, Qt::UserRole).toList().isEmpty()) return;
    glwidget->show_propeller_menu(viewport()->mapToGlobal(pos));
}

}  // namespace halvane
