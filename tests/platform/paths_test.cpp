/*
 * Tests the path helpers. NativePath turns drive-letter paths into native paths: a drive's root
 * comes from VANTREL_DRIVE_<letter>, or from HOME when that variable is unset or empty, and
 * backslashes become slashes. JoinPath joins a directory and a name with exactly one slash.
 * HomeDirectory must return an absolute path even without HOME.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"

namespace vnt {
namespace {

using test::ScopedEnv;

TEST(Paths, NativePathMapsDrivesAndSeparators) {
  ScopedEnv home("HOME", "/home/op");
  ScopedEnv drive_c("VANTREL_DRIVE_C", "/srv/c/");
  ScopedEnv drive_d("VANTREL_DRIVE_D", nullptr);
  ScopedEnv drive_e("VANTREL_DRIVE_E", "");
  struct Case {
    const char* in;
    const char* out;
  };
  // The root's trailing slash is dropped ("/srv/c/" with "VAZORO" gives "/srv/c/VAZORO"), drive
  // letters match either case, and doubled separators collapse. "C:A" resolves under the root, a
  // trailing separator is kept, and a digit is not a drive letter, so "1:\\x" only has its
  // separator changed.
  const Case cases[] = {
      {"C:\\VAZORO\\LOGFILE", "/srv/c/VAZORO/LOGFILE"},
      {"c:/VAZORO/LOGFILE\\", "/srv/c/VAZORO/LOGFILE/"},
      {"C:", "/srv/c"},
      {"C:\\", "/srv/c"},
      {"C:\\\\A", "/srv/c/A"},
      {"C:A\\B.txt", "/srv/c/A/B.txt"},
      {"D:\\Data\\x.txt", "/home/op/Data/x.txt"},
      {"E:\\x", "/home/op/x"},
      {"/var/log/vnt", "/var/log/vnt"},
      {"logs\\today\\a.txt", "logs/today/a.txt"},
      {"VNT_LOG.TXT", "VNT_LOG.TXT"},
      {"", ""},
      {"1:\\x", "1:/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.in), c.out) << c.in;
}

// Dropping the root's trailing slash must not leave an empty path: a bare drive root still maps to
// "/".
TEST(Paths, DriveRootIsTheFileSystemRootWhenSetSo) {
  ScopedEnv drive_c("VANTREL_DRIVE_C", "/");
  EXPECT_EQ(NativePath("C:\\A"), "/A");
  EXPECT_EQ(NativePath("C:\\"), "/");
}

TEST(Paths, JoinPathPutsOneSeparatorBetween) {
  struct Case {
    const char* dir;
    const char* name;
    const char* out;
  };
  const Case cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/a\\", "b", "/a\\b"},
      {"", "b", "b"},      {"/", "b", "/b"},     {"/a", "", "/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.out) << c.dir << " + " << c.name;
}

TEST(Paths, HomeDirectoryFallsBackWhenHomeIsUnset) {
  ScopedEnv home("HOME", nullptr);
  const std::string dir = HomeDirectory();
  EXPECT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
}

}  // namespace
}  // namespace vnt
