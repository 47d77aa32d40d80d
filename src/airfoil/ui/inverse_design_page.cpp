#include "airfoil/ui/inverse_design_page.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace halvane::airfoil_database_main {

namespace {

InverseDesignFactory& factory_slot() {
    static InverseDesignFactory factory;
    return factory;
}

// The tab's page while no design methods are registered: the chooser and a
// note, nothing that designs.
class PlaceholderDesignPage : public InverseDesignPage {
public:
    PlaceholderDesignPage() {
        auto* layout = new QVBoxLayout(this);
        combo_ = new QComboBox;
        combo_->addItem(QStringLiteral("Eppler 逆設計"), QString::fromUtf8(METHOD_EPPLER));
        combo_->addItem(QStringLiteral("佐藤 逆設計（JP版）"), QString::fromUtf8(METHOD_SATO_JP));
        combo_->addItem(QStringLiteral("佐藤 逆設計（ENG版）"), QString::fromUtf8(METHOD_SATO_ENG));
        combo_->addItem(QStringLiteral("Lighthill 逆設計"), QString::fromUtf8(METHOD_LIGHTHILL));
        layout->addWidget(combo_);
        auto* note = new QLabel(QStringLiteral("逆翼型設計はまだ利用できません"));
        note->setAlignment(Qt::AlignCenter);
        layout->addWidget(note, 1);
    }
    QComboBox* method_combo() const override { return combo_; }

private:
    QComboBox* combo_ = nullptr;
};

}  // namespace

InverseDesignFactory set_inverse_design_factory(InverseDesignFactory factory) {
    InverseDesignFactory previous = std::move(factory_slot());
    factory_slot() = std::move(factory);
    return previous;
}

InverseDesignPage* make_inverse_design_page(const std::filesystem::path& db_path) {
    if (factory_slot()) {
        if (InverseDesignPage* page = factory_slot()(db_path)) return page;
    }
    return new PlaceholderDesignPage;
}

}  // namespace halvane::airfoil_database_main
