/*
 * Shows a crash report in a plain Xlib window. ShowCrashBox opens the default display and runs a
 * Box on it. Box splits the report into drawable lines, sizes the window from the "fixed" font's
 * text extent clamped to the screen, and sets window-manager properties. It then loops over
 * events: it redraws on expose, tracks resizes so the button's position follows, and ends on an OK
 * click, one of four keys, or the window manager's delete message.
 */
#include "diag/crashbox/crash_box_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace vnt::diag {
namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;

// The report as lines to draw: line ends (CR LF, LF, a lone CR) split, tabs expanded.
std::vector<std::string> ReportLines(const std::string& report) {
  // Starts with one empty line so that text before the first line end has somewhere to go and an
  // empty report still yields one line.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < report.size(); ++i) {
    const char c = report[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as a single break, so "a\r\nb" gives {"a","b"}, while "a\r\rb" gives
      // {"a","","b"}.
      if (c == '\r' && i + 1 < report.size() && report[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (c == '\t') {
      // Pads to the next multiple of eight columns: a 3-character line gets 5 spaces and an empty
      // line gets 8, which is how the register lines' leading tab is drawn.
      lines.back().append(8 - lines.back().size() % 8, ' ');
    } else {
      lines.back().push_back(c);
    }
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

unsigned long NamedColor(Display* display, const char* name, unsigned long fallback) {
  XColor exact;
  XColor screen;
  Colormap map = DefaultColormap(display, DefaultScreen(display));
  // XAllocNamedColor returns zero when the name is unknown or no cell can be allocated; otherwise
  // `screen` holds the closest pixel the colormap could give.
  return XAllocNamedColor(display, map, name, &screen, &exact) ? screen.pixel : fallback;
}

class Box {
 public:
  Box(Display* display, const std::string& report)
      : display_(display), lines_(ReportLines(report)) {}

  int Run() {
    const int screen = DefaultScreen(display_);
    // Without the font nothing is created and Run returns 1.
    font_ = XLoadQueryFont(display_, "fixed");
    if (font_ == nullptr) return 1;
    // Two pixels of spacing between lines.
    line_height_ = font_->ascent + font_->descent + 2;
    int text_width = 0;
    for (const std::string& line : lines_) {
      text_width =
          std::max(text_width, XTextWidth(font_, line.data(), static_cast<int>(line.size())));
    }
    const int text_height = line_height_ * static_cast<int>(lines_.size());
    // Three margins (left, icon to text, right) plus the icon and the widest line, capped 40
    // pixels short of the screen; a 600-pixel line gives 48 + 32 + 600 = 680.
    width_ = std::min(kMargin * 3 + kIconSize + text_width, DisplayWidth(display_, screen) - 40);
    // At least 120 pixels, so the OK button and its two margins always fit.
    width_ = std::max(width_, kButtonWidth + kMargin * 2);
    // Draw stops drawing lines that would reach the button, so a report taller than the screen is
    // cut rather than scrolled.
    height_ = std::min(kMargin * 3 + std::max(text_height, kIconSize) + kButtonHeight,
                       DisplayHeight(display_, screen) - 40);

    black_ = BlackPixel(display_, screen);
    white_ = WhitePixel(display_, screen);
    // The window background; it falls back to white, and the icon red falls back to black, when
    // the named colour cannot be allocated.
    face_ = NamedColor(display_, "gray85", white_);
    red_ = NamedColor(display_, "red3", black_);
    // Centred on the screen.
    const int left = std::max(0, (DisplayWidth(display_, screen) - width_) / 2);
    const int top = std::max(0, (DisplayHeight(display_, screen) - height_) / 2);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), left, top,
                                  static_cast<unsigned>(width_), static_cast<unsigned>(height_), 1,
                                  black_, face_);
    // SetProperties reads the window's attributes, so it must come after the window is created.
    SetProperties();
    // StructureNotifyMask is what delivers the ConfigureNotify and DestroyNotify events handled
    // below.
    XSelectInput(display_, window_,
                 ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSetFont(display_, gc_, font_->fid);
    XMapRaised(display_, window_);

    for (bool open = true; open;) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case Expose:
          // Only the last Expose of a series has count 0, so the whole window is redrawn once per
          // series.
          if (event.xexpose.count == 0) Draw();
          break;
        case DestroyNotify:
          if (event.xdestroywindow.window == window_) return 0;  // closed by someone else
          break;
        case ConfigureNotify:
          // Keeping the new size makes ButtonX and ButtonY, and so both the hit test and Draw,
          // follow a resize.
          width_ = event.xconfigure.width;
          height_ = event.xconfigure.height;
          break;
        case KeyPress: {
          // Index 0 gives the unshifted keysym, so the four keys match whatever modifiers are
          // held.
          const KeySym key = XLookupKeysym(&event.xkey, 0);
          if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space)
            open = false;
          break;
        }
        case ButtonPress: {
          // Coordinates relative to the button's top-left corner; a click counts when it lies 0 to
          // 87 across and 0 to 25 down.
          const int x = event.xbutton.x - ButtonX();
          const int y = event.xbutton.y - ButtonY();
          if (x >= 0 && x < kButtonWidth && y >= 0 && y < kButtonHeight) open = false;
          break;
        }
        case ClientMessage:
          // The window manager sends this ClientMessage, with the protocol atom in l[0], because
          // WM_DELETE_WINDOW was registered in SetProperties.
          if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window_) open = false;
          break;
        default:
          break;
      }
    }
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XFreeFont(display_, font_);
    return 0;
  }

 private:
  // Centred horizontally, one margin above the bottom edge.
  int ButtonX() const { return (width_ - kButtonWidth) / 2; }
  int ButtonY() const { return height_ - kMargin - kButtonHeight; }

  void SetProperties() {
    // WM_NAME for older window managers; _NET_WM_NAME below carries the same caption as UTF-8.
    XStoreName(display_, window_, kCrashBoxCaption);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const std::string caption = kCrashBoxCaption;
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(caption.data()),
                    static_cast<int>(caption.size()));
    XClassHint class_hint;
    // Writable arrays, because XClassHint's fields are non-const char pointers.
    char name[] = "vantrel-crashbox";
    char class_name[] = "Vantrel";
    class_hint.res_name = name;
    class_hint.res_class = class_name;
    XSetClassHint(display_, window_, &class_hint);
    delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    // Registering the protocol makes the close button send a message to the loop instead of the
    // window manager cutting the connection.
    XSetWMProtocols(display_, window_, &delete_window_, 1);
    // A dialog kept above the other windows, as a system-modal box is.
    const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    const Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
    // PPosition with the current position asks the window manager to keep the centred placement;
    // the minimum size keeps the button reachable.
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    hints.x = attributes.x;
    hints.y = attributes.y;
    hints.min_width = kButtonWidth + kMargin * 2;
    hints.min_height = kButtonHeight + kMargin * 2;
    XSetWMNormalHints(display_, window_, &hints);
  }

  void Draw() {
    XClearWindow(display_, window_);
    // The error icon: a red disc with a white cross.
    XSetForeground(display_, gc_, red_);
    // Arc angles are in 64ths of a degree, so 360 * 64 is a full disc.
    XFillArc(display_, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
    XSetForeground(display_, gc_, white_);
    XSetLineAttributes(display_, gc_, 3, LineSolid, CapRound, JoinRound);
    // The cross runs 10 pixels inside the icon square, from (26,26) to (38,38) and across.
    const int a = kMargin + 10;
    const int b = kMargin + kIconSize - 10;
    XDrawLine(display_, window_, gc_, a, a, b, b);
    XDrawLine(display_, window_, gc_, a, b, b, a);
    // Back to one-pixel lines for the button outline drawn below.
    XSetLineAttributes(display_, gc_, 1, LineSolid, CapButt, JoinMiter);

    XSetForeground(display_, gc_, black_);
    const int x = kMargin * 2 + kIconSize;
    // Y is a baseline, so the first line starts one ascent below the top margin.
    int y = kMargin + font_->ascent;
    for (const std::string& line : lines_) {
      if (y > ButtonY() - kMargin / 2) break;
      XDrawString(display_, window_, gc_, x, y, line.data(), static_cast<int>(line.size()));
      y += line_height_;
    }

    XSetForeground(display_, gc_, white_);
    XFillRectangle(display_, window_, gc_, ButtonX(), ButtonY(), kButtonWidth, kButtonHeight);
    XSetForeground(display_, gc_, black_);
    // XDrawRectangle covers width + 1 pixels, hence the - 1 to match the filled rectangle.
    XDrawRectangle(display_, window_, gc_, ButtonX(), ButtonY(), kButtonWidth - 1,
                   kButtonHeight - 1);
    const char* ok = "OK";
    const int ok_width = XTextWidth(font_, ok, 2);
    // Puts the baseline so that the text's ascent-to-descent span is centred in the button.
    XDrawString(display_, window_, gc_, ButtonX() + (kButtonWidth - ok_width) / 2,
                ButtonY() + (kButtonHeight + font_->ascent - font_->descent) / 2, ok, 2);
  }

  Display* display_;
  std::vector<std::string> lines_;
  XFontStruct* font_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
  Atom delete_window_ = 0;
  int line_height_ = 0;
  int width_ = 0;
  int height_ = 0;
  unsigned long black_ = 0;
  unsigned long white_ = 0;
  unsigned long face_ = 0;
  unsigned long red_ = 0;
};

}  // namespace

// Returns 1 when no display can be opened; otherwise it returns Run's result.
int ShowCrashBox(const std::string& report) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int result = Box(display, report).Run();
  XCloseDisplay(display);
  return result;
}

}  // namespace vnt::diag
