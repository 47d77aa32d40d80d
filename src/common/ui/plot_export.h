// The one export of the plots: every plot widget calls install_plot_export
// once, and its context menu then holds "図をコピー" (the picture to the
// clipboard), "PNG画像として保存..." and "SVG画像として保存..." (files written
// through common/atomic_file.h). The picture is the widget as painted on
// screen, at its current size.
//
// The SVG is written by a small paint engine of its own (the Qt build here has
// no SVG module): lines, polygons, paths, rectangles, ellipses, text (as text),
// images (embedded PNG), with pen, brush, transform and clipping.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <filesystem>

class QMenu;
class QWidget;

namespace halvane {

// Gives `plot` the copy and save entries in its context menu; `file_stem` is
// the proposed file name without suffix (e.g. "polar").
void install_plot_export(QWidget* plot, const QString& file_stem);

// The context menu that install_plot_export shows (built fresh each time;
// the caller owns it). Its actions carry the object names "plotCopy",
// "plotSavePng", "plotSaveSvg".
QMenu* plot_export_menu(QWidget* plot);

// The widget's picture: as an image, and as an SVG document.
QImage plot_image(QWidget& plot);
QByteArray plot_svg(QWidget& plot);

// Write the picture as PNG or SVG (through the saving helper); throw Error
// when it cannot be saved (the old file stays).
void save_plot_png(QWidget& plot, const std::filesystem::path& path);
void save_plot_svg(QWidget& plot, const std::filesystem::path& path);

}  // namespace halvane
