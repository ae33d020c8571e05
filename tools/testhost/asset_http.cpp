#include "testhost/asset_http.hpp"

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>

#include "context/asset_server.hpp"

namespace vellumo::testhost {
namespace {

// Sent as it is. A body of known length from a provider is never compressed; a plain
// body of a text type would be, with brotli at its slowest setting, which costs far
// more than the loopback transfer saves (seconds for a page's library of megabytes).
template <class Bytes>
void send_as_is(httplib::Response& response, Bytes body, const std::string& content_type) {
  if (body.empty()) return;
  auto held = std::make_shared<const Bytes>(std::move(body));
  response.set_content_provider(held->size(), content_type,
                                [held](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(reinterpret_cast<const char*>(held->data()) + offset, length);
                                });
}

// What a request's length may reserve ahead; a longer message still grows as it comes.
constexpr std::size_t kReservedMessage = 64u << 20;

}  // namespace

struct AssetHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
};

std::expected<std::unique_ptr<AssetHttpServer>, std::string> AssetHttpServer::start(
    const context::EmbeddedAssets& assets, PageDoors& doors) {
  auto impl = std::make_unique<Impl>();
  // A door call holds its connection's thread until the test releases its answer, and
  // the browser keeps up to six connections open to one origin: more threads than
  // that, so that assets are still served while calls wait.
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  impl->server.Get(".*", [&assets](const httplib::Request& request, httplib::Response& response) {
    auto answer = context::serve_asset(assets, request.path);
    if (!answer) {
      response.status = 404;
      return;
    }
    if (answer->content_security_policy) {
      response.set_header(std::string(context::kPolicyHeader), *answer->content_security_policy);
    }
    response.set_header("Cache-Control", "no-store");
    send_as_is(response, std::move(answer->body), std::string(answer->content_type));
  });
  impl->server.Post("/ipc", [&doors](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& content) {
    // The message is read into a text of its own, made as large as the request says at
    // once (a library save is megabytes) and moved on, never copied.
    std::string message;
    message.reserve(std::min<std::size_t>(request.get_header_value<std::uint64_t>("Content-Length"), kReservedMessage));
    bool read = false;
    if (request.is_multipart_form_data()) {
      // Form parts are no message (the window shell has none): read past them, as before.
      read = content([](const httplib::MultipartFormData&) { return true; },
                     [](const char*, std::size_t) { return true; });
    } else {
      read = content([&](const char* data, std::size_t length) {
        message.append(data, length);
        return true;
      });
    }
    if (!read) {
      response.status = 400;
      return;
    }
    DoorAnswer answer = doors.call(request.get_header_value("X-Vellumo-Door"), request.get_header_value("Origin"),
                                   std::move(message));
    response.status = answer.status;
    response.set_header("Cache-Control", "no-store");
    send_as_is(response, std::move(answer.body), "application/json");
  });
  const int port = impl->server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return std::unexpected(std::string("couldn't listen on 127.0.0.1"));
  Impl* running = impl.get();
  impl->thread = std::thread([running] { running->server.listen_after_bind(); });
  return std::unique_ptr<AssetHttpServer>(
      new AssetHttpServer(std::move(impl), "http://127.0.0.1:" + std::to_string(port)));
}

AssetHttpServer::AssetHttpServer(std::unique_ptr<Impl> impl, std::string origin)
    : impl_(std::move(impl)), origin_(std::move(origin)) {}

AssetHttpServer::~AssetHttpServer() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace vellumo::testhost
