// The application object of both executables. Its notify is the last line of
// defence: an exception that escapes an event handler or a slot is logged
// (lc_app) and reported to the user, and the event loop goes on instead of
// the program ending.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace halvane {

// Title and lead text of the report ("Unexpected Error" in English).
inline constexpr const char* UNEXPECTED_ERROR_TITLE = "予期しないエラー";
inline constexpr const char* UNEXPECTED_ERROR_TEXT = "処理中にエラーが発生しました。アプリケーションはこのまま使えます。";

class HalvaneApplication : public QApplication {
    Q_OBJECT
public:
    HalvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // What reports an error caught by notify, given the error's message. The
    // default, show_error_box, shows a non-modal critical box; tests install
    // their own. Returns the previous reporter; an empty one restores the
    // default.
    using ErrorReporter = std::function<void(const QString& message)>;
    static ErrorReporter set_error_reporter(ErrorReporter reporter);

    // Whether a close event is being delivered to a window: its close may
    // have a question on screen (end_requests.h holds back then).
    bool closing_a_window() const { return _closes_delivered > 0; }

private:
    void report(const QString& message);

    int _closes_delivered = 0;
};

// The default reporter: a critical message box, titled and worded in the
// current language, shown without blocking once the current event is done.
// While one such box is open, later errors are only logged, so that an error
// repeated on every repaint cannot pile up boxes.
void show_error_box(const QString& message);

}  // namespace halvane
