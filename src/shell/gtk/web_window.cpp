#include "shell/gtk/web_window.hpp"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"
#include "shell/gtk/edit_history.hpp"
#include "shell/gtk/page_server.hpp"
#include "shell/gtk/press_ends_tooltip.hpp"
#include "shell/gtk/view_focus.hpp"
#include "shell_gtk_generated/page_bridge_script.inc"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";
constexpr const char* kMessageHandler = "vellumo";
// The script world where the bridge's handler lives; the pages' scripts run in the
// default world and cannot reach it.
constexpr const char* kBridgeWorld = "vellumo-bridge";

// The page's own background, for painting the view before its first frame.
constexpr const char* kBackgroundProbe =
    "(() => { for (const el of [document.body, document.documentElement]) {"
    " if (!el) continue; const c = getComputedStyle(el).backgroundColor;"
    " if (c && c !== 'transparent' && c !== 'rgba(0, 0, 0, 0)') return c; } return ''; })()";

int rounded(double v) { return static_cast<int>(std::lround(v)); }

// A fresh frame, in two steps on the channel that carries the page's frames to the
// view, in order: the first settles in the page's next rendering update (before that
// update's frame is sent); a script run once it has is answered after that frame. A
// task the page queues instead (a timer) would wait behind the page's own work, the
// summon's reload of the library.
constexpr const char* kNextFrameProbe = "await new Promise((done) => requestAnimationFrame(done));";
constexpr const char* kAfterFrameProbe = "0";
// How long a window shown after a hide waits for its page's next frame before it is
// revealed all the same (a page that does not draw: busy, or ended).
constexpr guint kFreshFrameLimitMs = 2000;

constexpr const char* kPendingUriKey = "vellumo-pending-uri";

// Loads a view's page once the view it shares its process with has finished loading.
void load_when_other_finished(WebKitWebView* other, WebKitLoadEvent event, gpointer waiting) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(other, reinterpret_cast<gpointer>(&load_when_other_finished), waiting);
  auto* view = WEBKIT_WEB_VIEW(waiting);
  if (const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kPendingUriKey))) {
    const std::string page(uri);
    g_object_set_data(G_OBJECT(view), kPendingUriKey, nullptr);
    webkit_web_view_load_uri(view, page.c_str());
  }
}

struct UserScriptUnref {
  void operator()(WebKitUserScript* s) const {
    if (s) webkit_user_script_unref(s);
  }
};

// At document start, before the page's own scripts, in the named world (the page's
// own when null); the manager keeps its own reference.
void add_user_script(WebKitUserContentManager* content, const std::string& source, bool top_frame_only,
                     const char* world = nullptr) {
  const auto frames = top_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
      world ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                     nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

// The bridge's world script, told the origin it may forward from.
std::string bridge_world_script() {
  return "{ const ownOrigin = " + json::write(json::Value(std::string(kPageOrigin)), json::Style::compact) + ";\n" +
         std::string(kPageBridgeWorldScript) + "}\n";
}

GObjectPtr<WebKitSettings> view_settings(bool developer_extras) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), developer_extras);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_allow_modal_dialogs(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), developer_extras);
  // The pages are a short list and a form: drawn on the CPU they need no GL context
  // and no layer buffers in the web process, which on a machine without a GPU driver
  // (software GL) are most of a shown page's memory.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

constexpr const char* kBackgroundKey = "vellumo-page-background";

// Both the view and its window: until the view's first frame after a showing, the
// window's own background is what the user sees.
void paint_background(GtkWidget* view, const GdkRGBA& color) {
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &color);
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(window)) return;
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), kBackgroundKey));
  if (!provider) {
    provider = gtk_css_provider_new();
    g_object_set_data_full(G_OBJECT(window), kBackgroundKey, provider, g_object_unref);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  GCharPtr css_color(gdk_rgba_to_string(&color));
  const std::string css = std::string("window { background-color: ") + css_color.get() + "; }";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

void finish_background(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  if (!value || !jsc_value_is_string(value.get())) return;
  GCharPtr text(jsc_value_to_string(value.get()));
  GdkRGBA color;
  if (text && *text && gdk_rgba_parse(&color, text.get())) paint_background(GTK_WIDGET(source), color);
}

// The browser's own menu items a page's window keeps: those that edit text or copy a
// selection. Navigation (Back, Forward, Stop, Reload: a reload would start the page
// over), the inspector, links, media and input-method submenus are no part of it.
bool editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// Leaves the editing items, in their order and with a separator where WebKit had
// one between two of them.
void keep_editing_items(WebKitContextMenu* menu) {
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  std::vector<bool> separated;  // a separator came before kept[i]
  bool separator_seen = false;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    if (webkit_context_menu_item_is_separator(item)) {
      separator_seen = true;
    } else if (editing_action(webkit_context_menu_item_get_stock_action(item))) {
      kept.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
      separated.push_back(separator_seen && kept.size() > 1);
      separator_seen = false;
    }
  }
  webkit_context_menu_remove_all(menu);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (separated[i]) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(menu, kept[i].get());
  }
}

}  // namespace

