// Objects: Err, Scripting.Dictionary, Scripting.FileSystemObject with TextStream,
// WScript.Shell with injected host services, VBScript.RegExp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "events/script/platform_host.h"
#include "events/script/shell.h"
#include "tests/script/script_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vnt::script::test {
namespace {

// Runs each table script through Printed and compares the output with the expected text.
class ObjectTest : public testing::TestWithParam<Case> {};

TEST_P(ObjectTest, Prints) { EXPECT_EQ(Printed(GetParam().body), GetParam().expected); }

// Reading a missing key adds it with an Empty value, so the count becomes 1. Numeric keys match by
// value: 1.0 finds 1, but the text "1" does not. In the ManyKeys row, 400 keys go in, the loop
// removes the even ones of both kinds (200), and Remove 1 leaves 199. Renaming k1, now the oldest
// key, keeps its place, so k(0) is "first", while re-adding k0 puts it last and the count returns
// to 200. Keys are stored by value, so changing k afterwards does not change the stored key.
const Case kDictionary[] = {
    {"AddItemCount", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"a\", 1\nd(\"b\") = 2\nd.Item(\"a\") = d(\"a\") + 10\nP d.Count : P d(\"a\") : P d.Item(\"b\")", "2 11 2"},
    {"KeysItemsInInsertionOrder", "Set d = CreateObject(\"Scripting.Dictionary\")\nd(\"z\") = 1 : d(\"a\") = 2 : d(3) = \"n\"\nP d.Keys : P d.Items", "(z,a,3) (1,2,n)"},
    {"ExistsRemove", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\", 1\nP d.Exists(\"k\") : d.Remove \"k\" : P d.Exists(\"k\") : P d.Count", "True False 0"},
    {"ReadingMissingKeyAddsIt", "Set d = CreateObject(\"Scripting.Dictionary\")\nP IsEmpty(d(\"x\")) : P d.Count", "True 1"},
    {"CompareModeText", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = vbTextCompare\nd.Add \"Key\", 1\nP d.Exists(\"KEY\") : P d.CompareMode", "True 1"},
    {"BinaryModeByDefault", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"Key\", 1\nP d.Exists(\"KEY\")", "False"},
    {"NumberKeysOfAnyKind", "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"one\"\nP d.Exists(1.0) : P d.Exists(\"1\")", "True False"},
    {"ForEachAndRemoveAll", "Set d = CreateObject(\"Scripting.Dictionary\")\nd(\"x\") = 1 : d(\"y\") = 2\nFor Each k In d\nP k & \"=\" & d(k)\nNext\nd.RemoveAll\nP d.Count", "x=1 y=2 0"},
    // Reference counting cannot free a cycle: the script breaks it, as it must in VBScript.
    {"ObjectValues", "Set d = CreateObject(\"Scripting.Dictionary\")\nSet d(\"self\") = d\nP d(\"self\").Count\nd.RemoveAll", "1"},
    {"RemoveMissing", "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Remove \"x\"\nP Err.Number", "32811"},
    {"ManyKeysRemovedRenamedAndAddedAgain",
     "Set d = CreateObject(\"Scripting.Dictionary\")\nFor i = 0 To 199\nd.Add \"k\" & i, i\nd.Add i, -i\nNext\n"
     "For i = 0 To 199 Step 2\nd.Remove \"k\" & i\nd.Remove i\nNext\nd.Remove 1\n"
     "P d.Count : P d.Exists(\"k10\") : P d.Exists(11) : P d(\"k199\") : P d(199)\n"
     "d.Key(\"k1\") = \"first\" : d.Add \"k0\", \"back\"\n"
     "k = d.Keys : P k(0) : P k(UBound(k)) : P d.Exists(\"k1\") : P d(\"first\") : P d.Count",
     "199 False True 199 -199 first k0 False 1 200"},
    {"TextModeWithManyKeys",
     "Set d = CreateObject(\"Scripting.Dictionary\")\nd.CompareMode = 1\nFor i = 1 To 100\nd.Add \"Key\" & i, i\nNext\n"
     "P d.Exists(\"KEY57\") : P d(\"kEy3\") : d.Remove \"key100\" : P d.Count",
     "True 3 99"},
    {"KeyVariableChangedOrKeyRemoved",
     "Set d = CreateObject(\"Scripting.Dictionary\")\nk = \"p\"\nd(k) = 1\nk = k & \"q\"\nP d.Exists(k)\n"
     "a = \"x\" : d.Add a, 2 : P d(a) : d.Remove \"x\" : P d.Exists(a) : d.Add \"z\", 3 : P d.Exists(a) : P d.Count",
     "False 2 False False 2"},
    {"WordCount", "Set d = CreateObject(\"Scripting.Dictionary\")\nFor Each w In Split(\"a b a c b a\")\nIf d.Exists(w) Then\nd(w) = d(w) + 1\nElse\nd.Add w, 1\nEnd If\nNext\nP d(\"a\") & d(\"b\") & d(\"c\")", "321"},
};
INSTANTIATE_TEST_SUITE_P(Dictionary, ObjectTest, testing::ValuesIn(kDictionary), CaseName<Case>);

// Without Multiline, "$" matches only at the very end, not before a final line feed. A global "x*"
// matches empty at each of the four positions in "abc", and each empty match moves on one
// character, giving "-a-b-c-". In replacements, $1 and $2 insert groups, $& the whole match and $$
// a single dollar. FirstIndex is zero-based: in "10a 7 33z" the matches start at 0, 4 and 6. The
// last row checks that a 200000-character subject with a repeated group does not overflow.
const Case kRegExp[] = {
    {"NewRegExp", "Set r = New RegExp\nP TypeName(r)", "IRegExp2"},
    {"Test", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"^\\d{3}-\\d{4}$\"\nP r.Test(\"555-1234\") : P r.Test(\"5555-1234\")", "True False"},
    {"IgnoreCase", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"abc\"\nP r.Test(\"ABC\")\nr.IgnoreCase = True\nP r.Test(\"ABC\")", "False True"},
    {"ReplaceFirstAndGlobal", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"o\"\nP r.Replace(\"foo boo\", \"0\")\nr.Global = True\nP r.Replace(\"foo boo\", \"0\")", "f0o boo f00 b00"},
    {"ReplaceGroups", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"(\\w+)@(\\w+)\"\nr.Global = True\nP r.Replace(\"ann@x bob@y\", \"$2:$1\") : P r.Replace(\"a@b\", \"[$&]$$\")", "x:ann y:bob [a@b]$"},
    {"ExecuteMatches", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"(\\d+)([a-z]?)\"\nr.Global = True\nSet ms = r.Execute(\"10a 7 33z\")\nP ms.Count\nFor Each m In ms\nP m.Value & \"@\" & m.FirstIndex & \"/\" & m.Length & \"/\" & m.SubMatches(0) & m.SubMatches(1)\nNext\nP ms(2).SubMatches.Count", "3 10a@0/3/10a 7@4/1/7 33z@6/3/33z 2"},
    {"Multiline", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"^b$\"\nP r.Test(\"a\" & vbLf & \"b\" & vbLf & \"c\")\nr.Multiline = True\nP r.Test(\"a\" & vbLf & \"b\" & vbLf & \"c\")", "False True"},
    {"DollarIsEndOnly", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"a$\"\nP r.Test(\"a\" & vbLf)", "False"},
    {"EmptyMatchesAdvance", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"x*\"\nr.Global = True\nP r.Replace(\"abc\", \"-\")", "-a-b-c-"},
    {"SyntaxError", "On Error Resume Next\nSet r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"(a\"\nr.Test \"a\"\nP Err.Number", "5017"},
    {"LongSubjectDoesNotOverflow", "Set r = CreateObject(\"VBScript.RegExp\")\nr.Pattern = \"(a|b)*c\"\nP r.Test(String(200000, \"a\") & \"c\")", "True"},
};
INSTANTIATE_TEST_SUITE_P(RegExp, ObjectTest, testing::ValuesIn(kRegExp), CaseName<Case>);

// Err's default value is its Number, so CStr(Err) gives "13". Assigning Err.Number sets it without
// raising, so no Resume Next is needed, and Clear sets it back to 0.
const Case kErr[] = {
    {"Properties", "On Error Resume Next\nx = CInt(\"z\")\nP Err.Number : P Err.Description : P Err.Source : P CStr(Err)", "13 Type mismatch Microsoft VBScript runtime error 13"},
    {"RaiseDefaults", "On Error Resume Next\nErr.Raise 9\nP Err.Number & \" \" & Err.Description", "9 Subscript out of range"},
    {"ClearAndSet", "Err.Number = 5\nP Err.Number\nErr.Clear\nP Err.Number", "5 0"},
};
INSTANTIATE_TEST_SUITE_P(Err, ObjectTest, testing::ValuesIn(kErr), CaseName<Case>);

// ---- the file system, on a scratch folder

class FileSystemTest : public testing::Test {
 protected:
  // Every script gets a global Dir holding the scratch folder path. A first AddCode on the same
  // control defines it, and Printed then uses that control.
  std::string Run(const std::string& body) {
    ScriptControl control;
    control.AddCode("Dim Dir : Dir = \"" + dir_.str() + "\"");
    return Printed(body, &control);
  }
  // Reads the file back in binary so line endings show exactly as written.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  vnt::test::TempDir dir_;
};

// WriteLine ends lines with CR LF. Append mode 8 first writes an empty line, which ends the
// unterminated "two", then "three". That makes 5 + 5 + 7 = 17 bytes, and Line counts from 1.
TEST_F(FileSystemTest, WritesAppendsAndReadsText) {
  EXPECT_EQ(Run("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                "Set f = fso.CreateTextFile(Dir & \"/a.txt\")\n"
                "f.WriteLine \"one\" : f.Write \"two\" : f.Close\n"
                "Set f = fso.OpenTextFile(Dir & \"/a.txt\", 8)\n"
                "f.WriteLine \"\" : f.WriteLine \"three\" : f.Close\n"
                "Set f = fso.OpenTextFile(Dir & \"/a.txt\")\n"
                "Do Until f.AtEndOfStream\nP f.Line & \":\" & f.ReadLine\nLoop\nf.Close\n"
                "P fso.OpenTextFile(Dir & \"/a.txt\", 1).Read(3)\n"
                "P Len(fso.OpenTextFile(Dir & \"/a.txt\").ReadAll)"),
            "1:one 2:two 3:three one 17");
  EXPECT_EQ(Read("a.txt"), "one\r\ntwo\r\nthree\r\n");
}

// A missing file fails with 53, both for reading and for writing without the create flag. Reading
// from a file opened for writing gives 54. "x" is one line with no line end, so the second
// ReadLine fails with 62.
TEST_F(FileSystemTest, OpenTextFileModesAndCreate) {
  EXPECT_EQ(Run("On Error Resume Next\nSet fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                "Set f = fso.OpenTextFile(Dir & \"/none.txt\")\nP Err.Number : Err.Clear\n"
                "Set f = fso.OpenTextFile(Dir & \"/none.txt\", 2)\nP Err.Number : Err.Clear\n"
                "Set f = fso.OpenTextFile(Dir & \"/new.txt\", 2, True)\nf.Write \"x\"\nf.ReadLine\nP Err.Number : Err.Clear\n"
                "f.Close\nSet f = fso.OpenTextFile(Dir & \"/new.txt\")\nx = f.ReadLine\nx = f.ReadLine\nP Err.Number"),
            "53 53 54 62");
  EXPECT_EQ(Read("new.txt"), "x");
}

// Creating an existing folder gives 58, deleting a missing file 53, and getting a missing folder
// 76. A target ending in a slash moves the file into that folder under its own name. Size counts
// bytes, 5 for "12345".
TEST_F(FileSystemTest, FoldersFilesCopyMoveDelete) {
  EXPECT_EQ(Run("On Error Resume Next\nSet fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                "fso.CreateFolder Dir & \"/sub\"\nP fso.FolderExists(Dir & \"/sub\")\n"
                "fso.CreateFolder Dir & \"/sub\"\nP Err.Number : Err.Clear\n"
                "fso.CreateTextFile(Dir & \"/sub/b.log\").Write \"12345\"\n"
                "fso.CopyFile Dir & \"/sub/b.log\", Dir & \"/c.log\"\n"
                "fso.MoveFile Dir & \"/c.log\", Dir & \"/sub/\"\n"
                "For Each f In fso.GetFolder(Dir & \"/sub\").Files\nP f.Name & \"=\" & f.Size\nNext\n"
                "P fso.GetFile(Dir & \"/sub/b.log\").ParentFolder.Name\n"
                "fso.DeleteFile Dir & \"/sub/b.log\"\nP fso.FileExists(Dir & \"/sub/b.log\")\n"
                "fso.DeleteFile Dir & \"/sub/b.log\"\nP Err.Number : Err.Clear\n"
                "Set g = fso.GetFolder(Dir & \"/nowhere\")\nP Err.Number : Err.Clear\n"
                "fso.DeleteFolder Dir & \"/sub\"\nP fso.FolderExists(Dir & \"/sub\")"),
            "True 58 b.log=5 c.log=5 sub False 53 76 False");
}

// These work on the text alone, with backslashes, though no such drive exists here. BuildPath adds
// a separator only when the folder lacks one.
TEST_F(FileSystemTest, PathNamesAreTextOperations) {
  EXPECT_EQ(Run("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                "P fso.GetFileName(\"C:\\data\\in.txt\") : P fso.GetBaseName(\"C:\\data\\in.txt\")\n"
                "P fso.GetExtensionName(\"a.b.tar\") : P fso.GetParentFolderName(\"C:\\data\\in.txt\")\n"
                "P fso.BuildPath(\"C:\\data\", \"x.txt\") : P fso.BuildPath(\"/tmp/\", \"x\")"),
            "in.txt in tar C:\\data C:\\data\\x.txt /tmp/x");
}

TEST_F(FileSystemTest, DrivePathsGoThroughTheHostMapper) {
  ScriptHost host;
  std::string dir = dir_.str();
  // Swaps any drive prefix for the scratch folder, then turns every backslash into a slash. For
  // example, "C:\mapped.txt" becomes dir + "\mapped.txt" and then dir + "/mapped.txt".
  host.map_path = [dir](const std::string& p) {
    std::string out = p;
    if (out.size() > 2 && out[1] == ':') out = dir + out.substr(2);
    for (char& c : out) c = c == '\\' ? '/' : c;
    return out;
  };
  ScriptControl control(host);
  EXPECT_EQ(Printed("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                    "fso.CreateTextFile(\"C:\\mapped.txt\").WriteLine \"m\"\n"
                    "P fso.FileExists(\"C:\\mapped.txt\")",
                    &control),
            "True");
  // The file really lands in the scratch folder under the mapped name, with a CR LF ending.
  EXPECT_EQ(Read("mapped.txt"), "m\r\n");
}

// ---- the shell, with its outside world injected

class FakeRunner : public ProcessRunner {
 public:
  // Records each call as command|style|wait and always reports exit code 3; Exec always returns
  // nullptr.
  int Run(const std::string& command_line, int window_style, bool wait) override {
    calls.push_back(command_line + "|" + std::to_string(window_style) + "|" + (wait ? "wait" : "nowait"));
    return 3;
  }
  std::unique_ptr<RunningProcess> Exec(const std::string&) override { return nullptr; }
  std::vector<std::string> calls;
};

TEST(ShellTest, RunPassesStyleAndWaitAndExpandsVariables) {
  FakeRunner runner;
  ScriptHost host;
  host.processes = &runner;
  ScriptControl control(host);
  setenv("VNT_SCRIPT_TEST_VAR", "value", 1);
  // The unset variable stays as written. A waiting Run returns the runner's 3, while Run without
  // wait returns 0; its defaults are style 1 and no wait.
  EXPECT_EQ(Printed("Set sh = CreateObject(\"WScript.Shell\")\n"
                    "P sh.Run(\"prog %VNT_SCRIPT_TEST_VAR% %NOT_SET_XYZ%\", 0, True)\n"
                    "P sh.Run(\"other\")",
                    &control),
            "3 0");
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"prog value %NOT_SET_XYZ%|0|wait", "other|1|nowait"}));
}

// With no runner injected, a real process runs and its exit status comes back.
TEST(ShellTest, RealRunWaitsAndReturnsExitCode) {
  EXPECT_EQ(Printed("Set sh = CreateObject(\"WScript.Shell\")\nP sh.Run(\"sh -c 'exit 7'\", 0, True)"), "7");
}

// StdOut and StdErr are read separately. Status stays 0 while the process runs, so the loop waits
// for it to end before ExitCode is read. A program that cannot start raises 53.
TEST(ShellTest, ExecReadsOutputAndExitCode) {
  EXPECT_EQ(Printed("Set sh = CreateObject(\"WScript.Shell\")\n"
                    "Set e = sh.Exec(\"sh -c 'echo one; echo two; echo err >&2; exit 4'\")\n"
                    "P e.StdOut.ReadLine : P e.StdOut.ReadAll = \"two\" & vbLf : P e.StdErr.ReadAll = \"err\" & vbLf\n"
                    "Do While e.Status = 0 : Loop\nP e.ExitCode"),
            "one True True 4");
  EXPECT_EQ(Printed("On Error Resume Next\nSet sh = CreateObject(\"WScript.Shell\")\n"
                    "Set e = sh.Exec(\"/no/such/program\")\nP Err.Number"),
            "53");
}

TEST(ShellTest, ExpandEnvironmentAndEnvironmentObject) {
  setenv("VNT_SCRIPT_ENV", "abc", 1);
  // "%%" and the names of unset variables are left as they are.
  EXPECT_EQ(ExpandEnvironmentStrings("%VNT_SCRIPT_ENV%-%%-%VNT_NO_SUCH%"), "abc-%%-%VNT_NO_SUCH%");
  // Writing through the PROCESS environment object changes the variable that
  // ExpandEnvironmentStrings reads next.
  EXPECT_EQ(Printed("Set sh = CreateObject(\"WScript.Shell\")\nSet env = sh.Environment(\"PROCESS\")\n"
                    "P env(\"VNT_SCRIPT_ENV\")\nenv(\"VNT_SCRIPT_ENV\") = \"xyz\"\n"
                    "P sh.ExpandEnvironmentStrings(\"[%VNT_SCRIPT_ENV%]\")"),
            "abc [xyz]");
}

// Each shell call goes to a host callback. AppActivate returns what the callback returns, and the
// registry lives in the local map, keyed by the full path. After the delete, RegRead raises the
// error number shown, which the script reads through Resume Next.
TEST(ShellTest, AppActivateSendKeysAndRegistryUseTheHost) {
  std::vector<std::string> seen;
  std::map<std::string, std::string> registry;
  ScriptHost host;
  host.activate_window = [&](const std::string& t) {
    seen.push_back("activate " + t);
    return t == "Notepad";
  };
  host.send_keys = [&](const std::string& k, bool) {
    seen.push_back("keys " + k);
    return true;
  };
  host.reg_write = [&](const std::string& p, const std::string& v, const std::string&) {
    registry[p] = v;
    return true;
  };
  host.reg_read = [&](const std::string& p) -> std::optional<std::string> {
    auto it = registry.find(p);
    if (it == registry.end()) return std::nullopt;
    return it->second;
  };
  host.reg_delete = [&](const std::string& p) { return registry.erase(p) > 0; };
  ScriptControl control(host);
  EXPECT_EQ(Printed("On Error Resume Next\nSet sh = CreateObject(\"WScript.Shell\")\n"
                    "P sh.AppActivate(\"Notepad\") : P sh.AppActivate(\"Other\")\n"
                    "sh.SendKeys \"abc{ENTER}\"\n"
                    "sh.RegWrite \"HKCU\\Software\\T\\V\", \"42\"\nP sh.RegRead(\"HKCU\\Software\\T\\V\")\n"
                    "sh.RegDelete \"HKCU\\Software\\T\\V\"\nx = sh.RegRead(\"HKCU\\Software\\T\\V\")\n"
                    "P Err.Number",
                    &control),
            "True False 42 -2147024894");
  // The list shows the call order, and that SendKeys passed the key text through unchanged.
  EXPECT_EQ(seen, (std::vector<std::string>{"activate Notepad", "activate Other", "keys abc{ENTER}"}));
}

// With no callbacks set, AppActivate returns False and SendKeys raises 5.
TEST(ShellTest, WithoutHostServicesActivateIsFalseAndSendKeysFails) {
  EXPECT_EQ(Printed("On Error Resume Next\nSet sh = CreateObject(\"WScript.Shell\")\n"
                    "P sh.AppActivate(\"x\")\nsh.SendKeys \"a\"\nP Err.Number"),
            "False 5");
}

// ---- message boxes and the control's own API

TEST(ScriptUiTest, BoxesGoToTheHostAndReturnItsAnswers) {
  RecordingUi ui;
  // Only one answer is queued, so the first MsgBox gets 7 and the second returns 1. Boxes are
  // recorded with their title or kind, MsgBox's default title being "VBScript", and Popup returns
  // -1.
  ui.answers = {7};
  ui.input = "typed";
  ScriptHost host;
  host.ui = &ui;
  ScriptControl control(host);
  EXPECT_EQ(Printed("P MsgBox(\"Sure?\", vbYesNo, \"Ask\")\nP MsgBox(\"Hi\")\nP InputBox(\"Name?\")\n"
                    "P CreateObject(\"WScript.Shell\").Popup(\"Wait\", 2)",
                    &control),
            "7 1 typed -1");
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{"Ask: Sure?", "VBScript: Hi", "input: Name?", "popup 2: Wait"}));
}

TEST(ScriptUiTest, AllowUiOffRefusesBoxes) {
  RecordingUi ui;
  ScriptHost host;
  host.ui = &ui;
  ScriptControl control(host);
  // With AllowUI off, a box raises 70 and never reaches the UI.
  control.SetAllowUI(false);
  EXPECT_EQ(Printed("On Error Resume Next\nMsgBox \"x\"\nP Err.Number", &control), "70");
  EXPECT_TRUE(ui.boxes.empty());
}

// Language names compare without case, and only VBScript is accepted; a refused language sets
// error 5. Run finds procedures regardless of case and converts "3" for the sum. A Sub returns
// Empty, an unknown name gives 35, and a missing argument gives 450.
TEST(ScriptControlTest, RunPassesArgumentsAndReturnsTheResult) {
  ScriptControl control;
  ASSERT_TRUE(control.SetLanguage("vbscript"));
  EXPECT_FALSE(control.SetLanguage("JScript"));
  EXPECT_EQ(control.Error().number, 5);
  ASSERT_TRUE(control.AddCode("Function Add(a, b)\nAdd = a + b\nEnd Function\nSub Nothing_()\nEnd Sub"));
  auto r = control.Run("add", std::vector<Value>{Value::Integer(2), Value::String("3")});
  ASSERT_TRUE(r);
  EXPECT_EQ(DisplayText(*r), "5");
  r = control.Run("Nothing_");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsEmpty());
  EXPECT_FALSE(control.Run("Missing"));
  EXPECT_EQ(control.Error().number, 35);
  EXPECT_FALSE(control.Run("Add"));
  EXPECT_EQ(control.Error().number, 450);
}

