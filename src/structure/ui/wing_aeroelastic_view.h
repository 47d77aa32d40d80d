// The aeroelastic wing analysis window: its settings panel with the run on a
// worker thread, the result tables, six spanwise curve tabs and the CSV
// export, and the dialog that hosts the panel.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QThread>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "structure/ui/run_controls.h"
#include "structure/wing_aeroelastic.h"
#include "wing/ui/analysis_target.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::structure {

// One spanwise curve: x (m), y, legend name and colour.
struct AeroelasticCurve {
    std::vector<double> x;
    std::vector<double> y;
    QString name;
    QColor color;
};

class AeroelasticPlot : public QWidget {
    Q_OBJECT

public:
    AeroelasticPlot(const QString& title, const QString& y_label, QWidget* parent = nullptr);

    QString title;
    QString y_label;
    std::vector<AeroelasticCurve> curves;

    void set_curves(const std::vector<AeroelasticCurve>& curves);
    static QRectF plot_area(double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One run of the solver on its own thread, with its own copies of the
// airframe and the settings. Emits exactly one of completed and failed.
class AeroelasticWorker : public QThread {
    Q_OBJECT

public:
    AeroelasticWorker(aircraft::AircraftSpec airframe, AeroelasticSettings settings, QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const AeroelasticSettings settings;
    // Set before completed is emitted; read on the GUI thread afterwards.
    std::shared_ptr<const WingResult> result;

signals:
    void completed();
    void failed(const QString& message);

protected:
    void run() override;
};

class WingAeroelasticPanel : public QWidget {
    Q_OBJECT

public:
    explicit WingAeroelasticPanel(QWidget* parent = nullptr);
    ~WingAeroelasticPanel() override;

    void set_target(wing::TargetPtr view);
    // The settings by key; throws InvalidValue with a Japanese message.
    AeroelasticSettings settings() const;
    void calculate();
    void stop();
    void export_csv();
    bool running() const;

    wing::TargetPtr view;
    std::shared_ptr<const WingResult> result;
    // The worker of the run going on, from its start until its end has been
    // handled; null when none goes.
    AeroelasticWorker* worker = nullptr;
    Prompts* prompts;

    QLabel* status;
    QPushButton *run_button, *stop_button, *csv_button;
    // The settings widgets by key (QDoubleSpinBox, or QSpinBox for
    // "stations_half" and "iterations").
    std::map<std::string, QWidget*> fields;
    QDoubleSpinBox* spin(const std::string& key) const;
    QSpinBox* stations;
    QSpinBox* iterations;

    QTableWidget* summary;
    QTabWidget* plots;
    std::map<QString, AeroelasticPlot*> plot_widgets;
    QTableWidget* station_table;


private:
    static QDoubleSpinBox* _spin(double low, double high, double value, int decimals = 3, const QString& suffix = {});
    QScrollArea* _settings_scroll();
    QWidget* _results_widget();
    void _completed(std::shared_ptr<const WingResult> result);
    void _failed(const QString& message);
    void _finished();
    // Keys in the order of the form.
    std::vector<std::string> order_;
    RunButtons run_buttons_;
};

class WingAeroelasticDialog : public QuestionedDialog {
    Q_OBJECT

public:
    explicit WingAeroelasticDialog(wing::TargetPtr view, QWidget* parent = nullptr);

    WingAeroelasticPanel* panel;

private:
    // Refused, telling the user to wait, while a run goes on.
    bool _ask_before_closing() override;
};

}  // namespace halvane::structure
