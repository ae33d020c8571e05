#include "shell/gtk/edit_history.hpp"

#include <gtk/gtk.h>

namespace vellumo::shell::gtk {
namespace {

// Whether the focused element takes typing: WebKit's undo stack is the page's, not
// the field's, so with the focus on a button Undo would take back typing in a field
// the user is not looking at.
constexpr const char* kTypingFocusProbe =
    "(() => { const e = document.activeElement; if (!e) return false;"
    " if (e.isContentEditable) return true;"
    " if (e.tagName === 'TEXTAREA') return !e.readOnly && !e.disabled;"
    " if (e.tagName !== 'INPUT' || e.readOnly || e.disabled) return false;"
    " return ['text', 'search', 'url', 'tel', 'email', 'password', 'number'].includes(e.type); })()";

// The editing command of Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y, else null.
const char* history_command(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_UNDO;
  if (modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_REDO;
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y) return WEBKIT_EDITING_COMMAND_REDO;
  return nullptr;
}

void run_if_typing(GObject* source, GAsyncResult* result, gpointer command) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> typing(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  if (typing && jsc_value_is_boolean(typing.get()) && jsc_value_to_boolean(typing.get())) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(source), static_cast<const char*>(command));
  }
}

// Connected after WebKit's own handler, which takes every key to the page and
// hands back here only the ones nobody took.
gboolean on_key_back(GtkWidget* widget, GdkEventKey* event, gpointer world) {
  const char* command = history_command(event);
  if (!command) return FALSE;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget), kTypingFocusProbe, -1, static_cast<const char*>(world),
                                      nullptr, nullptr, &run_if_typing, const_cast<char*>(command));
  return TRUE;
}

void on_undo_item(GSimpleAction*, GVariant*, gpointer view) {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_UNDO);
}

void on_redo_item(GSimpleAction*, GVariant*, gpointer view) {
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), WEBKIT_EDITING_COMMAND_REDO);
}

// The item holds its action; the action runs on the view while the view lives.
WebKitContextMenuItem* history_item(WebKitWebView* view, const char* name, const char* label, GCallback activate,
                                    bool enabled) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  g_simple_action_set_enabled(action.get(), enabled);
  g_signal_connect_object(action.get(), "activate", activate, view, static_cast<GConnectFlags>(0));
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr);
}

}  // namespace

SignalConnection connect_edit_history_keys(WebKitWebView* view, const char* world) {
  return SignalConnection(view, g_signal_connect_after(view, "key-press-event", G_CALLBACK(&on_key_back),
                                                       const_cast<char*>(world)));
}

void add_edit_history_items(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return;
  // Asked of the undo stack itself, which lives on this side of the web process.
  WebKitEditorState* state = webkit_web_view_get_editor_state(view);
  const bool undo = state && webkit_editor_state_is_undo_available(state);
  const bool redo = state && webkit_editor_state_is_redo_available(state);
  // Inserted from the top: Undo, Redo, then a separator before what WebKit offered.
  if (webkit_context_menu_get_n_items(menu) > 0) {
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
  }
  webkit_context_menu_prepend(menu, history_item(view, "text-redo", "_Redo", G_CALLBACK(&on_redo_item), redo));
  webkit_context_menu_prepend(menu, history_item(view, "text-undo", "_Undo", G_CALLBACK(&on_undo_item), undo));
}

}  // namespace vellumo::shell::gtk
