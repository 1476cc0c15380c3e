// The real X server behind XApi: Xlib, the XTest extension and XKB.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/x11/x_api.h"

namespace vnt {
namespace {

// Errors on our own connections (a window that vanished between two requests) are
// ignored, except that a failed key grab is noted for the connection; the loss of one of
// them is ignored too (each marks itself lost); errors on other connections go to the
// handlers that were installed before. The registry is never destroyed: connections held
// by process-wide objects close at exit, after ordinary static objects are gone.
struct DisplayRegistry {
  std::mutex mutex;
  std::map<Display*, std::atomic<int>*> own;  // connection -> its first key-grab error
  XErrorHandler previous = nullptr;
  XIOErrorHandler previous_io = nullptr;
};

DisplayRegistry& Registry() {
  static DisplayRegistry* registry = new DisplayRegistry;
  return *registry;
}

int IgnoreOwnErrors(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    if (auto it = Registry().own.find(display); it != Registry().own.end()) {
      if (error->request_code == X_GrabKey) {
        int none = 0;
        it->second->compare_exchange_strong(none, error->error_code);
      }
      return 0;
    }
    previous = Registry().previous;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

// Xlib's default ends the process when a connection is lost.
int IgnoreOwnConnectionLoss(Display* display) {
  XIOErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    if (Registry().own.contains(display)) return 0;
    previous = Registry().previous_io;
  }
  return previous != nullptr ? previous(display) : 0;
}

void RegisterDisplay(Display* display, std::atomic<int>* grab_error) {
  DisplayRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.own.empty()) {
    XErrorHandler previous = XSetErrorHandler(IgnoreOwnErrors);
    if (previous != IgnoreOwnErrors) registry.previous = previous;
    XIOErrorHandler previous_io = XSetIOErrorHandler(IgnoreOwnConnectionLoss);
    if (previous_io != IgnoreOwnConnectionLoss) registry.previous_io = previous_io;
  }
  registry.own.emplace(display, grab_error);
}

void UnregisterDisplay(Display* display) {
  DisplayRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.own.erase(display);
}

class XlibApi final : public XApi {
 public:
  XlibApi(Display* display, int xkb_event_base)
      : display_(display), xkb_event_base_(xkb_event_base) {
    RegisterDisplay(display_, &grab_error_);
    root_ = DefaultRootWindow(display_);
    // Losing the server (it stopped, the session ended) must not end the program, as
    // Xlib's default does: the connection is marked lost and every later call answers
    // "nothing" at once.
    XSetIOErrorExitHandler(display_, &XlibApi::OnConnectionLost, this);
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
  }

  ~XlibApi() override {
    if (!lost_) XSync(display_, False);
    XCloseDisplay(display_);
    UnregisterDisplay(display_);
  }

  XKeyboardMap ReadKeyboardMap() override {
    if (lost_) return {};
    XKeyboardMap result;
    XkbDescPtr xkb =
        XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (xkb == nullptr) return result;
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    result.current_group = state.group;
    result.min_keycode = xkb->min_key_code;
    result.max_keycode = xkb->max_key_code;
    const unsigned num_lock = NumLockMask(xkb);
    const unsigned excluded = LockMask | num_lock;

    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
      const int groups = XkbKeyNumGroups(xkb, keycode);
      const unsigned char info = XkbKeyGroupInfo(xkb, keycode);
      XKeyGroups& key_groups = result.groups[keycode];
      key_groups.count = static_cast<uint8_t>(groups);
      switch (XkbOutOfRangeGroupAction(info)) {
        case XkbClampIntoRange:
          key_groups.overflow = XGroupOverflow::kClamp;
          break;
        case XkbRedirectIntoRange:
          key_groups.overflow = XGroupOverflow::kRedirect;
          key_groups.redirect_to = static_cast<uint8_t>(XkbOutOfRangeGroupNumber(info));
          break;
        default:
          key_groups.overflow = XGroupOverflow::kWrap;
      }
      bool any_symbol = false;
      for (int group = 0; group < groups; ++group) {
        XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, group);
        for (int level = 0; level < type->num_levels; ++level) {
          const KeySym keysym = XkbKeySymEntry(xkb, keycode, level, group);
          if (keysym == NoSymbol) continue;
          any_symbol = true;
          // The fewest modifiers that select this level, never through Lock or NumLock.
          int best_bits = level == 0 ? 0 : 99;
          unsigned best_mask = 0;
          for (int e = 0; e < type->map_count; ++e) {
            const XkbKTMapEntryRec& entry = type->map[e];
            if (!entry.active || entry.level != level) continue;
            const unsigned mask = entry.mods.mask;
            if ((mask & excluded) != 0) continue;
            const int bits = __builtin_popcount(mask);
            if (bits < best_bits) {
              best_bits = bits;
              best_mask = mask;
            }
          }
          if (best_bits == 99) continue;
          result.slots.push_back({static_cast<uint8_t>(keycode), static_cast<uint8_t>(group),
                                  static_cast<uint8_t>(level), static_cast<uint32_t>(keysym),
                                  static_cast<uint8_t>(best_mask)});
        }
      }
      if (!any_symbol) result.unused_keycodes.push_back(static_cast<uint8_t>(keycode));
      const unsigned char mods = xkb->map->modmap[keycode];
      for (int bit = 0; bit < 8; ++bit) {
        if ((mods >> bit) & 1) result.modifier_keys[bit].push_back(static_cast<uint8_t>(keycode));
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return result;
  }

