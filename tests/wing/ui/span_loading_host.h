// The test host of the span-loading method tabs: a tab whose save dialog and
// warning box the test answers and whose overlays it collects, targets, the
// wait for a run to end, and the input of a conditions row by its label.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QTimer>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "wing/ui/span_loading_methods.h"

namespace halvane::wing::span_loading_host {

class HostedTab : public SpanLoadingTab {
public:
    explicit HostedTab(std::string_view key) : SpanLoadingTab(span_loading_method(key)) {
        overlay_callback = [this](const OverlayPtr& overlay) { overlays.push_back(overlay); };
    }

    QString answer;
    QString asked_caption, asked_name;
    std::vector<std::pair<QString, QString>> warnings;
    std::vector<OverlayPtr> overlays;

protected:
    QString ask_save_path(const QString& caption, const QString& proposed, const QString&) override {
        asked_caption = caption;
        asked_name = proposed;
        return answer;
    }
    void warn(const QString& title, const QString& text) override { warnings.emplace_back(title, text); }
};

inline TargetPtr target_of(const aircraft::AircraftSpec& airframe) {
    return std::make_shared<AirframeTarget>(airframe);
}

// Lets the running job end and its results arrive.
inline bool wait_idle(SpanLoadingTab& tab) {
    if (SpanLoadingWorker* worker = tab.worker()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (!worker->isFinished()) loop.exec();
    }
    for (int i = 0; i < 10 && tab.running(); ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return !tab.running();
}

// The input of a conditions row by its label; null when there is none.
template <class Box>
Box* field(SpanLoadingTab& tab, const char* label) {
    for (int row = 0; row < tab.form->rowCount(); ++row) {
        QLayoutItem* item = tab.form->itemAt(row, QFormLayout::LabelRole);
        auto* text = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (text && text->text() == QString::fromUtf8(label)) {
            return qobject_cast<Box*>(tab.form->itemAt(row, QFormLayout::FieldRole)->widget());
        }
    }
    return nullptr;
}

}  // namespace halvane::wing::span_loading_host
