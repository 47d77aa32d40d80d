// The inverse-design tab of the airfoil catalogue window, as the window sees
// it: a page with a method chooser that reports every airfoil it stores in
// the catalogue. The page itself lives with the design methods; it is made
// through the factory they register, and until one is registered the tab
// holds a page that says the design methods are not available yet.
#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>

class QComboBox;

namespace halvane {
class Prompts;
}

namespace halvane::airfoil_database_main {

// Item data of the method chooser's entries, in its order.
inline constexpr const char* METHOD_EPPLER = "eppler";
inline constexpr const char* METHOD_SATO_JP = "sato_jp";
inline constexpr const char* METHOD_SATO_ENG = "sato_eng";
inline constexpr const char* METHOD_LIGHTHILL = "lighthill";

class InverseDesignPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The chooser whose entries carry the METHOD_* texts as item data;
    // changing its current entry switches the page to that method.
    virtual QComboBox* method_combo() const = 0;

    // Whether the page holds a designed airfoil that the user has neither
    // registered in the catalogue nor written to a file.
    virtual bool holds_unsaved_design() const { return false; }
    // Registers that design in the catalogue, as its register button does;
    // true only once it is stored (a refusal has been told).
    virtual bool store_design() { return false; }

signals:
    // An airfoil the page has just stored, by its catalogue id.
    void databaseChanged(qint64 airfoil_id);
};

// Before the window holding `page` ends (closed or quit): true at once when
// the page holds no unsaved design; otherwise the user is asked (Yes, No,
// Cancel) whether to register it first. Yes registers it and is true only
// once it is stored, No drops it, Cancel keeps the window and the design.
bool settle_unsaved_design(InverseDesignPage& page, Prompts& prompts, QWidget* parent);

using InverseDesignFactory = std::function<InverseDesignPage*(const std::filesystem::path& db_path)>;

// Registers the page's maker (an empty function drops it); returns the
// previous one.
InverseDesignFactory set_inverse_design_factory(InverseDesignFactory factory);

// The registered page for the catalogue file, or the stand-in page.
InverseDesignPage* make_inverse_design_page(const std::filesystem::path& db_path);

}  // namespace halvane::airfoil_database_main
