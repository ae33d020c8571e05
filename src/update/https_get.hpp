#pragma once
// One HTTPS GET through libcurl, as the updater makes it for the feed and the
// download: https only, for the first request and every redirect; certificate and
// host-name checks always on; the proxy from the environment as libcurl reads it.
// A connection that cannot be made in time, a server that sends too slowly, and a
// body larger than the caller allows each end the request with a sentence, so a
// stalled or endless server never holds the caller; so does the program's stop,
// within about a second (libcurl asks its progress callback that often even while
// nothing arrives).
//
// Threading: any thread; each call uses a handle of its own.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vellumo::update {

struct TransferLimits {
  std::chrono::seconds connect_timeout{30};
  // A transfer slower than this many bytes per second for `low_speed_time` ends.
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
  std::size_t max_feed_bytes = std::size_t{1} << 20;       // 1 MiB
  std::size_t max_download_bytes = std::size_t{512} << 20;  // 512 MiB
};

struct HttpsRequest {
  std::string_view url;
  std::string_view accept;
  std::string_view user_agent;
  // A CA bundle to trust instead of the system's (tests with a throw-away
  // certificate); empty for the system's.
  std::string_view ca_file;
  std::size_t max_body = 0;
  // Names the body in the too-large sentence: "release feed's answer", "download".
  std::string_view what;
  // The program's stop: once it is requested the transfer ends. Null: none.
  const platform::StopSignal* stop = nullptr;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// The answer of any status; the error is a sentence (the HTTP client's text, one of
// the limits' sentences, or stopped_text(what) after the stop).
std::expected<HttpsResponse, std::string> https_get(const HttpsRequest& request, const TransferLimits& limits);

// "The download was given up because Vellumo is quitting".
std::string stopped_text(std::string_view what);

// "404 Not Found": the code and its standard reason phrase (the code alone when it
// has none).
std::string status_text(long status);

}  // namespace vellumo::update
