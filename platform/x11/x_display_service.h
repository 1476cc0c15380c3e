#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x_api.h"

namespace vnt {

// The program's one connection to the X server, shared by everything that talks to it:
// the key injector (worker thread), window activation (worker thread) and the global hot
// keys (UI thread). The connection is opened on first use and opened again on the next use
// after its server went away; losing the server never ends the program. Every request runs
// under one lock, so the threads take turns on the connection one call at a time: a long
// typing run does not hold the hot keys up.
//
// The owner of the program's state creates one and hands it down by reference; it must
// outlive every View on it.
class XDisplayService {
 public:
  using Opener = std::function<std::unique_ptr<XApi>()>;

  // open: how a connection is made (the real display by default; tests pass a fake).
  explicit XDisplayService(Opener open = &OpenXDisplay);
  ~XDisplayService();
  XDisplayService(const XDisplayService&) = delete;
  XDisplayService& operator=(const XDisplayService&) = delete;

  // Makes sure a live connection is open: opens one when there is none yet or the server
  // of the last one went away. False when no display can be reached now; a later call
  // tries again.
  bool Connect();
  // Counts the connections opened so far (0 before the first): it changes whenever Connect
  // opens a new one.
  uint64_t Generation();

  // One descriptor for the service's whole life, to watch for readability (poll, a socket
  // notifier) by whoever reads the connection's events: readable when the current
  // connection's socket has data, and when a call from any thread read events into the
  // connection's queue that the socket will not announce again. PendingEvents on a View
  // clears the second kind of wake-up, so call it (and take the events) when woken.
  int EventFd() const { return epoll_fd_; }

  // The connection as an XApi whose every call runs under the service's lock. A view is
  // bound to one connection: once that one is lost or replaced by a newer one, its calls
  // do nothing and answer empty, as calls on a lost connection do, until Connect binds it
  // to the current one. Users that keep state about a connection (the keyboard layout,
  // keycodes they remapped, keys they hold down, grabs) can so never apply it to another.
  class View final : public XApi {
   public:
    // Bound to the connection open now, if any; nothing is opened.
    explicit View(XDisplayService& service);

    // Opens the service's connection when needed and binds the view to it. False when no
    // display can be reached.
    bool Connect();
    // The generation of the connection the view is bound to, 0 when none.
    uint64_t Generation() const { return bound_; }
    XDisplayService& Service() const { return service_; }

    XKeyboardMap ReadKeyboardMap() override;
    void FakeKey(uint8_t keycode, bool down) override;
    std::array<uint8_t, 32> QueryKeymap() override;
    unsigned LockedModifiers() override;
    void LockModifiers(unsigned affect, unsigned values) override;
    void SetKeycodeSymbol(uint8_t keycode, uint32_t keysym) override;
    std::vector<XMapChange> TakeMapChanges() override;
    void Sync() override;
    bool Alive() override;
    unsigned long ActiveWindow() override;
    std::vector<unsigned long> ClientList() override;
    std::vector<unsigned long> TopLevelWindows() override;
    bool HasWindowManager() override;
    std::optional<std::string> WindowTitle(unsigned long window) override;
    void RequestActivation(unsigned long window) override;
    void RaiseAndFocus(unsigned long window) override;
    void GrabKey(uint8_t keycode, unsigned modifiers) override;
    void UngrabKey(uint8_t keycode, unsigned modifiers) override;
    int SyncGrabErrors() override;
    int ConnectionFd() override;
    int PendingEvents() override;
    int QueuedEvents() override;
    std::optional<XKeyPress> NextEvent() override;
    unsigned ModifierMaskOf(uint32_t keysym) override;
    uint8_t KeysymToKeycode(uint32_t keysym) override;

   private:
    // Runs call on the bound connection under the service's lock; fallback when the view
    // is not bound to the current connection.
    template <typename Result, typename Call>
    Result Run(Result fallback, Call&& call);
    template <typename Call>
    void Run(Call&& call);

    XDisplayService& service_;
    uint64_t bound_ = 0;
  };

 private:
  // The current connection when it is the one of generation; nullptr otherwise. Locked.
  XApi* Current(uint64_t generation);
  // After a call on the connection: wakes the event reader when events were left in the
  // queue. Locked.
  void WakeIfQueued();
  // Stops watching the current connection's descriptor. Locked.
  void Unwatch();
  // Opens a connection when needed; the current generation, 0 when none. Takes the lock.
  uint64_t OpenIfNeeded();

  std::mutex mutex_;
  Opener open_;
  std::unique_ptr<XApi> api_;
  uint64_t generation_ = 0;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;     // eventfd: events were read into the queue by someone
  int watched_fd_ = -1;  // the current connection's descriptor inside epoll_fd_
  bool woken_ = false;   // wake_fd_ is signalled and not cleared yet
};

}  // namespace vnt
