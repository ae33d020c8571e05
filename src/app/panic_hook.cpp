/*
 * Turns an escaped exception or a terminate into a log record without the failure's text. Both
 * edges pass their caller's location to log_panic, then to report_on_stderr, which prints the text
 * too; the main-thread edge then ends the process, while the worker edge returns normally. The
 * terminate path logs, then hands on to the earlier handler. Records say "main" only after
 * mark_main_thread has run on that thread.
 */
#include "app/panic_hook.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "app/log_file.hpp"
#include "platform/log.hpp"

namespace vellumo::app {
namespace {

std::atomic<pthread_t>& main_thread() {
  static std::atomic<pthread_t> id{pthread_t{}};
  return id;
}
// No pthread_t value is reserved for "no thread", so this flag tells whether main_thread holds a
// real id.
std::atomic<bool>& main_thread_known() {
  static std::atomic<bool> known{false};
  return known;
}

std::terminate_handler& previous_terminate() {
  static std::terminate_handler previous = nullptr;
  return previous;
}

// The failure's own text for standard error; never for the log.
std::string current_failure_text() {
  try {
    // Rethrowing gives access to the exception's type; outside a catch block the pointer is null
    // and control falls through to "no exception".
    if (auto current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
  return "no exception";
}

// The source path from the project's "src/" on: the build folder says nothing to a reader.
std::string_view source_file(std::source_location where) {
  std::string_view file = where.file_name();
  // The last "/src/" counts and its leading slash is dropped: "/src/x/src/app/run.cpp" gives
  // "src/app/run.cpp".
  if (const auto at = file.rfind("/src/"); at != std::string_view::npos) return file.substr(at + 1);
  return file;
}

void report_on_stderr(std::source_location where) {
  std::fprintf(stderr, "thread '%s' panicked at %.*s:%u:%u:\n%s\n", current_thread_name().c_str(),
               static_cast<int>(source_file(where).size()), source_file(where).data(),
               static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
               current_failure_text().c_str());
  std::fflush(stderr);
}

void on_terminate() {
  log_panic(std::source_location::current());
  // The comparison keeps the handler from calling itself; abort covers an earlier handler that is
  // null or returns.
  if (std::terminate_handler previous = previous_terminate(); previous && previous != &on_terminate) previous();
  std::abort();
}

}  // namespace

std::string panic_record(std::string_view file, unsigned line, unsigned column, std::string_view thread) {
  std::string out = "panicked at ";
  out += file;
  out += ':' + std::to_string(line) + ':' + std::to_string(column) + " on thread '";
  out += thread.empty() ? std::string_view("unnamed") : thread;
  out += "' (message left out: it can quote prompt text)";
  return out;
}

void mark_main_thread() {
  // The id goes in before the flag, so a thread that sees the flag set reads a valid id.
  main_thread().store(pthread_self());
  main_thread_known().store(true);
}

std::string current_thread_name() {
  if (main_thread_known().load() && pthread_equal(main_thread().load(), pthread_self())) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "unnamed";
  return name;
}

void log_panic(std::source_location where) {
  if (!log_file_started()) return;
  platform::log::error("vellumo_lib", panic_record(source_file(where), static_cast<unsigned>(where.line()),
                                                   static_cast<unsigned>(where.column()), current_thread_name()));
}

void install_panic_hook() {
  static std::once_flag once;
  // A second set_terminate would return on_terminate itself and overwrite the earlier handler.
  std::call_once(once, [] { previous_terminate() = std::set_terminate(&on_terminate); });
}

void end_after_panic(std::source_location where) {
  log_panic(where);
  report_on_stderr(where);
  // _Exit skips static destructors and atexit handlers, which could pull state from under threads
  // still running.
  std::_Exit(kPanicExitCode);
}

void at_main_thread_edge(const std::function<void()>& fn, std::source_location where) {
  try {
    fn();
  } catch (...) {
    end_after_panic(where);
  }
}

std::function<void()> at_thread_edge(std::function<void()> job, std::source_location where) {
  return [job = std::move(job), where] {
    try {
      job();
    } catch (...) {
      log_panic(where);
      report_on_stderr(where);
    }
  };
}

}  // namespace vellumo::app
