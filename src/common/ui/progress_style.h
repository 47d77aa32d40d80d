// The one look of every progress bar of the application (stand-alone bars
// and those inside progress dialogs): a rounded light-grey groove with a
// blue vertical-gradient fill.
#pragma once

class QApplication;

namespace halvane {

extern const char* const MODERN_PROGRESS_QSS;

// Appends MODERN_PROGRESS_QSS to the application's style sheet, unless the
// sheet already styles the filled part of progress bars.
void apply_modern_progress_style(QApplication* app);

}  // namespace halvane