// Global statements run during AddCode and state persists between calls, so counter reaches 6.
// Reset drops variables and procedures, but built-in constants such as vbCrLf remain; in Eval, "="
// compares.
TEST(ScriptControlTest, GlobalCodeRunsOnAddCodeAndResetForgetsEverything) {
  ScriptControl control;
  ASSERT_TRUE(control.AddCode("Dim counter\ncounter = 5\nFunction Get_()\nGet_ = counter\nEnd Function"));
  ASSERT_TRUE(control.AddCode("counter = counter + 1"));
  EXPECT_EQ(DisplayText(*control.Run("Get_")), "6");
  control.Reset();
  EXPECT_FALSE(control.Run("Get_"));
  EXPECT_EQ(DisplayText(*control.Eval("vbCrLf = Chr(13) & Chr(10)")), "True");
}

// A later definition with the same name replaces the earlier one.
TEST(ScriptControlTest, LaterCodeReplacesAProcedure) {
  ScriptControl control;
  ASSERT_TRUE(control.AddCode("Function F()\nF = 1\nEnd Function"));
  ASSERT_TRUE(control.AddCode("Function F()\nF = 2\nEnd Function"));
  EXPECT_EQ(DisplayText(*control.Run("F")), "2");
}

// RunScriptFile returns 0 on success and writes a non-Empty result to out after any console boxes.
// On failure it writes to err in the same format Printed uses and returns 1. "Function Main(" is
// 14 characters, so the syntax error is at column 15, and a missing file gives 53 with its path
// quoted.
TEST(RunScriptFileTest, PrintsResultOrErrorLine) {
  vnt::test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  std::ostringstream out, err;
  ConsoleUi ui(out);
  ScriptHost host;
  host.ui = &ui;
  std::string ok = write("ok.vbs", "Function Main()\nMsgBox \"box\"\nMain = 1.5\nEnd Function\nSub Other()\nEnd Sub");
  EXPECT_EQ(RunScriptFile(ok, "Main", host, out, err), 0);
  EXPECT_EQ(out.str(), "box\n1.5\n");
  out.str("");
  EXPECT_EQ(RunScriptFile(ok, "Other", host, out, err), 0);
  EXPECT_EQ(out.str(), "");
  std::string bad = write("bad.vbs", "Function Main()\n  Main = 1 / 0\nEnd Function");
  EXPECT_EQ(RunScriptFile(bad, "Main", host, out, err), 1);
  EXPECT_EQ(err.str(), "Error 11: Division by zero (line 2, column 3)\n");
  err.str("");
  std::string syntax = write("syntax.vbs", "Function Main(\nEnd Function");
  EXPECT_EQ(RunScriptFile(syntax, "Main", host, out, err), 1);
  EXPECT_EQ(err.str(), "Error 1010: Expected identifier (line 1, column 15)\n");
  err.str("");
  EXPECT_EQ(RunScriptFile((dir / "none.vbs").string(), "Main", host, out, err), 1);
  EXPECT_EQ(err.str().substr(0, 28), "Error 53: File not found: '/");
}