  void FakeKey(uint8_t keycode, bool down) override {
    if (lost_) return;
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  std::array<uint8_t, 32> QueryKeymap() override {
    if (lost_) return {};
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::array<uint8_t, 32> result{};
    std::memcpy(result.data(), keys, sizeof keys);
    return result;
  }

  unsigned LockedModifiers() override {
    if (lost_) return 0;
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return state.locked_mods;
  }

  void LockModifiers(unsigned affect, unsigned values) override {
    if (lost_) return;
    XkbLockModifiers(display_, XkbUseCoreKbd, affect, values);
    XFlush(display_);
  }

  void SetKeycodeSymbol(uint8_t keycode, uint32_t keysym) override {
    if (lost_) return;
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, keycode, 2, symbols, 1);
    XFlush(display_);
  }

  std::vector<XMapChange> TakeMapChanges() override {
    if (lost_) return {};
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      SetAside(event);
    }
    std::vector<XMapChange> changes;
    changes.swap(map_changes_);
    return changes;
  }

  void Sync() override {
    if (!lost_) XSync(display_, False);
  }

  bool Alive() override {
    // Reading what the server sent notices a closed connection.
    if (!lost_) XPending(display_);
    return !lost_;
  }

  unsigned long ActiveWindow() override {
    if (lost_) return 0;
    const std::vector<unsigned long> active = WindowListProperty(root_, "_NET_ACTIVE_WINDOW");
    if (!active.empty()) return active.front();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
  }

  std::vector<unsigned long> ClientList() override {
    if (lost_) return {};
    return WindowListProperty(root_, "_NET_CLIENT_LIST");
  }

