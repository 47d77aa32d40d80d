#include "propeller/ui/model_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QPolygonF>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <exception>

#include "airfoil/airfoil_source.h"
#include "common/ui/image_file.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

namespace {

QString& tree_icon_dir_storage() {
    static QString dir = [] {
        QString app_dir;
        if (QCoreApplication::instance()) {
            app_dir = QCoreApplication::applicationDirPath();
        } else {
            app_dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            app_dir = QFileInfo(app_dir).absolutePath();
        }
        return QDir::cleanPath(QDir(app_dir).absoluteFilePath(QStringLiteral(".tree_icons")));
    }();
    return dir;
}

// The folder exists (created when missing) and a file can be made in it.
bool writable_folder(const QString& dir_path) {
    if (!QDir().mkpath(dir_path)) return false;
    QTemporaryFile probe(QDir(dir_path).filePath(QStringLiteral("probe_XXXXXX")));
    return probe.open();
}

const char* const kBranchKinds[] = {"vline", "more", "end", "closed", "open"};

}  // namespace

QString TREE_ICON_DIR() { return tree_icon_dir_storage(); }

void set_tree_icon_dir(const QString& dir) { tree_icon_dir_storage() = dir; }

QPixmap _draw_branch_pixmap(const QString& kind) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1));
    if (kind == QLatin1String("vline")) {
        painter.drawLine(QPointF(8, 0), QPointF(8, 16));
    } else if (kind == QLatin1String("more")) {
        painter.drawLine(QPointF(8, 0), QPointF(8, 16));
        painter.drawLine(QPointF(8, 8), QPointF(16, 8));
    } else if (kind == QLatin1String("end")) {
        painter.drawLine(QPointF(8, 0), QPointF(8, 8));
        painter.drawLine(QPointF(8, 8), QPointF(16, 8));
    } else if (kind == QLatin1String("closed") || kind == QLatin1String("open")) {
        painter.drawLine(QPointF(8, 0), QPointF(8, 16));
        painter.drawLine(QPointF(8, 8), QPointF(16, 8));
        const double left = 4, top = 4, right = 12, bottom = 12;
        painter.setBrush(QColor(35, 45, 80, 235));
        painter.setPen(QPen(QColor(255, 255, 255, 190), 1));
        painter.drawRect(QRectF(left, top, 8, 8));
        painter.setPen(QPen(QColor(255, 255, 255, 235), 1.3));
        painter.drawLine(QPointF(left + 1.6, 8), QPointF(right - 1.6, 8));
        if (kind == QLatin1String("closed")) painter.drawLine(QPointF(8, top + 1.6), QPointF(8, bottom - 1.6));
    }
    painter.end();
    return pixmap;
}