// ---- PageReply ---------------------------------------------------------------

std::uint64_t take_held_number(std::string& message) {
  if (!message.starts_with(kKeptPrefix)) return 0;
  const std::size_t end = message.find('\n');
  if (end == std::string::npos) return 0;
  std::uint64_t number = 0;
  const char* first = message.data() + kKeptPrefix.size();
  const auto [at, error] = std::from_chars(first, message.data() + end, number);
  if (error != std::errc{} || at != message.data() + end) return 0;
  message.erase(0, end + 1);
  return number;
}

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t held)
    : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)), held_(held) {}

void PageReply::send(const std::string& text) {
  if (!reply_) return;
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
  webkit_script_message_reply_return_value(reply_.get(), value.get());
  reply_.reset();
  context_.reset();
}

void PageReply::send_written(const WrittenJson& text, KeptAnswer& kept) {
  if (!reply_) return;
  if (kept.texts.take(text)) kept.value.reset();
  if (auto reply = kept.texts.short_reply(held_)) {
    send(*reply);
    return;
  }
  if (!kept.value || jsc_value_get_context(kept.value.get()) != context_.get())
    kept.value.reset(jsc_value_new_string(context_.get(), kept.texts.whole_reply().c_str()));
  webkit_script_message_reply_return_value(reply_.get(), kept.value.get());
  reply_.reset();
  context_.reset();
}

// ---- building ----------------------------------------------------------------

WebWindow::WebWindow(const context::WindowConfig& declaration, Hooks hooks)
    : declaration_(declaration), hooks_(std::move(hooks)) {}

