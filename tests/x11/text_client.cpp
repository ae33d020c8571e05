// A small X client with a text field, for the desktop tests: it pastes the
// CLIPBOARD's text on Ctrl+V and reports on standard output, one line each:
//   WINDOW <id>        once the window is mapped
//   FOCUS              when it gets the keyboard focus
//   TEXT <hex>         the field's whole content after each paste (UTF-8 as hex)
//   ENTER              on Return
//   KEY <keysym>       every key pressed in it but a modifier, as the keysym's name with
//                      "ctrl+" before it while Ctrl is held ("a", "ctrl+v", "Return")
//   SYNC               once it heard its window's VELLUMO_TEXT_CLIENT_SYNC property change:
//                      every event X sent it before that change was reported before it
// Started with --events, it also reports every key event as X gave it, modifiers too:
//   EVENT <down|up> <keysym> <state>   the keysym's name with no modifier applied, and
//                      the event's modifier state in hex ("EVENT down x 0x0")
// Started with --paste-after MS, it waits MS milliseconds between a Ctrl+V and asking
// for the clipboard, as a program the machine's load holds back does; keys that come
// meanwhile wait in its queue.
// It sets WM_CLASS ("vellumo-text-client", "VellumoTextClient") and _NET_WM_PID.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Shortcut matching as toolkits do it: a key that types a Latin letter in the
// current layout is that letter (so Ctrl plus the key that types "k" on Dvorak is
// Ctrl+K, whatever it types on another layout); a key that types a non-Latin
// character matches the Latin letter it carries in another group.
bool is_v(Display* display, const XKeyEvent& key) {
  KeySym sym = NoSymbol;
  char buffer[16];
  XKeyEvent copy = key;
  XLookupString(&copy, buffer, sizeof buffer, &sym, nullptr);
  const KeySym lower = (sym >= XK_A && sym <= XK_Z) ? sym - XK_A + XK_a : sym;
  if (lower >= XK_a && lower <= XK_z) return lower == XK_v;
  for (int group = 0; group < 4; ++group)
    if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), group, 0) == XK_v) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool events = false;
  int paste_after_ms = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--events") events = true;
    if (arg == "--paste-after" && i + 1 < argc) paste_after_ms = std::atoi(argv[++i]);
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("text client: no X display\n", stderr);
    return 2;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 300, 80, 1, 0, 0xFFFFFF);
  XSelectInput(display, window,
               KeyPressMask | (events ? KeyReleaseMask : 0) | FocusChangeMask | StructureNotifyMask | PropertyChangeMask);
  XClassHint hint{const_cast<char*>("vellumo-text-client"), const_cast<char*>("VellumoTextClient")};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, "text client");
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  XSetWMHints(display, window, &wm);
  XMapWindow(display, window);

  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "TEXT_CLIENT_PASTE", False);
  const Atom sync = XInternAtom(display, "VELLUMO_TEXT_CLIENT_SYNC", False);
  std::string field;

  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapNotify: {
        char id[32];
        std::snprintf(id, sizeof id, "WINDOW %lu", window);
        say(id);
        break;
      }
      case FocusIn:
        say("FOCUS");
        break;
      case KeyRelease:
      case KeyPress: {
        if (events) {
          const char* name = XKeysymToString(XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0));
          char state[16];
          std::snprintf(state, sizeof state, "0x%x", event.xkey.state);
          say(std::string("EVENT ") + (event.type == KeyPress ? "down " : "up ") + (name ? name : "?") + " " + state);
        }
        if (event.type == KeyRelease) break;
        KeySym sym = NoSymbol;
        char buffer[16];
        XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
        if (!IsModifierKey(sym)) {
          const char* name = XKeysymToString(sym);
          say(std::string("KEY ") + ((event.xkey.state & ControlMask) ? "ctrl+" : "") + (name ? name : "?"));
        }
        if (sym == XK_Return) {
          say("ENTER");
        } else if ((event.xkey.state & ControlMask) && is_v(display, event.xkey)) {
          if (paste_after_ms > 0) usleep(static_cast<useconds_t>(paste_after_ms) * 1000);
          XConvertSelection(display, clipboard, utf8, property, window, event.xkey.time);
        }
        break;
      }
      case PropertyNotify:
        if (event.xproperty.atom == sync && event.xproperty.state == PropertyNewValue) say("SYNC");
        break;
      case SelectionNotify: {
        if (event.xselection.property == None) {
          say("TEXT-REFUSED");
          break;
        }
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
          field.append(reinterpret_cast<const char*>(data), count);
          XFree(data);
        }
        say("TEXT " + hex(field));
        break;
      }
      default:
        break;
    }
  }
}
