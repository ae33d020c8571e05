// Copies a text to the CLIPBOARD the way a password manager does: beside the text
// targets it offers "x-kde-passwordManagerHint" holding "secret". It prints OWNER once
// it owns the selection and ends when another program takes it.
//   marked_copy <text>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>

// Claims the selection with a window that is never mapped, then answers conversion requests one at
// a time in a single loop. Each answer stores the data as a property on the requestor's window and
// then sends a SelectionNotify naming that property. Losing the selection returns 0, failing to
// get it returns 1, and bad usage or no display returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: marked_copy <text>\n", stderr);
    return 2;
  }
  const std::string text = argv[1];
  const std::string hint = "secret";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("marked_copy: no X display\n", stderr);
    return 2;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom plain = XInternAtom(display, "text/plain;charset=utf-8", False);
  const Atom marker = XInternAtom(display, "x-kde-passwordManagerHint", False);

  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  // XSetSelectionOwner reports no failure itself, so ownership is read back from the server.
  if (XGetSelectionOwner(display, clipboard) != window) {
    std::fputs("marked_copy: could not own the clipboard\n", stderr);
    return 1;
  }
  std::puts("OWNER");
  // Piped stdout is block-buffered, so without the flush a waiting parent would not see the line
  // while the loop runs.
  std::fflush(stdout);

  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Older requestors may send None as the property; the ICCCM convention is then to use the
    // target atom as its name.
    reply.property = request.property == None ? request.target : request.property;
    if (request.target == targets) {
      const Atom offered[] = {targets, utf8, plain, marker};
      // Format 32 data is passed to Xlib as an array of longs, which Atom matches; 4 counts
      // elements, not bytes.
      XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
    } else if (request.target == utf8 || request.target == plain || request.target == marker) {
      const std::string& value = request.target == marker ? hint : text;
      XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    } else {
      // A property of None tells the requestor that the conversion was refused, for example for
      // STRING.
      reply.property = None;
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }
}
