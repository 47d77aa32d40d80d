#include "common/ui/logging.h"

#include <QString>

#include "common/log.h"

namespace halvane {

Q_LOGGING_CATEGORY(lc_app, "halvane.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lc_workers, "halvane.workers", QtWarningMsg)
Q_LOGGING_CATEGORY(lc_model, "halvane.model", QtWarningMsg)

void forward_model_log() {
    set_log_handler([](LogLevel level, std::string_view source, std::string_view text) {
        const QString line = QString::fromStdString(log_line(source, text));
        switch (level) {
            case LogLevel::debug:
                qCDebug(lc_model).noquote() << line;
                break;
            case LogLevel::info:
                qCInfo(lc_model).noquote() << line;
                break;
            case LogLevel::warning:
                qCWarning(lc_model).noquote() << line;
                break;
            case LogLevel::error:
                qCCritical(lc_model).noquote() << line;
                break;
        }
    });
}

}  // namespace halvane
