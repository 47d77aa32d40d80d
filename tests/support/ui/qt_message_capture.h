// Collects the Qt log messages (qDebug ... qCritical and their category
// forms) while the capture lives, instead of letting them reach standard
// error.
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <utility>

namespace halvane::testing {

class QtMessageCapture {
public:
    QtMessageCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&handle);
    }
    ~QtMessageCapture() {
        std::lock_guard lock(mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    // The messages since the last take, one "<category>: <text>" line each.
    std::string take() {
        std::lock_guard lock(mutex());
        return std::exchange(text_, std::string());
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QtMessageCapture*& current() {
        static QtMessageCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(mutex());
        if (!current()) return;
        current()->text_ += std::string(context.category ? context.category : "default") + ": " +
                            message.toStdString() + "\n";
    }

    QtMessageHandler previous_ = nullptr;
    std::string text_;
};

}  // namespace halvane::testing
