#include "view3d/ui/model_tree_base.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSignalBlocker>
#include <QTemporaryFile>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "airfoil/airfoil_source.h"
#include "common/atomic_file.h"
#include "common/ui/language_manager.h"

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

// The image as the bytes of its PNG file; empty when it cannot be encoded.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
    return bytes;
}

// The file at `path` holds exactly `bytes` (a file of another size is not read).
bool holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (bytes.isEmpty() || file.size() != bytes.size() || !file.open(QIODevice::ReadOnly)) return false;
    return file.readAll() == bytes;
}

QString branch_icon_path(const QString& dir, const QString& kind) {
    return QDir(dir).filePath(QStringLiteral("branch_") + kind + QStringLiteral(".png"));
}

}  // namespace

QString TREE_ICON_DIR() { return tree_icon_dir_storage(); }

void set_tree_icon_dir(const QString& dir) { tree_icon_dir_storage() = dir; }

QPixmap draw_branch_pixmap(const QString& kind) {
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

QMap<QString, QString> ensure_branch_icons(const QString& dir_path) {
    QList<std::pair<QString, QByteArray>> images;
    for (const char* kind : kBranchKinds) {
        const QString name = QString::fromLatin1(kind);
        images.append({name, png_bytes(draw_branch_pixmap(name).toImage())});
    }

    auto all_in_place = [&](const QString& dir) {
        return std::all_of(images.cbegin(), images.cend(),
                           [&](const auto& image) { return holds(branch_icon_path(dir, image.first), image.second); });
    };
    // Every tree asks at every start, and each file written is synced to the
    // disk: images that a start before wrote are left alone, and only a
    // missing or damaged one is written again.
    QString dir = dir_path;
    if (!all_in_place(dir)) {
        if (!writable_folder(dir)) {
            // A read-only installation folder: keep the images with the
            // user's cache instead, so that the style sheets still find them.
            const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            if (!cache.isEmpty()) {
                dir = QDir(cache).filePath(QStringLiteral(".tree_icons"));
                QDir().mkpath(dir);
            }
        }
        for (const auto& [name, png] : images) {
            const QString path = branch_icon_path(dir, name);
            if (png.isEmpty() || holds(path, png)) continue;
            try {
                save_file(path.toStdString(), std::string_view(png.constData(), static_cast<size_t>(png.size())));
            } catch (const std::exception&) {
                // a failed write only loses the decoration
            }
        }
    }
    QMap<QString, QString> paths;
    for (const auto& [name, png] : images) {
        paths.insert(name, branch_icon_path(dir, name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return paths;
}

QString tree_branch_rules() {
    const QMap<QString, QString> icons = ensure_branch_icons(TREE_ICON_DIR());
    // The path as a quoted style-sheet string, so that blanks, parentheses
    // and quotes in folder names keep their meaning (the paths hold no
    // backslashes).
    auto url = [&](const char* kind) {
        QString path = icons.value(QString::fromLatin1(kind));
        path.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QStringLiteral("url(\"") + path + QStringLiteral("\")");
    };
    auto border_image = [&](const char* kind) { return QStringLiteral("border-image: ") + url(kind) + QStringLiteral(" 0;"); };
    auto image = [&](const char* kind) { return QStringLiteral("image: ") + url(kind) + QStringLiteral(";"); };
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

QString catalogue_airfoil_label(int airfoil_id, const QString& default_text) {
    if (airfoil_id == 0) return default_text;
    try {
        return QString::fromStdString(airfoil_source::name_of(airfoil_id, default_text.toStdString()));
    } catch (const std::exception&) {
        // An unreadable catalogue names nothing; the tree still shows its rows.
        return default_text;
    }
}

QString marked_catalogue_airfoil_label(int airfoil_id, const QString& default_text) {
    const QString label = catalogue_airfoil_label(airfoil_id, default_text);
    return airfoil_id == 0 || label == default_text ? label : LanguageManager::user_part(label);
}

namespace {

// A row's text as set_row_text was given it, marks kept.
constexpr int ROLE_MARKED_TEXT = Qt::UserRole + 1;

}  // namespace

void set_row_text(QTreeWidgetItem* item, const QString& marked) {
    if (!item) return;
    item->setData(0, ROLE_MARKED_TEXT, marked);
    LanguageManager::keep_user_text(item, 0, LanguageManager::KEEP_ITEM_TEXT);
    item->setText(0, LanguageManager::compose(marked));
}

void show_row_texts(QTreeWidget* tree) {
    if (!tree) return;
    const QSignalBlocker blocker(tree);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QVariant marked = (*it)->data(0, ROLE_MARKED_TEXT);
        if (marked.isValid()) (*it)->setText(0, LanguageManager::compose(marked.toString()));
    }
}

QString overlay_tree_stylesheet() {
    return QStringLiteral(
               "QTreeWidget { background: transparent; color: #f5f5fa; border: none;"
               "outline: none; font-size: 12px;"
               "selection-background-color: transparent; }\n"
               "QTreeWidget::item { padding: 1px 2px; background: transparent; }\n"
               "QTreeWidget::item:selected { background: rgba(110, 140, 235, 170); color: white; }\n"
               "QTreeWidget::item:hover:!selected { background: rgba(110, 140, 235, 80); }\n"
               "QTreeWidget::branch, QTreeWidget::branch:selected,"
               "QTreeWidget::branch:hover, QTreeWidget::branch:selected:active,"
               "QTreeWidget::branch:selected:!active { background: transparent; }\n") +
           tree_branch_rules();
}

void apply_overlay_tree_look(QTreeWidget* tree) {
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setAttribute(Qt::WA_TranslucentBackground, true);
    tree->viewport()->setAutoFillBackground(false);
    tree->viewport()->setAttribute(Qt::WA_TranslucentBackground, true);
    tree->setAutoFillBackground(false);
    // A row longer than the overlay is wide (most often in English) scrolls
    // sideways instead of being cut at the overlay's edge.
    tree->setTextElideMode(Qt::ElideNone);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setUniformRowHeights(true);
    tree->setStyleSheet(overlay_tree_stylesheet());
    tree->setIconSize(QSize(16, 16));
}

int overlay_rows_width(const QTreeView& tree) {
    return static_cast<const QAbstractItemView&>(tree).sizeHintForColumn(0) + 2 * tree.frameWidth();
}

int overlay_rows_height(const QTreeView& tree, int viewport_width) {
    const int frame = 2 * tree.frameWidth();
    int rows = frame;
    for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row)) {
        rows += tree.visualRect(row).height();
    }
    if (overlay_rows_width(tree) - frame > viewport_width) rows += tree.horizontalScrollBar()->sizeHint().height();
    return rows;
}

void show_vertical_bar_where_taller(QTreeView& tree, bool taller) {
    // Left to find out by itself, the bar stays on (and the sideways one
    // with it) once the viewport was narrowed by it while the tree was
    // lower: it is switched off where the rows fit.
    const Qt::ScrollBarPolicy bar = taller ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (tree.verticalScrollBarPolicy() != bar) tree.setVerticalScrollBarPolicy(bar);
}

void place_overlay_tree(QTreeView& tree, int x, int y, int max_width, int room) {
    const int frame = 2 * tree.frameWidth();
    const int rows_width = overlay_rows_width(tree);
    int width = std::min(rows_width, max_width);
    int height = overlay_rows_height(tree, width - frame);
    const bool taller = height > room;
    if (taller) {
        width = std::min(rows_width + tree.verticalScrollBar()->sizeHint().width(), max_width);
        height = room;
    }
    show_vertical_bar_where_taller(tree, taller);
    tree.setGeometry(x, y, width, height);
}

ModelTreeBase::ModelTreeBase(QWidget* parent) : QTreeWidget(parent) {
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

namespace {

struct KeptRowIcons {
    QHash<QString, QIcon> icons;
    bool let_go_with_application = false;
};

KeptRowIcons& kept_row_icons() {
    static KeptRowIcons kept;
    return kept;
}

// Before the application's pixmaps go.
void let_go_of_row_icons() {
    KeptRowIcons& kept = kept_row_icons();
    kept.icons.clear();
    kept.let_go_with_application = false;
}

constexpr qsizetype MOST_KEPT_ROW_ICONS = 256;

QPixmap paint_row_icon(const QString& kind, const QColor& base) {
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
        painter.setPen(QPen(QColor(25, 25, 30, 160), 1));
        painter.setBrush(base);
        painter.drawRect(QRectF(2.5, 5.5, 10, 9));
        painter.setBrush(base.lighter(135));
        painter.drawPolygon(
            QPolygonF({QPointF(2.5, 5.5), QPointF(5.5, 2), QPointF(15.5, 2), QPointF(12.5, 5.5)}));
    }
    painter.end();
    return pixmap;
}

}  // namespace

QIcon kept_row_icon(const QString& key, const std::function<QPixmap()>& paint) {
    KeptRowIcons& kept = kept_row_icons();
    if (const auto found = kept.icons.constFind(key); found != kept.icons.cend()) return *found;
    if (!kept.let_go_with_application) {
        qAddPostRoutine(let_go_of_row_icons);
        kept.let_go_with_application = true;
    }
    if (kept.icons.size() >= MOST_KEPT_ROW_ICONS) kept.icons.clear();
    return *kept.icons.insert(key, QIcon(paint()));
}

QIcon ModelTreeBase::_make_icon(const QString& kind, const std::optional<Rgb>& color) {
    const bool box = kind != QLatin1String("root") && kind != QLatin1String("group");
    const Rgb rgb = color.value_or(Rgb{0.75, 0.75, 0.75});
    const QColor base(static_cast<int>(rgb[0] * 255), static_cast<int>(rgb[1] * 255), static_cast<int>(rgb[2] * 255));
    const QString key = box ? QStringLiteral("box ") + base.name() : kind;
    return kept_row_icon(key, [&] { return paint_row_icon(kind, base); });
}

}  // namespace halvane
