// The log of the model code. Solvers, stores and file formats report their
// progress and odd cases here instead of printing to the console. Nothing is
// written anywhere until a handler is set: the application sends the
// messages to its Qt logging categories (common/ui/logging.h), tests collect
// them. Messages may come from any thread; the handler is called on the
// thread that logs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace halvane {

enum class LogLevel { debug, info, warning, error };

// `source` is a short lower-case name of what logs ("suscap", "eppler").
using LogHandler = std::function<void(LogLevel level, std::string_view source, std::string_view text)>;

// Installs the handler (an empty one: silence); returns the previous one.
LogHandler set_log_handler(LogHandler handler);

// Hands the message to the handler, if any.
void log_message(LogLevel level, std::string_view source, std::string_view text);

// A message as one line of text: "[<source>] <text>".
std::string log_line(std::string_view source, std::string_view text);

}  // namespace halvane
