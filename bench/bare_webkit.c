/* The yardstick of the desktop benchmarks: a bare WebKitGTK program. It opens N
 * windows (1 when no argument is given), each holding one WebKitWebView that loads a
 * blank page, and prints "READY" on standard output once every window is mapped and
 * every page has loaded. It runs until it is terminated.
 *
 *   bare_webkit [views] [--never] [--text FILE] [--switch MS]
 *
 * --never draws the views without hardware acceleration, as the program's own views
 * are drawn (src/shell/gtk/web_window.cpp). --text FILE makes the page the typing
 * benchmark's yardstick instead of a blank page: a 1000x800 window holding a title
 * box and a text box with the file's text, placed where the manager's editor has
 * its title and text (the benchmark clicks the same points in both). --switch MS makes
 * the page the quick-switch yardstick: a text box at (100, 100) and a button at
 * (100, 200), each input event in the box costing MS ms of script; a click on the
 * button reads the box, and 1 s later the page's title becomes "RESULT {json}" (the
 * box at the click, the box then, the keys that reached another element), which is
 * printed on standard output. With --keep-focus a press on the button leaves the focus
 * in the box.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static int pending;

static void one_done(void) {
  if (--pending == 0) {
    fputs("READY\n", stdout);
    fflush(stdout);
  }
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) one_done();
}

static gboolean on_map(GtkWidget *widget, GdkEvent *event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  one_done();
  return FALSE;
}

/* The text-box page: the boxes sit where the manager's editor has its title field and
 * its text area, in the fonts and line height the editor uses. */
static char *text_page(const char *file) {
  gchar *text = NULL;
  if (!g_file_get_contents(file, &text, NULL, NULL)) return NULL;
  gchar *escaped = g_markup_escape_text(text, -1);
  g_free(text);
  char *page = g_strdup_printf(
      "<!doctype html><html><body style=\"margin:0;background:#fff\">"
      "<input value=\"Bench target\" spellcheck=\"false\" style=\"position:absolute;left:300px;top:64px;"
      "width:600px;height:36px;box-sizing:border-box;padding:4px;border:0;font:600 18px/28px sans-serif\">"
      "<textarea spellcheck=\"false\" style=\"position:absolute;left:300px;top:156px;width:680px;height:218px;"
      "box-sizing:border-box;padding:8px 12px;resize:none;font:13px/20px monospace\">%s</textarea>"
      "</body></html>",
      escaped);
  g_free(escaped);
  return page;
}

/* The quick-switch page: keys typed fast into the box, then a click on the button at
 * once. Keys still queued in the UI process when the click is handled reach the page
 * after it. */
static char *switch_page(int work_ms, gboolean keep) {
  return g_strdup_printf(
      "<!doctype html><html><body style=\"margin:0;background:#fff\">"
      "<input id=t spellcheck=false style=\"position:absolute;left:100px;top:100px;width:400px;height:30px\">"
      "<button id=b style=\"position:absolute;left:100px;top:200px;width:200px;height:40px\">Other</button>"
      "<script>"
      "const t=document.getElementById('t'),b=document.getElementById('b');let atClick=null,elsewhere=0,after=0;"
      "t.addEventListener('input',()=>{const end=performance.now()+%d;while(performance.now()<end);"
      "if(atClick!==null)after++;});"
      "document.addEventListener('keydown',e=>{if(atClick!==null&&e.target!==t)elsewhere++;},true);"
      "if(%d)b.addEventListener('mousedown',e=>e.preventDefault());"
      "b.addEventListener('click',()=>{atClick=t.value;setTimeout(()=>{document.title='RESULT '+"
      "JSON.stringify({atClick,final:t.value,inBoxAfterClick:after,elsewhere});},1000);});"
      "</script></body></html>",
      work_ms, keep ? 1 : 0);
}

static void on_title(GObject *view, GParamSpec *spec, gpointer data) {
  (void)spec;
  (void)data;
  const char *title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title && strncmp(title, "RESULT ", 7) == 0) {
    printf("%s\n", title);
    fflush(stdout);
  }
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  int views = 1;
  gboolean never = FALSE;
  const char *text_file = NULL;
  int switch_ms = -1;
  gboolean keep = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--never") == 0) never = TRUE;
    else if (strcmp(argv[i], "--text") == 0 && i + 1 < argc) text_file = argv[++i];
    else if (strcmp(argv[i], "--switch") == 0 && i + 1 < argc) switch_ms = atoi(argv[++i]);
    else if (strcmp(argv[i], "--keep-focus") == 0) keep = TRUE;
    else views = atoi(argv[i]);
  }
  if (views < 1) return 2;
  char *page = switch_ms >= 0 ? switch_page(switch_ms, keep) : text_file ? text_page(text_file) : NULL;
  if (text_file && !page) return 2;
  pending = 2 * views;
  for (int i = 0; i < views; ++i) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_role(GTK_WINDOW(window), "bare");
    if (page) gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    else gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    GtkWidget *view = webkit_web_view_new();
    if (never) {
      WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page ? page : "<!doctype html><html><body></body></html>", NULL);
    gtk_widget_show_all(window);
  }
  gtk_main();
  g_free(page);
  return 0;
}
