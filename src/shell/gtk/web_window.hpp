#pragma once
// One of the program's windows: a GtkWindow holding a WebKitWebView of the shared
// web context, built from its declaration. The view runs the page bridge's user
// scripts at document start in its top frame (the one holding the script message
// handler in a script world of its own), then the window's init scripts; it
// refuses navigation away from the program's own pages, new windows and file
// drops. Each view has its own user content manager, so a message tells which
// window sent it. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/window_config.hpp"
#include "shell/gtk/owners.hpp"
#include "shell/kept_answer.hpp"
#include "shell/shell.hpp"

namespace vellumo::shell::gtk {

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const {
    if (r) webkit_script_message_reply_unref(r);
  }
};

// The answers written as JSON, numbered (shell/kept_answer.hpp), and the page's string
// of the last whole one sent: a large answer is then neither copied nor converted
// again for another call that needs it whole. Main thread.
struct KeptAnswer {
  KeptText texts;
  GObjectPtr<JSCValue> value;
};

// The number of the kept text a call's bridge says it holds, taken off the front of
// its message; 0 when it holds none.
std::uint64_t take_held_number(std::string& message);

// The answer channel of one page message. Main thread; the first send counts.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::uint64_t held = 0);
  void send(const std::string& text);
  // Sends {"ok":text}, reusing `kept` when it holds this very text; its number alone
  // when the page's bridge holds it already, what changed when it holds the one before.
  void send_written(const WrittenJson& text, KeptAnswer& kept);

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
  std::uint64_t held_ = 0;
};

// A message from a page: its JSON text, whether the sending view shows one of the
// program's own pages, and its reply.
struct PageMessage {
  std::string text;
  bool own_page = false;
  std::shared_ptr<PageReply> reply;
};

struct WindowLook {
  GdkPixbuf* icon = nullptr;  // borrowed; may be null
  bool developer_extras = false;
};

class WebWindow {
 public:
  // How long a window declared visible waits for its page to load before it shows all
  // the same.
  static constexpr guint kShowLimitMs = 1000;

  struct Hooks {
    std::function<void(WebWindow& window, PageMessage message)> on_message;
    // Close requested and focus changes; the handler may set prevent_close.
    std::function<void(WindowEvent& event)> on_event;
    // The toplevel is being destroyed (by destroy() or a close not prevented). The
    // owner drops this object from inside the call; nothing touches it afterwards.
    std::function<void(WebWindow& window)> on_destroyed;
  };

  // The page runs in the web process of `process_of` (a live view of the same context)
  // when given, else in one the context starts for it.
  static std::expected<std::unique_ptr<WebWindow>, std::string> build(const context::WindowConfig& declaration,
                                                                      const std::vector<InitScript>& scripts,
                                                                      WebKitWebContext* web_context,
                                                                      WebKitWebView* process_of,
                                                                      const WindowLook& look, Hooks hooks);
  // Destroys the toplevel without raising events when it still exists.
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return declaration_.label; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Destroys the toplevel; on_destroyed runs inside the call.
  void destroy();
  // Runs `script` in the page's main world; the result is not awaited.
  void run_script(const std::string& script);
  // The popup's drag region: a move started from the last button press on the page,
  // and maximize toggled.
  void begin_move_drag();
  void toggle_maximize();
  // A window shown or hidden by the program before its page has loaded is not shown
  // again once it has.
  void drop_pending_show();
  // Paints the view, before the page's first frame, in the page's own background.
  void take_page_background();
  // Hides the window. The view keeps the last frame it received while its page goes
  // on (the popup's page empties its search box once it is hidden) but draws no more:
  // shown again, the view would show that old frame until the page's next one came.
  void hide();
  // Shows the window. After hide(), the window is mapped with nothing of it on screen
  // (an empty shape, its updates held) until the view holds a frame its page drew
  // since the showing, or kFreshFrameLimitMs has passed: the first frame anyone sees
  // is the page as it is.
  void show();

 private:
  WebWindow(const context::WindowConfig& declaration, Hooks hooks);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static void on_hidden(GtkWidget*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  // A message posted to the handler's name in the pages' own world (the argument, a
  // WebKitJavascriptResult, is not read).
  static void on_stray_message(WebKitUserContentManager*, gpointer result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_show_limit(gpointer self);
  // Shows a window declared visible once its page has loaded (see build).
  void show_when_loaded();
  void show_as_declared();
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_frame_drawn(GObject* view, GAsyncResult* result, gpointer self);
  static void on_frame_sent(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_reveal_limit(gpointer self);
  // Gives a window shown with an empty shape its own shape back.
  void take_shape();
  // Ends the wait for a fresh frame: the window gets its whole shape back and its
  // updates go on. Returns the window whose updates were held, if any.
  GObjectPtr<GdkWindow> end_frame_wait();
  // Ends the wait and draws the window at once.
  void reveal();
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer self);

  context::WindowConfig declaration_;
  Hooks hooks_;
  GtkWindow* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // a child of window_
  GObjectPtr<WebKitUserContentManager> content_;
  std::vector<SignalConnection> connections_;
  bool active_ = false;
  bool hidden_with_focus_ = false;  // hidden while it had the focus, and no focus word since
  bool gone_ = false;  // the toplevel is destroyed or being destroyed
  bool stray_logged_ = false;
  bool show_pending_ = false;  // declared visible, not shown yet: its page still loads
  guint show_limit_ = 0;       // the timer that shows it all the same
  bool frame_stale_ = false;   // hidden by hide(): the view's frame is from before
  // While shown without its shape: the wait for the page's next frame, and the timer
  // that reveals the window all the same.
  GObjectPtr<GCancellable> frame_wait_;
  guint reveal_limit_ = 0;
  bool shapeless_ = false;         // shown with an empty shape, its own not given back yet
  GObjectPtr<GdkWindow> undrawn_;  // its updates held until the fresh frame is in the view
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
};

// A pixbuf of an RGBA image, row by row from the top; null for an empty image.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                       std::size_t size);

}  // namespace vellumo::shell::gtk
