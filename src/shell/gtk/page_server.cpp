/*
 * Builds the web context with its storage folders and memory limits, then answers its page
 * requests out of memory. The constructor hands WebKit a raw pointer to the server; on_request
 * turns that pointer back into the object and passes the request to answer(). There a request ends
 * in exactly one of two ways: refuse() finishes it with an error, or the asset's bytes go out as a
 * stream with status 200. The asset table is read through a borrowed pointer at each request, so
 * it has to stay alive as long as requests can come.
 */
#include "shell/gtk/page_server.hpp"

#include <libsoup/soup.h>

#include <vector>

#include "context/asset_server.hpp"
#include "shell/gtk/page_memory.hpp"

namespace vellumo::shell::gtk {
namespace {

// Gets the vector itself, not its data pointer: deleting the vector frees the bytes with it.
void free_body(gpointer body) { delete static_cast<std::vector<std::uint8_t>*>(body); }

// Finishes the request, so the caller must return at once and not finish it again. The error stays
// owned here and is freed on return.
void refuse(WebKitURISchemeRequest* request, const char* why) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// With WebKit's default budget (3 GB) the popup's page kept the garbage of earlier
// summons: with 10,000 prompts, 300 MB after 40 summons.
MemoryPressureSettingsPtr page_memory_settings() {
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  // With a budget of 150 MB the lines fall at 120 MB (0.8) and 135 MB (0.9).
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), page_memory::kBudgetMb);
  // Each line must stay below the strict line in force when it is set (WebKit's
  // default strict line lies below our conservative one): the strict line first.
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), page_memory::kCollectAt);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), page_memory::kReleaseAt);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), page_memory::kPollSeconds);
  // Zero turns the kill line off.
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  return settings;
}

std::string page_uri(std::string_view page) {
  std::string uri(kPageOrigin);
  uri += '/';
  uri += page.starts_with('/') ? page.substr(1) : page;
  return uri;
}

// The size is compared before the character is read: the bare origin has 13 characters, so index
// 13 would lie past its end. It is therefore refused.
bool is_own_page(std::string_view uri) {
  // The origin followed by the path's "/", so "vellumo://app.example/" is not ours.
  return uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size() && uri[kPageOrigin.size()] == '/';
}

PageServer::PageServer(const context::EmbeddedAssets& assets, const std::filesystem::path& website_data_dir)
    : assets_(&assets) {
  const std::string data = (website_data_dir / "data").string();
  const std::string cache = (website_data_dir / "cache").string();
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // Both properties can be set only while the context is constructed, hence g_object_new with them
  // in place of setters afterwards.
  context_.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                "memory-pressure-settings", page_memory_settings().get(), nullptr)));
  // Two small pages: no page cache, no prefetching.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(context_.get(), FALSE);

  const std::string scheme(kPageScheme);
  // The context keeps `this` without owning it, so the server must stay at its address while
  // requests can arrive.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &PageServer::on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void PageServer::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<const PageServer*>(self)->answer(request);
}

void PageServer::answer(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_own_page(uri)) return refuse(request, "not a page of this program");
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = context::serve_asset(*assets_, path ? path : "");
  if (!response) return refuse(request, "no such page file");

  // The stream is read after this function returns, so the body moves to the heap. The GBytes
  // wraps it without copying, and free_body deletes it when the last reference goes.
  auto* body = new std::vector<std::uint8_t>(std::move(response->body));
  const auto length = static_cast<gint64>(body->size());
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(), &free_body, body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));

  GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), 200, nullptr);
  // A named copy, since WebKit wants a null-terminated string.
  const std::string type(response->content_type);
  webkit_uri_scheme_response_set_content_type(answer.get(), type.c_str());
  if (response->content_security_policy) {
    // The response takes over the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    const std::string name(context::kPolicyHeader);
    soup_message_headers_append(headers, name.c_str(), response->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace vellumo::shell::gtk
