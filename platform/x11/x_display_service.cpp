#include "platform/x11/x_display_service.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace vnt {
namespace {

void Watch(int epoll_fd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event);
}

}  // namespace

XDisplayService::XDisplayService(Opener open)
    : open_(std::move(open)),
      epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (epoll_fd_ >= 0 && wake_fd_ >= 0) Watch(epoll_fd_, wake_fd_);
}

XDisplayService::~XDisplayService() {
  std::lock_guard<std::mutex> lock(mutex_);
  Unwatch();
  api_.reset();
  if (wake_fd_ >= 0) close(wake_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool XDisplayService::Connect() {
  return OpenIfNeeded() != 0;
}

uint64_t XDisplayService::Generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

uint64_t XDisplayService::OpenIfNeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (api_) {
    const bool alive = api_->Alive();
    WakeIfQueued();
    if (alive) return generation_;
    // The server went away: its connection answers nothing any more; try a new one.
    api_.reset();
  }
  api_ = open_ ? open_() : nullptr;
  if (!api_) return 0;
  ++generation_;
  watched_fd_ = api_->ConnectionFd();
  if (watched_fd_ >= 0 && epoll_fd_ >= 0) Watch(epoll_fd_, watched_fd_);
  return generation_;
}

XApi* XDisplayService::Current(uint64_t generation) {
  return api_ && generation != 0 && generation == generation_ ? api_.get() : nullptr;
}

void XDisplayService::WakeIfQueued() {
  if (!api_) return;
  if (api_->ConnectionFd() < 0) {
    // A lost connection's socket stays readable for ever: it must not keep waking the
    // reader.
    Unwatch();
    return;
  }
  if (!woken_ && wake_fd_ >= 0 && api_->QueuedEvents() > 0) {
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) == sizeof one) woken_ = true;
  }
}

void XDisplayService::Unwatch() {
  if (watched_fd_ >= 0 && epoll_fd_ >= 0) {
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, watched_fd_, nullptr);
  }
  watched_fd_ = -1;
}

XDisplayService::View::View(XDisplayService& service) : service_(service) {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  bound_ = service_.api_ ? service_.generation_ : 0;
}

bool XDisplayService::View::Connect() {
  bound_ = service_.OpenIfNeeded();
  return bound_ != 0;
}

template <typename Result, typename Call>
Result XDisplayService::View::Run(Result fallback, Call&& call) {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  XApi* api = service_.Current(bound_);
  if (api == nullptr) return fallback;
  Result result = call(*api);
  service_.WakeIfQueued();
  return result;
}

template <typename Call>
void XDisplayService::View::Run(Call&& call) {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  XApi* api = service_.Current(bound_);
  if (api == nullptr) return;
  call(*api);
  service_.WakeIfQueued();
}

XKeyboardMap XDisplayService::View::ReadKeyboardMap() {
  return Run(XKeyboardMap{}, [](XApi& api) { return api.ReadKeyboardMap(); });
}

void XDisplayService::View::FakeKey(uint8_t keycode, bool down) {
  Run([&](XApi& api) { api.FakeKey(keycode, down); });
}

std::array<uint8_t, 32> XDisplayService::View::QueryKeymap() {
  return Run(std::array<uint8_t, 32>{}, [](XApi& api) { return api.QueryKeymap(); });
}

unsigned XDisplayService::View::LockedModifiers() {
  return Run(0u, [](XApi& api) { return api.LockedModifiers(); });
}

void XDisplayService::View::LockModifiers(unsigned affect, unsigned values) {
  Run([&](XApi& api) { api.LockModifiers(affect, values); });
}

void XDisplayService::View::SetKeycodeSymbol(uint8_t keycode, uint32_t keysym) {
  Run([&](XApi& api) { api.SetKeycodeSymbol(keycode, keysym); });
}

std::vector<XMapChange> XDisplayService::View::TakeMapChanges() {
  return Run(std::vector<XMapChange>{}, [](XApi& api) { return api.TakeMapChanges(); });
}

void XDisplayService::View::Sync() {
  Run([](XApi& api) { api.Sync(); });
}

bool XDisplayService::View::Alive() {
  return Run(false, [](XApi& api) { return api.Alive(); });
}

unsigned long XDisplayService::View::ActiveWindow() {
  return Run(0ul, [](XApi& api) { return api.ActiveWindow(); });
}

std::vector<unsigned long> XDisplayService::View::ClientList() {
  return Run(std::vector<unsigned long>{}, [](XApi& api) { return api.ClientList(); });
}

std::vector<unsigned long> XDisplayService::View::TopLevelWindows() {
  return Run(std::vector<unsigned long>{}, [](XApi& api) { return api.TopLevelWindows(); });
}

bool XDisplayService::View::HasWindowManager() {
  return Run(false, [](XApi& api) { return api.HasWindowManager(); });
}

std::optional<std::string> XDisplayService::View::WindowTitle(unsigned long window) {
  return Run(std::optional<std::string>{}, [&](XApi& api) { return api.WindowTitle(window); });
}

void XDisplayService::View::RequestActivation(unsigned long window) {
  Run([&](XApi& api) { api.RequestActivation(window); });
}

void XDisplayService::View::RaiseAndFocus(unsigned long window) {
  Run([&](XApi& api) { api.RaiseAndFocus(window); });
}

void XDisplayService::View::GrabKey(uint8_t keycode, unsigned modifiers) {
  Run([&](XApi& api) { api.GrabKey(keycode, modifiers); });
}

void XDisplayService::View::UngrabKey(uint8_t keycode, unsigned modifiers) {
  Run([&](XApi& api) { api.UngrabKey(keycode, modifiers); });
}

int XDisplayService::View::SyncGrabErrors() {
  return Run(0, [](XApi& api) { return api.SyncGrabErrors(); });
}

int XDisplayService::View::ConnectionFd() {
  return Run(-1, [](XApi& api) { return api.ConnectionFd(); });
}

int XDisplayService::View::PendingEvents() {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  // The reader is here: a wake-up for events already queued has done its work. Cleared
  // before reading, so that events queued by another thread from now on wake it again.
  if (service_.woken_) {
    uint64_t count = 0;
    if (read(service_.wake_fd_, &count, sizeof count) < 0) count = 0;
    service_.woken_ = false;
  }
  XApi* api = service_.Current(bound_);
  if (api == nullptr) return 0;
  const int pending = api->PendingEvents();
  if (api->ConnectionFd() < 0) service_.Unwatch();
  return pending;
}

int XDisplayService::View::QueuedEvents() {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  XApi* api = service_.Current(bound_);
  return api != nullptr ? api->QueuedEvents() : 0;
}

std::optional<XKeyPress> XDisplayService::View::NextEvent() {
  std::lock_guard<std::mutex> lock(service_.mutex_);
  XApi* api = service_.Current(bound_);
  return api != nullptr ? api->NextEvent() : std::nullopt;
}

unsigned XDisplayService::View::ModifierMaskOf(uint32_t keysym) {
  return Run(0u, [&](XApi& api) { return api.ModifierMaskOf(keysym); });
}

uint8_t XDisplayService::View::KeysymToKeycode(uint32_t keysym) {
  return Run(uint8_t{0}, [&](XApi& api) { return api.KeysymToKeycode(keysym); });
}

}  // namespace vnt