  std::vector<unsigned long> TopLevelWindows() override {
    if (lost_) return {};
    std::vector<unsigned long> windows;
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root_, &root_return, &parent, &children, &count) != 0) {
      windows.assign(children, children + count);
      if (children != nullptr) XFree(children);
    }
    return windows;
  }

  bool HasWindowManager() override {
    if (lost_) return false;
    const std::vector<unsigned long> check = WindowListProperty(root_, "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && check.front() != 0;
  }

  std::optional<std::string> WindowTitle(unsigned long window) override {
    if (lost_) return std::nullopt;
    const Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, net_wm_name, 0, 4096, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      std::string title;
      if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      if (type == utf8 && format == 8) return title;
    }
    XTextProperty text{};
    if (XGetWMName(display_, window, &text) == 0 || text.value == nullptr) return std::nullopt;
    std::optional<std::string> title;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && count > 0 &&
        list != nullptr) {
      title = std::string(list[0]);
    } else if (text.format == 8) {
      title = std::string(reinterpret_cast<char*>(text.value), text.nitems);
    }
    if (list != nullptr) XFreeStringList(list);
    XFree(text.value);
    return title;
  }

  void RequestActivation(unsigned long window) override {
    if (lost_) return;
    const std::vector<unsigned long> desktop =
        WindowListProperty(window, "_NET_WM_DESKTOP", XA_CARDINAL);
    const std::vector<unsigned long> current =
        WindowListProperty(root_, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    if (!desktop.empty() && !current.empty() && desktop.front() != 0xFFFFFFFFul &&
        desktop.front() != current.front()) {
      SendRootMessage(root_, "_NET_CURRENT_DESKTOP", {desktop.front(), CurrentTime, 0});
    }
    // Source 2: a tool acting for the user, which window managers honour without their
    // focus-stealing checks.
    SendRootMessage(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, ActiveWindow()});
    XFlush(display_);
  }

  void RaiseAndFocus(unsigned long window) override {
    if (lost_) return;
    XMapRaised(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XFlush(display_);
  }

  void GrabKey(uint8_t keycode, unsigned modifiers) override {
    if (lost_) return;
    XGrabKey(display_, keycode, modifiers, root_, False, GrabModeAsync, GrabModeAsync);
    XFlush(display_);
  }

  void UngrabKey(uint8_t keycode, unsigned modifiers) override {
    if (lost_) return;
    XUngrabKey(display_, keycode, modifiers, root_);
    XFlush(display_);
  }

  int SyncGrabErrors() override {
    if (!lost_) XSync(display_, False);
    return grab_error_.exchange(0);
  }

  int ConnectionFd() override { return lost_ ? -1 : ConnectionNumber(display_); }

  int PendingEvents() override {
    if (lost_) return 0;
    return static_cast<int>(key_presses_.size()) + XPending(display_);
  }

  int QueuedEvents() override {
    if (lost_) return 0;
    return static_cast<int>(key_presses_.size()) + XEventsQueued(display_, QueuedAlready);
  }

  std::optional<XKeyPress> NextEvent() override {
    if (lost_) return std::nullopt;
    if (!key_presses_.empty()) {
      const XKeyPress press = key_presses_.front();
      key_presses_.pop_front();
      return press;
    }
    if (XPending(display_) == 0) return std::nullopt;
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress) {
      return XKeyPress{static_cast<uint8_t>(event.xkey.keycode), event.xkey.state};
    }
    SetAside(event);
    return std::nullopt;
  }

  unsigned ModifierMaskOf(uint32_t keysym) override {
    if (lost_) return 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (map == nullptr) return 0;
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
        if (keycode != 0 && KeyCarries(keycode, keysym)) mask |= 1u << modifier;
      }
    }
    XFreeModifiermap(map);
    return mask;
  }

  uint8_t KeysymToKeycode(uint32_t keysym) override {
    if (lost_) return 0;
    return XKeysymToKeycode(display_, keysym);
  }

 private:
  static void OnConnectionLost(Display* /*display*/, void* self) {
    static_cast<XlibApi*>(self)->lost_ = true;
  }

  // Sorts an event read by a call that was not asking for it: key presses wait for
  // NextEvent, keyboard map changes for TakeMapChanges; the rest is of no use.
  void SetAside(const XEvent& event) {
    if (event.type == KeyPress) {
      // Nobody reads key presses while no hot key is grabbed: keep only the latest ones.
      if (key_presses_.size() >= kMaxKeyPresses) key_presses_.pop_front();
      key_presses_.push_back(
          {static_cast<uint8_t>(event.xkey.keycode), static_cast<unsigned>(event.xkey.state)});
      return;
    }
    if (event.type == MappingNotify) {
      if (event.xmapping.request == MappingKeyboard) {
        map_changes_.push_back({false, static_cast<uint8_t>(event.xmapping.first_keycode),
                                static_cast<uint8_t>(event.xmapping.count)});
      } else if (event.xmapping.request == MappingModifier) {
        map_changes_.push_back({true, 0, 0});
      }
      return;
    }
    if (event.type != xkb_event_base_) return;
    const auto* any = reinterpret_cast<const XkbAnyEvent*>(&event);
    if (any->xkb_type == XkbNewKeyboardNotify) {
      map_changes_.push_back({true, 0, 0});
    } else if (any->xkb_type == XkbMapNotify) {
      const auto* map = reinterpret_cast<const XkbMapNotifyEvent*>(&event);
      if (map->changed & (XkbKeyTypesMask | XkbVirtualModsMask)) {
        map_changes_.push_back({true, 0, 0});
        return;
      }
      if (map->changed & XkbKeySymsMask) {
        map_changes_.push_back({false, static_cast<uint8_t>(map->first_key_sym),
                                static_cast<uint8_t>(map->num_key_syms)});
      }
      if (map->changed & XkbModifierMapMask) {
        map_changes_.push_back({false, static_cast<uint8_t>(map->first_modmap_key),
                                static_cast<uint8_t>(map->num_modmap_keys)});
      }
    }
  }

  // Whether a key carries keysym at any level of its first group.
  bool KeyCarries(KeyCode keycode, uint32_t keysym) {
    for (int level = 0; level < 4; ++level) {
      if (XkbKeycodeToKeysym(display_, keycode, 0, level) == keysym) return true;
    }
    return false;
  }

  unsigned NumLockMask(XkbDescPtr xkb) {
    const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
    if (num_lock == 0 || xkb->map == nullptr || xkb->map->modmap == nullptr) return Mod2Mask;
    const unsigned mask = xkb->map->modmap[num_lock];
    return mask != 0 ? mask : Mod2Mask;
  }

  std::vector<unsigned long> WindowListProperty(Window window, const char* name,
                                                Atom wanted = XA_WINDOW) {
    std::vector<unsigned long> values;
    const Atom property = XInternAtom(display_, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 65536, False, wanted, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + items);
      }
      XFree(data);
    }
    return values;
  }

  void SendRootMessage(Window window, const char* type, std::initializer_list<unsigned long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display_;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, type, False);
    event.xclient.format = 32;
    int i = 0;
    for (unsigned long value : data) event.xclient.data.l[i++] = static_cast<long>(value);
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  static constexpr size_t kMaxKeyPresses = 64;

  Display* display_;
  std::atomic<bool> lost_{false};
  std::atomic<int> grab_error_{0};
  int xkb_event_base_;
  Window root_ = 0;
  std::deque<XKeyPress> key_presses_;
  std::vector<XMapChange> map_changes_;
};

}  // namespace

std::unique_ptr<XApi> OpenXDisplay() {
  int event_base = 0;
  int error_base = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  int reason = 0;
  Display* display = XkbOpenDisplay(nullptr, &event_base, &error_base, &major, &minor, &reason);
  if (display == nullptr) return nullptr;
  int xtest_event = 0;
  int xtest_error = 0;
  int xtest_major = 0;
  int xtest_minor = 0;
  if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &xtest_major, &xtest_minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XlibApi>(display, event_base);
}

}  // namespace vnt
