#include "airfoil/ui/inverse_design_page.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "common/ui/prompts.h"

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

bool settle_unsaved_design(InverseDesignPage& page, Prompts& prompts, QWidget* parent) {
    if (!page.holds_unsaved_design()) return true;
    const QString text = QStringLiteral("逆翼型設計で計算した翼型をまだ保存していません。") + QLatin1Char('\n') +
                         QStringLiteral("終了する前に翼型データベースへ登録しますか?") + QLatin1Char('\n') +
                         QStringLiteral("「はい」で登録して終了します。「いいえ」では登録せずに終了します。"
                                        "「キャンセル」では終了しません。");
    const QMessageBox::StandardButton answer = prompts.ask_yes_no_cancel(parent, QStringLiteral("終了の確認"), text);
    if (answer == QMessageBox::No) return true;
    return answer == QMessageBox::Yes && page.store_design();
}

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
