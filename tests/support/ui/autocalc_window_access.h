// Test access to the automatic calculation window's private members.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include "optimisation/ui/autocalc_window.h"

namespace halvane::optimisation::ui {

class AutoSearchDialogTestAccess {
public:
    static QString human_bytes(double size) { return AutoSearchDialog::_human_bytes(size); }
    static std::vector<double> reynolds_list(const AutoSearchDialog& d) { return d._reynolds_list(); }
    static autocalc::SearchSpec spec(const AutoSearchDialog& d) { return d._spec(); }
    static void set_manual_reynolds(AutoSearchDialog& d, const QString& text) {
        d.reynolds_auto->setChecked(false);
        d.reynolds_text->setText(text);
    }
    static QString note(const AutoSearchDialog& d) { return d.reynolds_note->text(); }
    static void check_candidates(AutoSearchDialog& d) { d._check_candidates(); }
    static void start(AutoSearchDialog& d) { d._start(); }
    static void attach(AutoSearchDialog& d, AutoSearchWorker* w) { d._attach(w); }
    static void save(AutoSearchDialog& d) { d._save(); }
    static bool saving(const AutoSearchDialog& d) { return d.saving_; }
    static AutoSearchWorker* worker(const AutoSearchDialog& d) { return d.worker; }
    static void delete_all(AutoSearchDialog& d) { d._delete_database_records(); }
    static void vacuum(AutoSearchDialog& d) { d._vacuum_database(); }
    static void set_span(AutoSearchDialog& d, double span) { d.span->setValue(span); }
    static QSpinBox* population(AutoSearchDialog& d) { return d.population; }
    static QSpinBox* generations(AutoSearchDialog& d) { return d.generations; }
    static QDoubleSpinBox* root_thickness(AutoSearchDialog& d) { return d.root_thickness; }
    static void set_ga(AutoSearchDialog& d, int population, int elite) {
        d.population->setValue(population);
        d.elite->setValue(elite);
    }
};

}  // namespace halvane::optimisation::ui
