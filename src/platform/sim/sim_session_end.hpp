#pragma once
// The session's end on demand: a test calls query_end() (also from inside a pump
// of the first query, to model a second query arriving during the hand-shake).
#include <mutex>
#include <optional>

#include "platform/session_end.hpp"

namespace vellumo::platform::sim {

class SimSessionEnd final : public SessionEnd {
 public:
  bool install(SessionEndHandler handler) override;

  void fail_install(bool fail);
  bool installed() const;
  // Delivers one query to the handler and returns its answer; nullopt when no
  // handler is installed (the desktop's default answer).
  std::optional<SessionEndAnswer> query_end();

 private:
  mutable std::mutex mutex_;
  bool fail_ = false;
  SessionEndHandler handler_;
};

}  // namespace vellumo::platform::sim
