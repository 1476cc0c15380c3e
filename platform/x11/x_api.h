#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vnt {

// One symbol of the keyboard map: what a keycode types in one group at one shift level,
// and the real modifiers (X modifier mask bits) that select that level.
struct XKeySlot {
  uint8_t keycode = 0;
  uint8_t group = 0;  // 0-based
  uint8_t level = 0;  // 0-based
  uint32_t keysym = 0;
  uint8_t modifiers = 0;
  bool operator==(const XKeySlot&) const = default;
};

// How a key with fewer groups than the current group picks one of its own.
enum class XGroupOverflow : uint8_t { kWrap, kClamp, kRedirect };

struct XKeyGroups {
  uint8_t count = 0;
  XGroupOverflow overflow = XGroupOverflow::kWrap;
  uint8_t redirect_to = 0;
};

// The keyboard as the X server describes it right now.
struct XKeyboardMap {
  uint8_t min_keycode = 8;
  uint8_t max_keycode = 255;
  uint8_t current_group = 0;  // the effective group of the keyboard state
  // Every symbol with the fewest modifiers that reach it. Levels that can only be
  // reached with Lock or NumLock in the mask are left out.
  std::vector<XKeySlot> slots;
  std::array<XKeyGroups, 256> groups{};  // per keycode
  // The keycodes that set each real modifier (bit 0 Shift, 1 Lock, 2 Control, 3 Mod1 ...).
  std::array<std::vector<uint8_t>, 8> modifier_keys{};
  // Keycodes without any symbol: free to be mapped for a while.
  std::vector<uint8_t> unused_keycodes;
};

// A change of the keyboard map reported by the server: the keycodes whose symbols
// changed (first, count), or a whole new keyboard.
struct XMapChange {
  bool whole_keyboard = false;
  uint8_t first = 0;
  uint8_t count = 0;
};

// A key press read from the connection: the key, and the modifier and pointer-button state
// (X state mask) at the time.
struct XKeyPress {
  uint8_t keycode = 0;
  unsigned state = 0;
  bool operator==(const XKeyPress&) const = default;
};

// X protocol error codes that callers tell apart.
inline constexpr int kXBadAccess = 10;  // a key grab another client already holds

// Every raw call that the keyboard and window code makes to the X server, so that a fake
// can stand in for the server in tests. Errors do not throw.
class XApi {
 public:
  virtual ~XApi() = default;

  // Keyboard.
  virtual XKeyboardMap ReadKeyboardMap() = 0;
  // One XTest key event, flushed to the server at once.
  virtual void FakeKey(uint8_t keycode, bool down) = 0;
  // The 256-bit vector of keys held down.
  virtual std::array<uint8_t, 32> QueryKeymap() = 0;
  virtual unsigned LockedModifiers() = 0;
  // Locks (value bit set) or unlocks the modifiers in affect.
  virtual void LockModifiers(unsigned affect, unsigned values) = 0;
  // Maps a keycode to one symbol on both shift levels; keysym 0 removes its symbols.
  virtual void SetKeycodeSymbol(uint8_t keycode, uint32_t keysym) = 0;
  // Keyboard map changes that arrived since the last call.
  virtual std::vector<XMapChange> TakeMapChanges() = 0;
  // Waits until the server has handled every request sent so far.
  virtual void Sync() = 0;
  // False once the connection to the server is lost (checked now); every call then does
  // nothing.
  virtual bool Alive() { return true; }

  // Windows.
  virtual unsigned long ActiveWindow() = 0;                  // _NET_ACTIVE_WINDOW, 0 when none
  virtual std::vector<unsigned long> ClientList() = 0;       // _NET_CLIENT_LIST
  virtual std::vector<unsigned long> TopLevelWindows() = 0;  // children of the root
  virtual bool HasWindowManager() = 0;                       // _NET_SUPPORTING_WM_CHECK present
  // _NET_WM_NAME (UTF-8), else WM_NAME; nullopt when the window has neither.
  virtual std::optional<std::string> WindowTitle(unsigned long window) = 0;
  // Asks the window manager to activate a window (_NET_ACTIVE_WINDOW client message),
  // switching to its desktop first when it lives on another one.
  virtual void RequestActivation(unsigned long window) = 0;
  // Without a window manager: map, raise and focus the window directly.
  virtual void RaiseAndFocus(unsigned long window) = 0;

  // Global hot keys: passive key grabs on the root window and the events they deliver.
  // Grabs (releases) one key with exactly these modifiers; the request is sent at once and
  // its errors come with SyncGrabErrors.
  virtual void GrabKey(uint8_t keycode, unsigned modifiers) = 0;
  virtual void UngrabKey(uint8_t keycode, unsigned modifiers) = 0;
  // Waits until the server has handled every request sent so far and returns the first
  // error that a key grab sent since the last call caused (kXBadAccess when another client
  // holds the key), 0 when none did. Errors of other requests are not counted.
  virtual int SyncGrabErrors() = 0;
  // The connection's file descriptor, readable when the server sent something; -1 once the
  // connection is lost.
  virtual int ConnectionFd() = 0;
  // Reads what arrived on the connection without waiting and returns how many events can
  // be taken with NextEvent now.
  virtual int PendingEvents() = 0;
  // Events already read from the connection and not yet taken: no input or output is
  // done, so this tells whether a call that read from the connection (any call that waits
  // for a reply does) left events behind that the descriptor will not announce again.
  virtual int QueuedEvents() = 0;
  // Takes the next event without waiting: a key press is returned, any other event gives
  // nullopt (keyboard map changes among them are kept for TakeMapChanges), and so does an
  // empty queue.
  virtual std::optional<XKeyPress> NextEvent() = 0;
  // The modifier bits that keys carrying keysym set (the server's modifier map), 0 when no
  // such key sets a modifier.
  virtual unsigned ModifierMaskOf(uint32_t keysym) = 0;
  // A key that carries keysym, 0 when the keyboard has none.
  virtual uint8_t KeysymToKeycode(uint32_t keysym) = 0;
};

// The real server connection (DISPLAY); nullptr when no display can be opened or it lacks
// the XTest or XKB extension.
std::unique_ptr<XApi> OpenXDisplay();

}  // namespace vnt
