#include "app/ui/application.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cxxabi.h>

#include <exception>
#include <utility>

#include "common/error_message.h"
#include "common/ui/logging.h"
#include "common/ui/qt_tr.h"

namespace halvane {

namespace {

HalvaneApplication::ErrorReporter& reporter() {
    static HalvaneApplication::ErrorReporter current = show_error_box;
    return current;
}

QString describe(const QObject* receiver, const QEvent* event) {
    QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?");
    if (receiver && !receiver->objectName().isEmpty()) where += QLatin1Char(' ') + receiver->objectName();
    return where + QStringLiteral(", event ") + QString::number(event ? static_cast<int>(event->type()) : -1);
}

}  // namespace

HalvaneApplication::HalvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

HalvaneApplication::ErrorReporter HalvaneApplication::set_error_reporter(ErrorReporter replacement) {
    return std::exchange(reporter(), replacement ? std::move(replacement) : ErrorReporter(show_error_box));
}

bool HalvaneApplication::notify(QObject* receiver, QEvent* event) {
    struct CloseDelivery {
        int* count;
        ~CloseDelivery() {
            if (count) --*count;
        }
    } close_delivery{event && event->type() == QEvent::Close ? &_closes_delivered : nullptr};
    if (close_delivery.count) ++_closes_delivered;
    try {
        return QApplication::notify(receiver, event);
    } catch (const abi::__forced_unwind&) {
        throw;  // a thread being cancelled must unwind
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(error_message(e));
        qCCritical(lc_app).noquote() << "error escaped an event handler (" << describe(receiver, event)
                                     << "):" << message;
        report(message);
    } catch (...) {
        qCCritical(lc_app).noquote() << "unknown exception escaped an event handler (" << describe(receiver, event)
                                     << ")";
        report(halvane::tr(QStringLiteral("不明なエラー")));
    }
    return false;
}

void HalvaneApplication::report(const QString& message) {
    // A reporter that fails itself must not take the event loop down.
    try {
        if (const ErrorReporter& current = reporter()) current(message);
    } catch (...) {
        qCCritical(lc_app) << "the error report failed";
    }
}

void show_error_box(const QString& message) {
    // Shown from the event loop rather than from inside notify, and without a
    // modal loop of its own, so that reporting can never re-enter itself.
    QTimer::singleShot(0, qApp, [message] {
        static QPointer<QMessageBox> open_box;
        if (open_box) return;
        auto* box = new QMessageBox(QMessageBox::Critical, halvane::tr(QString::fromUtf8(UNEXPECTED_ERROR_TITLE)),
                                    halvane::tr(QString::fromUtf8(UNEXPECTED_ERROR_TEXT)) +
                                        QStringLiteral("\n\n") + message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        open_box = box;
    });
}

}  // namespace halvane
