#include "app/ui/airfoil_page_handle.h"

#include "airfoil/ui/airfoil_view.h"
#include "airfoil/ui/inverse_design_page.h"

namespace halvane {

// The airfoil analysis page and what the main window reaches of it.
AirfoilPageHandle make_airfoil_page_handle(QWidget* parent) {
    auto* page = new airfoil_view::AirfoilAnalysisView(parent);
    AirfoilPageHandle h;
    h.widget = page;
    h.jobs = page;
    h.set_status_callback = [page](StatusCallback callback) { page->status_callback = std::move(callback); };
    h.status_text = [page] { return page->status_text(); };
    h.entered_again = [page] { page->list_if_unlisted(); };
    h.selected_airfoil = [page]() -> std::optional<CatalogueAirfoil> {
        if (!page->current_id || !page->current_row) return std::nullopt;
        return CatalogueAirfoil{*page->current_id, QString::fromStdString(page->current_row->name)};
    };
    h.batch_title = [page] { return page->batch_title(); };
    h.stop_batch = [page] { page->request_stop_batch(); };
    h.stop_batch_for_exit = [page] { page->stop_batch_for_exit(); };
    h.may_quit = [page] {
        return airfoil_database_main::settle_unsaved_design(*page->inverse_design, *page->prompts, page);
    };
    h.export_archive = [page] { page->export_archive(); };
    h.import_archive = [page] { page->import_archive(); };
    h.connect_batch = [page](std::function<void(int, int, const QString&)> progress,
                             std::function<void(const BatchSummary&)> finished) {
        QObject::connect(page, &airfoil_view::AirfoilAnalysisView::batchProgress, page, progress);
        QObject::connect(page, &airfoil_view::AirfoilAnalysisView::batchFinished, page,
                         [finished](const airfoil_database_main::BatchSummary& s) {
                             finished(BatchSummary{s.done, s.total, s.stopped});
                         });
    };
    return h;
}

}  // namespace halvane
