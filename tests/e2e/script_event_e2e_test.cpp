// Script read actions around real reads of the emulator, and `--run-script`, through the
// built program.

#include "tests/e2e/e2e_harness.h"

namespace vnt {
namespace {

using test::e2e::Contains;
using test::e2e::HeadlessE2eTest;
using test::e2e::Lines;
using test::e2e::SplitLines;
using test::e2e::Vantrel;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Adds Script, which writes a script text into the test's folder and returns its full path for use
// in the settings.
class ScriptEventE2eTest : public HeadlessE2eTest {
 protected:
  std::string Script(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    test::WriteFile(path, text);
    return path.string();
  }
};

TEST_F(ScriptEventE2eTest, PreReadScriptWritesAFileAndPostReadScriptReadsTheLog) {
  StartScanner("3 - 111\n3 - 222\n3 - 333\n");
  const std::string marker = (dir_ / "before.txt").string();
  const std::string count = (dir_ / "count.txt").string();
  const std::string log = (dir_ / "log" / "VNT_LOG.TXT").string();
  // WriteLine ends its line with CR LF, which is why the marker is later expected to read "read
  // starts\r\n".
  const std::string pre = Script("pre.vbs",
                                 "Function Before\r\n"
                                 "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                                 "  Set f = fso.CreateTextFile(\"" + marker + "\", True)\r\n"
                                 "  f.WriteLine \"read starts\"\r\n"
                                 "  f.Close\r\n"
                                 "End Function\r\n");
  // Counts the lines of the log when the post-read action runs, so a count of 3 shows all three
  // barcodes were logged before it ran.
  const std::string post = Script("post.vbs",
                                  "Sub After\r\n"
                                  "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                                  "  Set f = fso.OpenTextFile(\"" + log + "\", 1)\r\n"
                                  "  n = 0\r\n"
                                  "  Do Until f.AtEndOfStream\r\n"
                                  "    f.ReadLine\r\n"
                                  "    n = n + 1\r\n"
                                  "  Loop\r\n"
                                  "  f.Close\r\n"
                                  "  Set out = fso.CreateTextFile(\"" + count + "\", True)\r\n"
                                  "  out.Write CStr(n)\r\n"
                                  "  out.Close\r\n"
                                  "End Sub\r\n");
  // The function keys name the entry called in each file; without them the default entry name
  // would be used, as in the shell test below.
  Settings("PREEVENT=1\nPREVBSFILE=" + pre + "\nPREVBSFUNC=Before\nPSTEVENT=1\nPSTVBSFILE=" +
           post + "\nPSTVBSFUNC=After\n");
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(test::ReadFile(marker), "read starts\r\n");
  // The post-read action ran after every barcode had reached the log.
  EXPECT_EQ(test::ReadFile(count), "3");
  EXPECT_FALSE(Contains(run.Out(), "Error Executing VBScript:"));
}

// Only the event type is set, so the script file stays at its default; the error goes to stderr
// and the output, yet the read still ends with 0 and logs its one barcode.
TEST_F(ScriptEventE2eTest, MissingScriptFileIsSaidAndTheReadGoesOn) {
  StartScanner("3 - 111\n");
  Settings("PREEVENT=1\n");  // the file is "NONE" by default
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_NE(run.Err().find("[Error] VBScript file not found!"), std::string::npos) << run.Err();
  EXPECT_TRUE(Contains(run.Out(), "Error Executing VBScript:"));
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(ScriptEventE2eTest, ShellRunWithWaitHoldsTheReadUntilTheCommandEnds) {
  StartScanner("3 - 111\n");
  const std::string marker = (dir_ / "waited.txt").string();
  // Run with window style 0 and True waits for the command; a non-zero return would raise a
  // message box, so an "exit" absent from stderr means the command returned 0.
  const std::string pre =
      Script("shell.vbs",
             "Sub Startvb\r\n"
             "  Set sh = CreateObject(\"WScript.Shell\")\r\n"
             "  rc = sh.Run(\"sh -c 'sleep 0.3; echo done > " + marker + "'\", 0, True)\r\n"
             "  If rc <> 0 Then MsgBox \"exit \" & rc\r\n"
             "End Sub\r\n");
  // No PREVBSFUNC is given, so the default entry name Startvb is the one called.
  Settings("PREEVENT=1\nPREVBSFILE=" + pre + "\n");
  Vantrel run(dir_, Args({"--read"}));
  ASSERT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(test::ReadFile(marker), "done\n");
  EXPECT_EQ(run.Err().find("exit"), std::string::npos) << run.Err();
}

TEST_F(ScriptEventE2eTest, RunScriptPrintsTheResultOrTheError) {
  const std::string file = Script("calc.vbs",
                                  "Function Main\r\n  Main = \"sum \" & (40 + 2)\r\nEnd Function\r\n"
                                  "Function Broken\r\n  x = 1 / 0\r\nEnd Function\r\n"
                                  "Sub Quiet\r\nEnd Sub\r\n");
  // One run of --run-script: its arguments, expected exit status, and the whole expected stdout
  // and stderr.
  struct Case {
    Lines args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--headless", "--run-script", file}, 0, "sum 42\n", ""},
      {{"--headless", "--run-script", file, "Quiet"}, 0, "", ""},
      {{"--headless", "--run-script", file, "Broken"}, 1, "",
       "Error 11: Division by zero (line 5, column 3)\n"},
  };
  // Each case starts a fresh program and compares the entire out.txt and stderr, not just a part
  // of them.
  for (const Case& c : cases) {
    Vantrel run(dir_, c.args);
    EXPECT_EQ(run.Wait(), c.status);
    EXPECT_EQ(test::ReadFile(dir_ / "out.txt"), c.out);
    EXPECT_EQ(run.Err(), c.err);
  }
}

}  // namespace
}  // namespace vnt
