// Bounded-time fuzzing of the parser and, for what parses, a short run: random token soup
// and mutations of valid scripts must end in a result or a reported error, never a crash
// or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "tests/script/script_runner.h"

namespace vnt::script::test {
namespace {

// Wall-clock budget: the random loop runs until it expires, so the number of scripts tried depends
// on machine speed.
constexpr auto kBudget = std::chrono::seconds(3);

// Valid scripts that odd iterations mutate; the first defines F, which Exercise calls once the
// code loads.
const char* const kSeeds[] = {
    "Function F(n)\n If n <= 1 Then F = 1 Else F = n * F(n - 1)\nEnd Function\nx = F(5)\n",
    "Dim a(3), i\nFor i = 0 To 3 : a(i) = i * 2 : Next\nReDim Preserve a(5)\ns = Join(a, \",\")\n",
    "Class C\n Private v\n Public Property Get P()\n  P = v\n End Property\n Public Property Let P(x)\n  v = x\n End Property\nEnd Class\nSet o = New C\no.P = 3\n",
    "Select Case x\n Case 1, 2 : y = 1\n Case 3 To 5\n  y = 2\n Case Is > 9\n y = 3\n Case Else\n y = 4\nEnd Select\n",
    "On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\", #1/2/2020#\nWith d\n .Item(\"j\") = &HFF & \"x\"\nEnd With\n",
    "Do While i < 10\n i = i + 1\n If i Mod 2 = 0 Then Exit Do\nLoop\nWhile j < 3 : j = j + 1 : Wend\n",
    "s = \"a\"\"b\" & _\n  \"c\" ' comment\nRem more\nIf Not IsEmpty(s) And Len(s) > 2 Or s Like 1 Then z = -2 ^ 2 \\ 3 Mod 2\n",
};

// Fragments joined at random; keywords carry a trailing blank so adjacent picks stay separate
// words, and lone quotes and brackets unbalance the input.
const char* const kTokens[] = {
    "If ", "Then", "Else", "ElseIf", "End ", "For ", "Each ", "In ", "To ", "Step ", "Next",
    "Do", "Loop", "While ", "Until ", "Wend", "Select ", "Case ", "Is ", "With ", "Sub ",
    "Function ", "Class ", "Property ", "Get ", "Let ", "Set ", "Dim ", "ReDim ", "Preserve ",
    "Const ", "Call ", "Exit ", "On Error Resume Next", "New ", "Me", "Nothing", "Null", "Empty",
    "x", "y", "F", "(", ")", ",", ".", ":", "\n", " _\n", "=", "<>", "<=", "&", "+", "-", "*",
    "/", "\\", "^", "Mod ", "And ", "Or ", "Not ", "1", "2.5", "&HFF", "#1/2/2020#", "\"s\"",
    "\"", "#", "'", "[", "]", "@", "Rem ", "Public ", "Private ", "Default ", "ByVal ",
};

// Runs one script in a fresh control with a short timeout; only crashes and hangs fail.
void Exercise(const std::string& code) {
  ScriptControl control;
  control.SetTimeout(200);
  control.SetAllowUI(false);
  // Run is tried only when AddCode accepts the code; its result is discarded because only a crash
  // or a hang counts as a failure.
  if (control.AddCode(code)) control.Run("F", std::vector<Value>{Value::Integer(3)});
}

TEST(ParserFuzzTest, RandomAndMutatedScriptsEndCleanly) {
  // A fixed seed makes the sequence of scripts repeat from run to run, though the budget decides
  // how many are tried.
  std::mt19937 rng(20240615);
  auto deadline = std::chrono::steady_clock::now() + kBudget;
  int runs = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string code;
    // Even iterations build token soup of 1 to 60 picks; odd ones apply 1 to 6 edits to a seed.
    if (runs % 2 == 0) {
      std::uniform_int_distribution<size_t> len(1, 60);
      std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
      for (size_t i = 0, n = len(rng); i < n; ++i) code += kTokens[pick(rng)];
    } else {
      code = kSeeds[rng() % std::size(kSeeds)];
      std::uniform_int_distribution<int> edits(1, 6);
      // The empty check stops the edits once erasing has cleared the string, since rng() %
      // code.size() would otherwise divide by zero.
      for (int e = edits(rng); e > 0 && !code.empty(); --e) {
        size_t at = rng() % code.size();
        switch (rng() % 4) {
          case 0: code.erase(at, 1 + rng() % 8); break;
          case 1: code.insert(at, kTokens[rng() % std::size(kTokens)]); break;
          case 2: code[at] = static_cast<char>(rng() % 128); break;
          default: {
            size_t from = rng() % code.size();
            // Duplicates up to 20 characters from elsewhere in the script; substr clamps the
            // length at the end of the string.
            code.insert(at, code.substr(from, 1 + rng() % 20));
          }
        }
      }
    }
    Exercise(code);
    ++runs;
  }
  EXPECT_GT(runs, 100);
}

TEST(ParserFuzzTest, PathologicalInputs) {
  Exercise(std::string(100000, '('));
  Exercise(std::string(100000, '-') + "1");
  // Under the doubled-quote escape the seeds use, 20000 quotes form one literal: the first opens
  // it, 9999 pairs stand for quotes and the last closes it.
  Exercise("x = " + std::string(20000, '"'));
  Exercise(std::string(50000, ':'));
  Exercise(std::string(10000, '_') + "\n");
  std::string nots = "x = ";
  for (int i = 0; i < 20000; ++i) nots += "Not ";
  Exercise(nots + "1");
  std::string chain = "x = a";
  for (int i = 0; i < 20000; ++i) chain += ".b";
  Exercise(chain);
  std::string calls = "x = ";
  for (int i = 0; i < 5000; ++i) calls += "F(";
  Exercise(calls);
}

}  // namespace
}  // namespace vnt::script::test
