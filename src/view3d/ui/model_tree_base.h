// What the model trees over the 3-D views share: the tree base that a view
// rebuilds, the painted branch decorations and row icons, the airfoil label
// of their rows and the rows' texts in the language on show.
#pragma once

#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "geometry3d/part_mesh.h"

namespace halvane {

// Folder of the branch decoration images: ".tree_icons" beside the
// executable, computed once. set_tree_icon_dir replaces it (tests).
QString TREE_ICON_DIR();
void set_tree_icon_dir(const QString& dir);

// The 16 x 16 image of one branch kind: "vline", "more", "end", "closed",
// "open"; any other kind is fully transparent.
QPixmap draw_branch_pixmap(const QString& kind);

// Keeps the five images as "branch_<kind>.png" in dir_path (created when
// missing) and returns kind -> path with forward slashes. Only a file that is
// missing or holds other bytes than the image's PNG is written; files in
// place are left untouched. When the images are not all in place and that
// folder cannot be written, they go to ".tree_icons" in the user's cache
// folder instead and the paths name those files.
QMap<QString, QString> ensure_branch_icons(const QString& dir_path);

// The style-sheet rules that draw a tree's branch lines and open/closed marks
// with the images of ensure_branch_icons(TREE_ICON_DIR()).
QString tree_branch_rules();

// The look of a tree drawn over a 3-D view: light text on a transparent
// background, blue selection and hover, and the branch rules.
QString overlay_tree_stylesheet();
// Applies that look with no header, frame, fill or vertical scroll bar (the
// placing shows it where the rows are taller than the room), one selection,
// uniform rows and 16 px icons.
void apply_overlay_tree_look(QTreeWidget* tree);

// Display name of a catalogue airfoil; `default_text` for id 0, for an id the
// catalogue does not hold, without a catalogue, or when reading it fails.
QString catalogue_airfoil_label(int airfoil_id, const QString& default_text = QStringLiteral("内蔵"));
// The same for a text composed by the language manager: a stored airfoil's
// name marked as the user's (LanguageManager::user_part), the default text,
// the program's own, left to be translated.
QString marked_catalogue_airfoil_label(int airfoil_id, const QString& default_text = QStringLiteral("内蔵"));

// A tree row's text in the language on show: fixed texts around the parts
// that the user typed, marked with LanguageManager::user_part (an airframe's
// label, a stored airfoil's name), which stay as typed. The row keeps the
// marked text, shows it composed and is left alone by the language manager,
// whose pass would translate the names with the rest.
void set_row_text(QTreeWidgetItem* item, const QString& marked);
// Shows every row of the tree written by set_row_text composed again in the
// language on show, with the tree's signals blocked (a new text is an item
// change too); for a tree that follows a change of language in place.
void show_row_texts(QTreeWidget* tree);

// The width that shows every row of `tree` whole, with its indentation and
// icon, and the frame.
int overlay_rows_width(const QTreeView& tree);
// The height that shows every row of the open groups of `tree` with its
// frame, in a viewport `viewport_width` wide: the sideways scroll bar is
// counted where the rows are wider.
int overlay_rows_height(const QTreeView& tree, int viewport_width);
// The vertical scroll bar shown where the rows are taller than the tree,
// switched off where they fit.
void show_vertical_bar_where_taller(QTreeView& tree, bool taller);
// Puts an overlay tree at (x, y), as wide as its rows but at most `max_width`
// and as tall as the rows of its open groups (with the sideways scroll bar
// where they are wider) but at most `room`. Where they are taller, its
// vertical scroll bar shows that they continue and reaches them, and the
// tree is wider by the bar where `max_width` allows.
void place_overlay_tree(QTreeView& tree, int x, int y, int max_width, int room);

// The row icon kept under `key`, painted by `paint` at the first asking: the
// trees rebuild their rows often, and a row shows the same icon again rather
// than a new picture each time. Qt's icon engine keeps its drawn copies in
// the application's pixmap cache under the picture's serial number and (at
// Qt 6.4) keeps those names after the copies have left the cache, so each
// new picture drawn leaves a little behind for good. At most a few hundred
// keys are kept; all are let go with the application.
QIcon kept_row_icon(const QString& key, const std::function<QPixmap()>& paint);

// What a view's model tree offers the view: rows rebuilt from the view.
// Rows carry their values ("翼幅: 15.00 m"), so none is ever cut with "…":
// the column is as wide as its longest row and the tree scrolls sideways.
class ModelTreeBase : public QTreeWidget {
public:
    explicit ModelTreeBase(QWidget* parent = nullptr);
    virtual void rebuild() = 0;

protected:
    // A 16 x 16 icon: "root" a document, "group" a folder, anything else a
    // small box of the colour (light grey without one); the kept icon of that
    // kind and colour (kept_row_icon).
    static QIcon _make_icon(const QString& kind, const std::optional<Rgb>& color = std::nullopt);
};

}  // namespace halvane
