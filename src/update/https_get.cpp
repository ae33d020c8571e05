/*
 * Makes one blocking HTTPS request with libcurl and turns the outcome into a response or a
 * sentence for the user. During the transfer libcurl calls write_body with each piece of the body
 * and on_progress to ask about the stop; both can end it through their return value. Afterwards
 * the causes are told apart in a fixed order: size, stop, time-out, then any other error. A status
 * such as 404 is still a response, which the caller has to judge.
 */
#include "update/https_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vellumo::update {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl's global set-up has to come before the first handle; with several threads arriving at
// once, one does it and the others wait.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  std::size_t max;
  // Remembers why write_body refused a piece, because libcurl itself reports only a write error.
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the body never grows past max: with 90 of 100 bytes held, a piece
  // of 10 is taken and one of 11 refused.
  if (sink->body->size() + bytes > sink->max) {
    sink->too_large = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, bytes);
  return bytes;
}

// Ends the transfer once the program stops.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* stop = static_cast<const platform::StopSignal*>(user);
  return stop->stop_requested() ? 1 : 0;
}

// Uses the largest unit that divides the size exactly: 1048576 gives "1 MiB", 524288 gives "512
// KiB" and 1536 stays "1536 bytes".
std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::expected<HttpsResponse, std::string> https_get(const HttpsRequest& request, const TransferLimits& limits) {
  global_init();
  std::unique_ptr<CURL, CurlEasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(std::string("The HTTP client could not be started"));
  CURL* h = handle.get();

  HttpsResponse response;
  Sink sink{&response.body, request.max_body};
  char error[CURL_ERROR_SIZE] = {};
  // The request holds views, which need not end in a null character, while libcurl takes C
  // strings; hence these copies.
  const std::string url(request.url);
  const std::string accept = "Accept: " + std::string(request.accept);
  const std::string agent(request.user_agent);
  const std::string ca(request.ca_file);
  // libcurl keeps a pointer to this list instead of copying it, so it must live until the transfer
  // is over.
  std::unique_ptr<curl_slist, CurlListDeleter> headers(curl_slist_append(nullptr, accept.c_str()));

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  // Keeps libcurl from using signals for its time-outs, which would not suit a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  // These two bound the speed, not the total time: a long download that stays above the limit may
  // run on.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  // Refuses a body whose announced length is too large before it is received; write_body catches
  // one that arrives without a length.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  if (request.stop) {
    if (request.stop->stop_requested()) return std::unexpected(stopped_text(request.what));
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<platform::StopSignal*>(request.stop));
    // libcurl leaves the progress callback uncalled unless this is switched off.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = curl_easy_perform(h);
  const std::string too_large = "The " + std::string(request.what) + " is larger than the " +
                                size_text(request.max_body) + " allowed; it was not taken";
  // Comes before the general error test, where a body refused by write_body would show up as a
  // plain write error.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(too_large);
  if (code == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(stopped_text(request.what));
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected_after = 0;
    // Both time limits end with the same code. This time stays 0 until the TLS handshake is done,
    // so 0 means the connection was never ready, and anything else means the server became too
    // slow later.
    curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &connected_after);
    if (connected_after == 0)
      return std::unexpected("Could not connect to the server within " +
                             std::to_string(limits.connect_timeout.count()) + " s");
    return std::unexpected("The server sent less than " + size_text(static_cast<std::size_t>(limits.low_speed_bytes)) +
                           " per second for " + std::to_string(limits.low_speed_time.count()) +
                           " s, so the " + std::string(request.what) + " was given up");
  }
  // The buffer starts zeroed, so an empty one means libcurl wrote no detail and the code's general
  // text is used.
  if (code != CURLE_OK) return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string stopped_text(std::string_view what) {
  return "The " + std::string(what) + " was given up because Vellumo is quitting";
}

std::string status_text(long status) {
  static constexpr std::pair<long, std::string_view> kReasons[] = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {206, "Partial Content"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {408, "Request Timeout"}, {410, "Gone"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  };
  // A status outside the table falls through to the bare number, so 418 gives "418".
  for (const auto& [code, reason] : kReasons)
    if (code == status) return std::to_string(status) + " " + std::string(reason);
  return std::to_string(status);
}

}  // namespace vellumo::update
