#pragma once
// What happens when something fails in a way the code did not plan for (an
// exception reaching the edge of a thread, a command or a main-loop callback, or
// std::terminate). The log gains one error line naming where and on which thread,
// never the failure's own text, which can quote prompt text:
//   panicked at src/app/run.cpp:80:13 on thread 'main' (message left out: it can quote prompt text)
// The full text goes to standard error only, as the default terminate handler writes it.
// A failure on the main thread then ends the process with exit code 101; one on a
// worker thread ends that thread.
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace vellumo::app {

inline constexpr int kPanicExitCode = 101;

// The log record's text.
std::string panic_record(std::string_view file, unsigned line, unsigned column, std::string_view thread);

// The calling thread's name: "main" for the thread that started the program,
// otherwise the name it was started with, or "unnamed".
std::string current_thread_name();
// Marks the calling thread as the program's main thread.
void mark_main_thread();

// Writes the record at error level (target "vellumo_lib") once the log file has
// started; before that, nothing is logged.
void log_panic(std::source_location where);

// Installs the terminate handler that logs the record (the location is the
// handler's, since a terminate carries none) and then hands on to the handler
// that was installed before it. Safe to call more than once.
void install_panic_hook();

// Logs the record for `where`, writes the failure's text to standard error, and
// ends the process with kPanicExitCode. Call from inside a catch block.
[[noreturn]] void end_after_panic(std::source_location where);

// The edge of a main-thread callback (command, window event, tray, hotkey, second
// launch, set-up): runs `fn`; an exception ends the process as above.
void at_main_thread_edge(const std::function<void()>& fn, std::source_location where = std::source_location::current());

// The edge of a worker thread's job: an exception is logged as above (and written
// on standard error) and ends only that thread.
std::function<void()> at_thread_edge(std::function<void()> job,
                                     std::source_location where = std::source_location::current());

}  // namespace vellumo::app