// The low bits pick the button set and 256 or 512 picks the second or third button as default. So
// style 4 answers 6, 4 + 256 answers 7, and 3 + 512 answers 2.
TEST(RunScriptFileTest, DefaultAnswersFollowTheDefaultButton) {
  EXPECT_EQ(DefaultButtonAnswer(0), 1);
  EXPECT_EQ(DefaultButtonAnswer(4), 6);
  EXPECT_EQ(DefaultButtonAnswer(4 + 256), 7);
  EXPECT_EQ(DefaultButtonAnswer(3 + 512), 2);
  EXPECT_EQ(DefaultButtonAnswer(2), 3);
}

}  // namespace
}  // namespace vnt::script::test

namespace vnt::script::test {
namespace {

// A Value handed to the host keeps its object usable after Reset and after the control is
// destroyed. Dropping it later leaves ui.boxes empty, so Class_Terminate's MsgBox never shows.
TEST(ScriptControlTest, ObjectsKeptByTheHostOutliveResetAndTheControl) {
  RecordingUi ui;
  ScriptHost host;
  host.ui = &ui;
  Value kept;
  {
    ScriptControl control(host);
    ASSERT_TRUE(control.AddCode("Class Keeper\nPublic Name\nSub Class_Terminate()\nMsgBox \"gone\"\nEnd Sub\n"
                                "End Class\nFunction Make()\nSet Make = New Keeper\nMake.Name = \"k\"\nEnd Function"));
    kept = *control.Run("Make");
    control.Reset();
    EXPECT_EQ(kept.obj()->TypeName(), "Keeper");  // its class's code is still there
  }
  kept = Value();  // freed without running script code of a control that is gone
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace vnt::script::test


namespace vnt::script::test {
namespace {

TEST(PlatformHostTest, DrivePathsAndRegistryGoThroughThePlatformLayer) {
  vnt::test::TempDir dir;
  // Both variables point into the scratch folder for the test's length; the drive variable maps Q:
  // to it.
  vnt::test::ScopedEnv drive("VANTREL_DRIVE_Q", dir.str());
  vnt::test::ScopedEnv config("XDG_CONFIG_HOME", dir.str());
  ScriptControl control(WithPlatformServices(ScriptHost{}));
  // HKCU and HKEY_CURRENT_USER name the same root, so the value written under one reads back under
  // the other.
  EXPECT_EQ(Printed("Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                    "fso.CreateTextFile(\"Q:\\on_q.txt\").Write \"q\"\n"
                    "Set sh = CreateObject(\"WScript.Shell\")\n"
                    "sh.RegWrite \"HKCU\\Software\\ScriptTest\\Name\", \"v1\"\n"
                    "P sh.RegRead(\"HKEY_CURRENT_USER\\Software\\ScriptTest\\Name\")",
                    &control),
            "v1");
  EXPECT_TRUE(std::filesystem::exists(dir / "on_q.txt"));
}

}  // namespace
}  // namespace vnt::script::test