std::expected<std::unique_ptr<WebWindow>, std::string> WebWindow::build(const context::WindowConfig& d,
                                                                        const std::vector<InitScript>& scripts,
                                                                        WebKitWebContext* web_context,
                                                                        WebKitWebView* process_of,
                                                                        const WindowLook& look, Hooks hooks) {
  std::unique_ptr<WebWindow> w(new WebWindow(d, std::move(hooks)));

  // The bridge's handler exists only in its own world, where only the bridge's world
  // script runs, in the top frame; WebKit does not tell which frame posted a message,
  // so that is how a message is known to come from the top frame. The same name in the
  // pages' world answers nothing: a frame, or page code going round the bridge, that
  // posts there is refused and the window logs it once.
  w->content_.reset(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(w->content_.get(), kMessageHandler,
                                                                              kBridgeWorld) ||
      !webkit_user_content_manager_register_script_message_handler(w->content_.get(), kMessageHandler)) {
    return std::unexpected("the page bridge could not be registered for the window \"" + d.label + "\"");
  }
  w->connections_.emplace_back(w->content_.get(),
                               g_signal_connect(w->content_.get(), "script-message-with-reply-received::vellumo",
                                                G_CALLBACK(&on_message), w.get()));
  w->connections_.emplace_back(w->content_.get(),
                               g_signal_connect(w->content_.get(), "script-message-received::vellumo",
                                                G_CALLBACK(&on_stray_message), w.get()));
  add_user_script(w->content_.get(), bridge_world_script(), true, kBridgeWorld);
  add_user_script(w->content_.get(), std::string(kPageBridgeScript), true);
  for (const InitScript& s : scripts) add_user_script(w->content_.get(), s.source, s.main_frame_only);

  auto settings = view_settings(look.developer_extras);
  // The window owns the view (a floating reference sunk by the container). A related
  // view takes its context from the view it shares a process with.
  w->view_ = process_of ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", process_of,
                                                       "user-content-manager", w->content_.get(), "settings",
                                                       settings.get(), nullptr))
                        : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                       "user-content-manager", w->content_.get(), "settings",
                                                       settings.get(), nullptr));
  w->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_container_add(GTK_CONTAINER(w->window_), GTK_WIDGET(w->view_));
  gtk_widget_show(GTK_WIDGET(w->view_));
  // Pages take no file drops: the view is no drop target at all.
  gtk_drag_dest_unset(GTK_WIDGET(w->view_));

  GtkWindow* win = w->window_;
  gtk_window_set_title(win, d.title.c_str());
  gtk_window_set_role(win, d.label.c_str());
  gtk_window_set_default_size(win, rounded(d.width), rounded(d.height));
  if (d.min_width > 0 || d.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = rounded(d.min_width);
    geometry.min_height = rounded(d.min_height);
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(win, d.decorations);
  gtk_window_set_keep_above(win, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, d.skip_taskbar);
  gtk_window_set_resizable(win, d.resizable);
  gtk_window_set_deletable(win, d.closable);
  gtk_window_set_accept_focus(win, d.focusable);
  gtk_window_set_focus_on_map(win, d.focus);
  if (d.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (look.icon) gtk_window_set_icon(win, look.icon);

  WebWindow* self = w.get();
  w->connections_.emplace_back(win, g_signal_connect(win, "delete-event", G_CALLBACK(&on_delete), self));
  w->connections_.emplace_back(win, g_signal_connect(win, "destroy", G_CALLBACK(&on_destroy), self));
  w->connections_.emplace_back(win, g_signal_connect(win, "notify::is-active", G_CALLBACK(&on_active), self));
  w->connections_.emplace_back(win, g_signal_connect(win, "hide", G_CALLBACK(&on_hidden), self));
  w->connections_.emplace_back(w->view_,
                               g_signal_connect(w->view_, "button-press-event", G_CALLBACK(&on_button_press), self));
  w->connections_.emplace_back(w->view_,
                               g_signal_connect(w->view_, "decide-policy", G_CALLBACK(&on_decide_policy), self));
  w->connections_.emplace_back(w->view_,
                               g_signal_connect(w->view_, "load-changed", G_CALLBACK(&on_load_changed), self));
  w->connections_.emplace_back(
      w->view_, g_signal_connect(w->view_, "web-process-terminated", G_CALLBACK(&on_web_process_terminated), self));
  w->connections_.emplace_back(w->view_,
                               g_signal_connect(w->view_, "context-menu", G_CALLBACK(&on_context_menu), self));
  w->connections_.push_back(connect_edit_history_keys(w->view_, kBridgeWorld));
  for (SignalConnection& c : keep_focus_in_view(win, w->view_)) w->connections_.push_back(std::move(c));
  for (SignalConnection& c : end_tooltip_on_press(w->view_)) w->connections_.push_back(std::move(c));

  // The X window exists from the start, hidden or not: its id is known at once and
  // the first showing only maps it.
  gtk_widget_realize(GTK_WIDGET(win));
  const std::string uri = page_uri(d.url);
  if (process_of && webkit_web_view_is_loading(process_of)) {
    // The page of the view whose process this one shares is still loading: a second
    // navigation begun in that process now can leave the first page never loaded.
    // This page loads once the other's load has finished.
    g_object_set_data_full(G_OBJECT(w->view_), kPendingUriKey, g_strdup(uri.c_str()), g_free);
    g_signal_connect_object(process_of, "load-changed", G_CALLBACK(&load_when_other_finished), w->view_,
                            static_cast<GConnectFlags>(0));
  } else {
    webkit_web_view_load_uri(w->view_, uri.c_str());
  }
  if (d.visible) w->show_when_loaded();
  return w;
}

// A view drawn before its page has painted anything holds the main thread, up to half a
// second, waiting for the page's first frame; the page's own files, which the main thread
// serves, wait behind that wait, and so the page's first frame with them. A window
// declared visible is therefore shown once its page has loaded, or after kShowLimitMs
// should the load take longer.
void WebWindow::show_when_loaded() {
  show_pending_ = true;
  show_limit_ = g_timeout_add(kShowLimitMs, &WebWindow::on_show_limit, this);
}

void WebWindow::drop_pending_show() {
  show_pending_ = false;
  if (show_limit_ != 0) g_source_remove(show_limit_);
  show_limit_ = 0;
}

void WebWindow::show_as_declared() {
  if (!show_pending_ || gone_) return;
  drop_pending_show();
  if (declaration_.focus) {
    gtk_window_present(window_);
  } else {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

gboolean WebWindow::on_show_limit(gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  me->show_limit_ = 0;
  me->show_as_declared();
  return G_SOURCE_REMOVE;
}

WebWindow::~WebWindow() {
  drop_pending_show();
  if (frame_wait_) g_cancellable_cancel(frame_wait_.get());
  if (reveal_limit_ != 0) g_source_remove(reveal_limit_);
  if (gone_) return;
  gone_ = true;
  connections_.clear();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::destroy() {
  if (gone_) return;
  gtk_widget_destroy(GTK_WIDGET(window_));  // on_destroy hands this object to its owner
}

// ---- signals -----------------------------------------------------------------

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  WindowEvent event{me->label(), WindowEventKind::CloseRequested, false, false};
  if (me->hooks_.on_event) me->hooks_.on_event(event);
  return event.prevent_close ? TRUE : FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  if (me->gone_) return;
  me->end_frame_wait();
  me->gone_ = true;
  me->connections_.clear();
  me->window_ = nullptr;
  me->view_ = nullptr;
  if (me->hooks_.on_destroyed) me->hooks_.on_destroyed(*me);  // `me` is gone after this
}

// X reports that a hidden window lost the focus only once the window manager has moved
// it on, which can be after the window was shown again (an Escape and the hotkey typed
// back to back): that late word belongs to the showing that ended, and taken for the
// new one it would end that at once.
void WebWindow::on_hidden(GtkWidget*, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  me->hidden_with_focus_ = me->active_;
}

void WebWindow::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  const bool active = gtk_window_is_active(me->window_);
  if (active == me->active_) return;
  me->active_ = active;
  const bool hidden_with_focus = std::exchange(me->hidden_with_focus_, false);
  if (!active && hidden_with_focus && gtk_widget_get_visible(GTK_WIDGET(me->window_))) return;
  WindowEvent event{me->label(), WindowEventKind::FocusChanged, active, false};
  if (me->hooks_.on_event) me->hooks_.on_event(event);
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  me->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  return FALSE;  // the page still gets the press
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_own_page(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  PageMessage message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    if (text) message.text = text.get();
  }
  const std::uint64_t held = take_held_number(message.text);
  const char* uri = me->view_ ? webkit_web_view_get_uri(me->view_) : nullptr;
  message.own_page = uri && is_own_page(uri);
  message.reply = std::make_shared<PageReply>(reply, jsc_value_get_context(value), held);
  if (me->hooks_.on_message) me->hooks_.on_message(*me, std::move(message));
  return TRUE;  // answered now or later through the reply
}

void WebWindow::on_stray_message(WebKitUserContentManager*, gpointer, gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  if (me->stray_logged_) return;
  me->stray_logged_ = true;
  platform::log::warn(kLogTarget, "a message to the native side from outside the page bridge was refused in the "
                                  "window \"" + me->label() + "\"");
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* me = static_cast<WebWindow*>(self);
  me->take_page_background();
  // A failed load finishes too.
  me->show_as_declared();
}

// A crashed page would leave a blank window for the rest of the run; load it again.
void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  platform::log::warn(kLogTarget, std::string("the page of the window \"") + me->label() + "\" ended (" +
                                      (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash") +
                                      "); loading it again");
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

// Where a page shows no menu of its own (its rows have one), only the editing items
// of a text field or a selection are offered, a text field's with Undo and Redo;
// with none of them nothing is shown.
gboolean WebWindow::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult* hit, gpointer) {
  keep_editing_items(menu);
  add_edit_history_items(view, menu, hit);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// ---- operations ----------------------------------------------------------------

void WebWindow::run_script(const std::string& script) {
  if (gone_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::take_page_background() {
  if (gone_) return;
  webkit_web_view_evaluate_javascript(view_, kBackgroundProbe, -1, nullptr, nullptr, nullptr, &finish_background,
                                      nullptr);
}

void WebWindow::hide() {
  if (gone_) return;
  end_frame_wait();
  gtk_widget_hide(GTK_WIDGET(window_));
  frame_stale_ = true;
}

void WebWindow::show() {
  if (gone_) return;
  if (std::exchange(frame_stale_, false) && !gtk_widget_get_visible(GTK_WIDGET(window_))) {
    // Shaped before it is mapped: the window manager frames it shaped too. Its updates
    // wait as well: nothing is drawn in it until the fresh frame is in the view.
    CairoRegionPtr nothing(cairo_region_create());
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), nothing.get());
    shapeless_ = true;
    undrawn_ = ref_object(gtk_widget_get_window(GTK_WIDGET(window_)));
    gdk_window_freeze_updates(undrawn_.get());
    frame_wait_.reset(g_cancellable_new());
    // In the bridge's world, out of the page's reach; the view becomes visible to its
    // page with the mapping, and the page draws its next frame only then.
    webkit_web_view_call_async_javascript_function(view_, kNextFrameProbe, -1, nullptr, kBridgeWorld, nullptr,
                                                   frame_wait_.get(), &WebWindow::on_frame_drawn, this);
    reveal_limit_ = g_timeout_add(kFreshFrameLimitMs, &WebWindow::on_reveal_limit, this);
  }
  gtk_widget_show(GTK_WIDGET(window_));
}

GObjectPtr<GdkWindow> WebWindow::end_frame_wait() {
  if (!frame_wait_) return nullptr;
  g_cancellable_cancel(frame_wait_.get());
  frame_wait_.reset();
  if (reveal_limit_ != 0) g_source_remove(reveal_limit_);
  reveal_limit_ = 0;
  take_shape();
  GObjectPtr<GdkWindow> undrawn = std::move(undrawn_);
  if (!undrawn || gdk_window_is_destroyed(undrawn.get())) return nullptr;
  gdk_window_thaw_updates(undrawn.get());
  return undrawn;
}

void WebWindow::reveal() {
  // Drawn now: the frame clock drew a frame as the window was mapped (with nothing of
  // it drawn, its updates held), and would put off the next one until a refresh
  // interval after that.
  if (GObjectPtr<GdkWindow> undrawn = end_frame_wait()) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(undrawn.get(), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

void WebWindow::take_shape() {
  if (std::exchange(shapeless_, false) && window_) gtk_widget_shape_combine_region(GTK_WIDGET(window_), nullptr);
}

void WebWindow::on_frame_drawn(GObject* view, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  GErrorPtr error(raw);
  // Cancelled: the window was revealed, hidden or destroyed meanwhile; `self` may be gone.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* me = static_cast<WebWindow*>(self);
  if (error || !me->frame_wait_) {
    me->reveal();
    return;
  }
  // The fresh frame is on its way to the view. The window takes its shape back now, so
  // that the window manager reshapes its frame while the frame comes: nothing is drawn
  // in it yet, and GDK's windows have no X background, so the screen under it stays as
  // it was until the frame is drawn.
  me->take_shape();
  webkit_web_view_evaluate_javascript(me->view_, kAfterFrameProbe, -1, kBridgeWorld, nullptr, me->frame_wait_.get(),
                                      &WebWindow::on_frame_sent, me);
}

void WebWindow::on_frame_sent(GObject* view, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  GErrorPtr error(raw);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  static_cast<WebWindow*>(self)->reveal();
}

gboolean WebWindow::on_reveal_limit(gpointer self) {
  auto* me = static_cast<WebWindow*>(self);
  me->reveal_limit_ = 0;
  me->reveal();
  return G_SOURCE_REMOVE;
}

void WebWindow::begin_move_drag() {
  if (gone_ || last_press_.button == 0) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                             static_cast<gint>(last_press_.y_root), last_press_.time);
}

void WebWindow::toggle_maximize() {
  if (gone_) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

GObjectPtr<GdkPixbuf> pixbuf_from_rgba(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                       std::size_t size) {
  if (width == 0 || height == 0 || !rgba || size < std::size_t{width} * height * 4) return nullptr;
  GBytesPtr bytes(g_bytes_new(rgba, std::size_t{width} * height * 4));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(width), static_cast<int>(height),
                                                         static_cast<int>(width * 4)));
}

}  // namespace vellumo::shell::gtk
