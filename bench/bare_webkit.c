/* The yardstick of the desktop benchmarks: a bare WebKitGTK program. It opens N
 * windows (1 when no argument is given), each holding one WebKitWebView that loads a
 * blank page, and prints "READY" on standard output once every window is mapped and
 * every page has loaded. It runs until it is terminated.
 *
 *   bare_webkit [views]
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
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

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const int views = argc > 1 ? atoi(argv[1]) : 1;
  if (views < 1) return 2;
  pending = 2 * views;
  for (int i = 0; i < views; ++i) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    GtkWidget *view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", NULL);
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