QMap<QString, QString> _ensure_branch_icons(const QString& dir_path) {
    QString dir = dir_path;
    if (!writable_folder(dir)) {
        // A read-only installation folder: keep the images with the user's
        // cache instead, so that the style sheets still find them.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty()) {
            dir = QDir(cache).filePath(QStringLiteral(".tree_icons"));
            QDir().mkpath(dir);
        }
    }
    QMap<QString, QString> paths;
    for (const char* kind : kBranchKinds) {
        const QString name = QString::fromLatin1(kind);
        QString path = QDir(dir).filePath(QStringLiteral("branch_") + name + QStringLiteral(".png"));
        try {
            save_image(_draw_branch_pixmap(name).toImage(), path.toStdString());
        } catch (const std::exception&) {
            // a failed write only loses the decoration
        }
        paths.insert(name, path.replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return paths;
}

QString tree_branch_rules() {
    const QMap<QString, QString> icons = _ensure_branch_icons(TREE_ICON_DIR());
    auto border_image = [&](const char* kind) {
        return QStringLiteral("border-image: url(") + icons.value(QString::fromLatin1(kind)) + QStringLiteral(") 0;");
    };
    auto image = [&](const char* kind) {
        return QStringLiteral("image: url(") + icons.value(QString::fromLatin1(kind)) + QStringLiteral(");");
    };
    QString style;
    style += QStringLiteral("QTreeWidget::branch:has-siblings:!adjoins-item { ") + border_image("vline") +
             QStringLiteral(" }\n");
    style += QStringLiteral("QTreeWidget::branch:has-siblings:adjoins-item { ") + border_image("more") +
             QStringLiteral(" }\n");
    style += QStringLiteral("QTreeWidget::branch:!has-siblings:adjoins-item { ") + border_image("end") +
             QStringLiteral(" }\n");
    style += QStringLiteral(
                 "QTreeWidget::branch:has-children:!has-siblings:closed,\n"
                 "QTreeWidget::branch:closed:has-children:has-siblings { border-image: none; ") +
             image("closed") + QStringLiteral(" }\n");
    style += QStringLiteral(
                 "QTreeWidget::branch:open:has-children:!has-siblings,\n"
                 "QTreeWidget::branch:open:has-children:has-siblings { border-image: none; ") +
             image("open") + QStringLiteral(" }\n");
    return style;
}

QString _airfoil_label(int airfoil_id, const QString& default_text) {
    if (airfoil_id == 0) return default_text;
    try {
        return QString::fromStdString(airfoil_source::name_of(airfoil_id, default_text.toStdString()));
    } catch (const std::exception&) {
        // An unreadable catalogue names nothing; the tree still shows its rows.
        return default_text;
    }
}

// -------------------------------------------------------------- ModelTreeWidget

ModelTreeWidget::ModelTreeWidget(PropellerGLWidget* view, QWidget* parent) : ModelTreeBase(parent), glwidget(view) {
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setMidLineWidth(0);
    setAttribute(Qt::WA_TranslucentBackground, true);
    viewport()->setAttribute(Qt::WA_TranslucentBackground, true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

    // This class's own rows; a derived tree fills its rows when the view
    // calls rebuild right after creating it.
    ModelTreeWidget::rebuild();
}

QIcon ModelTreeWidget::_make_icon(const QString& kind, const std::optional<Rgb>& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (kind == QLatin1String("root")) {
        painter.setBrush(QColor(70, 130, 220));
        painter.setPen(QPen(QColor(255, 255, 255, 210), 1));
        painter.drawPolygon(QPolygonF({QPointF(3, 1), QPointF(9, 1), QPointF(13, 5), QPointF(13, 15), QPointF(3, 15)}));
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1));
        painter.drawLine(QPointF(9, 1), QPointF(9, 5));
        painter.drawLine(QPointF(9, 5), QPointF(13, 5));
    } else if (kind == QLatin1String("group")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(225, 195, 110));
        painter.drawRoundedRect(QRectF(1.5, 3, 7, 3), 1, 1);
        painter.setBrush(QColor(245, 215, 130));
        painter.drawRoundedRect(QRectF(1.5, 5, 13, 9), 1.5, 1.5);
    } else {
        const Rgb rgb = color.value_or(Rgb{0.75, 0.75, 0.75});
        const QColor base(static_cast<int>(rgb[0] * 255), static_cast<int>(rgb[1] * 255),
                          static_cast<int>(rgb[2] * 255));
        painter.setPen(QPen(QColor(25, 25, 30, 160), 1));
        painter.setBrush(base);
        painter.drawRect(QRectF(2.5, 5.5, 10, 9));
        painter.setBrush(base.lighter(135));
        painter.drawPolygon(
            QPolygonF({QPointF(2.5, 5.5), QPointF(5.5, 2), QPointF(15.5, 2), QPointF(12.5, 5.5)}));
    }
    painter.end();
    return QIcon(pixmap);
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
    root->setText(0, QStringLiteral("Propeller_") + QString::fromStdString(spec.label()));
    root->setIcon(0, _icon_root);

    const QString airfoil = _airfoil_label(spec.airfoil_id);
    QString design_note;
    if (spec.design && spec.design->r_m.size() > 0) {
        const auto& r = spec.design->r_m;
        design_note = QStringLiteral("  設計: ") + QString::fromStdString(spec.design->name) + QStringLiteral(" (") +
                      fixed_text(r[0] * 1000.0, 0) + QStringLiteral("〜") + fixed_text(r[r.size() - 1] * 1000.0, 0) +
                      QStringLiteral("mm ") + QString::number(r.size()) + QStringLiteral("点)");
    }

    auto* blade_group = new QTreeWidgetItem(root);
    blade_group->setText(0, QStringLiteral("ブレード  D=") + fixed_text(spec.diameter_mm, 0) + QStringLiteral("mm  P=") +
                                fixed_text(spec.pitch_mm, 0) + QStringLiteral("mm  翼型: ") + airfoil + design_note);
    blade_group->setIcon(0, _icon_group);
    tagged(blade_group, {QStringLiteral("blade_group")});

    const std::vector<std::string> names = geometry::blade_part_names(spec);
    for (size_t i = 0; i < names.size(); ++i) {
        auto* row = new QTreeWidgetItem(blade_group);
        row->setText(0, QStringLiteral("第") + QString::number(i + 1) + QStringLiteral("ブレード  方位角=") +
                            fixed_text(360.0 * static_cast<double>(i) / static_cast<double>(names.size()), 0) +
                            QStringLiteral("°"));
        row->setIcon(0, part_icon(names[i]));
        tagged(row, {QStringLiteral("blade"), static_cast<int>(i)});
    }

    const geometry::BladeTable table = spec.blade_table();
    if (!table.empty()) {
        auto* sections = new QTreeWidgetItem(root);
        sections->setText(0, QStringLiteral("断面 (r/R ごと)  ") + QString::number(table.size()) +
                                 QStringLiteral(" 点  翼型の混合幅 r/R ") + fixed_text(spec.airfoil_blend_rr, 2));
        sections->setIcon(0, _icon_group);
        tagged(sections, {QStringLiteral("sections")});
        const QIcon first_blade_icon = part_icon(names.empty() ? std::string("blade_1") : names.front());
        for (const geometry::BladeRow& station : table) {
            auto* row = new QTreeWidgetItem(sections);
            const QString station_airfoil = station.airfoil_id != 0 ? _airfoil_label(station.airfoil_id)
                                                                    : QStringLiteral("ブレード全体と同じ");
            row->setText(0, QStringLiteral("r/R ") + fixed_text(station.rr, 2) + QStringLiteral("   コード ") +
                                fixed_text(station.chord_mm, 1) + QStringLiteral("mm   ピッチ角 ") +
                                fixed_text(station.angle_deg, 1) + QStringLiteral("°   翼型: ") + station_airfoil);
            row->setIcon(0, first_blade_icon);
            tagged(row, {QStringLiteral("sections")});
        }
    }

    auto* hub = new QTreeWidgetItem(root);
    hub->setText(0, QStringLiteral("ハブ"));
    hub->setIcon(0, _icon_group);
    tagged(hub, {QStringLiteral("hub_group")});
    auto* spinner = new QTreeWidgetItem(hub);
    spinner->setText(0, QStringLiteral("スピナ (spinner)"));
    spinner->setIcon(0, part_icon("spinner"));
    tagged(spinner, {QStringLiteral("hub_group")});
    auto* backplate = new QTreeWidgetItem(hub);
    backplate->setText(0, QStringLiteral("バックプレート (backplate)"));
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
        glwidget->set_planform_mode(true, QStringLiteral("front"));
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
