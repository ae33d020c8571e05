#pragma once
// The embedded page table over HTTP on the loopback interface, answered by the same
// resolver the window shell's scheme uses: each HTML page with its content-security
// policy header; nothing is read from the disk. The one other request is POST /ipc,
// the pages' door (page_door.hpp).
#include <expected>
#include <memory>
#include <string>

#include "context/embedded_assets.hpp"
#include "testhost/page_door.hpp"

namespace vellumo::testhost {

class AssetHttpServer {
 public:
  // Listens on 127.0.0.1 on a free port, serving on a thread of its own.
  static std::expected<std::unique_ptr<AssetHttpServer>, std::string> start(const context::EmbeddedAssets& assets,
                                                                          PageDoors& doors);
  ~AssetHttpServer();
  // "http://127.0.0.1:<port>"
  const std::string& origin() const { return origin_; }

 private:
  struct Impl;
  explicit AssetHttpServer(std::unique_ptr<Impl> impl, std::string origin);
  std::unique_ptr<Impl> impl_;
  std::string origin_;
};

}  // namespace vellumo::testhost
