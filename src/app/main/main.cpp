// Entry point of the halvane executable. A worker process of a parallel job
// (started with the worker marker) runs its jobs without any window,
// `halvane lippisch ...` is the Lippisch command line, `halvane
// mizuno-bem-report ...` the boundary-element self-check, the
// propeller-viewer switch starts the propeller viewer on its own and the
// airfoil-database switch the airfoil catalogue; every other start runs the
// application.
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil_theory/mizuno_bem.h"
#include "app/halvane_main.h"
#include "app/ui/application.h"
#include "app/ui/base_main_window.h"
#include "app/ui/end_requests.h"
#include "app/ui/launcher.h"
#include "app/worker_jobs.h"
#include "app/worker_protocol.h"
#include "wing/lippisch_cli.h"

int main(int argc, char** argv) {
    if (halvane::is_worker_command_line(argc, argv)) {
        halvane::register_application_worker_jobs();
        return halvane::worker::worker_main(argc, argv);
    }
    if (halvane::wing::lippisch::is_lippisch_command_line(argc, argv)) {
        return halvane::wing::lippisch::lippisch_main(argc, argv);
    }
    if (halvane::mizuno_bem::is_report_command_line(argc, argv)) {
        return halvane::mizuno_bem::report_main(argc, argv);
    }
    if (halvane::is_propeller_viewer_command_line(argc, argv)) {
        return halvane::propeller_viewer::run_propeller_viewer(argc, argv);
    }
    if (halvane::is_airfoil_database_command_line(argc, argv)) {
        // The application object's notify reports a store failure that
        // escapes a handler (a catalogue held by another program) instead of
        // ending the catalogue.
        halvane::HalvaneApplication app(argc, argv);
        halvane::wire_application();  // the catalogue's hand-overs and archive
        // A termination signal or a logout closes the catalogue as its quit
        // does, asking first about a designed airfoil not yet kept.
        const halvane::EndRequests end_requests(app);
        return halvane::airfoil_database_main::run_standalone(app);
    }
    return halvane::run_application(argc, argv);
}
