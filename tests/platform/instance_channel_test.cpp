/*
 * Tests the channel through which a second copy of the program reaches one that is already
 * running. Each test gets a fresh temporary directory as XDG_RUNTIME_DIR, so socket files are
 * created there. The running copy calls Listen and then polls TakeRequests, while the asking copy
 * calls AskRunningCopy from another thread. Close must remove the socket file. A socket file left
 * behind by a copy that died must not stop a new Listen.
 */
#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt {
namespace {

using namespace std::chrono_literals;

// dir_ is declared before runtime_, so it is built first; runtime_ reads dir_.str() in its
// initializer, and reversing the two fields would read an unbuilt directory.
class InstanceChannelTest : public testing::Test {
 protected:
  test::TempDir dir_;
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.str()};
};

TEST_F(InstanceChannelTest, SecondCopyReachesTheRunningOneWhichAnswersAndCountsTheRequest) {
  EXPECT_EQ(InstanceChannel::SocketPath("VANTRELV2X-me"), dir_.str() + "/VANTRELV2X-me");
  EXPECT_FALSE(InstanceChannel::AskRunningCopy("VANTRELV2X-me", 100ms)) << "nobody listens";

  InstanceChannel running;
  std::string error;
  ASSERT_TRUE(running.Listen("VANTRELV2X-me", &error)) << error;
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "VANTRELV2X-me").c_str(), &info), 0);
  // Masking with 077 keeps only the group and other permission bits, so zero means the owner alone
  // may open the socket.
  EXPECT_EQ(info.st_mode & 077, 0u) << "other users may not connect";

  // The ask runs on its own thread so that this thread can serve it through TakeRequests; get()
  // below then shows whether the asker saw success.
  auto asked = std::async(std::launch::async,
                          [] { return InstanceChannel::AskRunningCopy("VANTRELV2X-me", 5s); });
  int requests = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The loop stops once one request is counted or after 5 s in total; each TakeRequests call may
  // wait up to 1 s.
  while (requests == 0 && std::chrono::steady_clock::now() < deadline) {
    requests += running.TakeRequests(1s);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(asked.get());

  running.Close();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "VANTRELV2X-me"));
}

TEST_F(InstanceChannelTest, SocketLeftByAKilledCopyAnswersNobodyAndIsReplaced) {
  // A bound socket whose owner is gone: the file stays, connecting is refused.
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir_ / "VANTRELV2X-me").string();
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  ASSERT_TRUE(std::filesystem::exists(path));

  // Connecting to the leftover file is refused, so the ask fails. Listen must then succeed even
  // though a file already sits at the socket path.
  EXPECT_FALSE(InstanceChannel::AskRunningCopy("VANTRELV2X-me", 100ms));
  InstanceChannel next;
  std::string error;
  EXPECT_TRUE(next.Listen("VANTRELV2X-me", &error)) << error;
}

}  // namespace
}  // namespace vnt
