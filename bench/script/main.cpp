// Speed of the script interpreter against python3 on the same small programs: a numeric
// loop, string building and splitting, a dictionary count of words and a recursive
// function. Each program runs in both and must give the same result; the figure printed is
// python3's time / ours, so above 1.0 means faster than python3 (goal >= 1.0 each). Both
// sides count CPU time, not wall time, since the machine is shared.
//
//   bench_script [repeats]      (default 3: the best time of each side counts)

#include <stdio.h>
#include <stdlib.h>

#include <time.h>

#include <algorithm>
#include <string>

#include "events/script/script_control.h"

namespace {

struct Program {
  const char* name;
  const char* vbscript;  // Function Main returns the result
  const char* python;    // def main() returns the result
};

const Program kPrograms[] = {
    {"numeric loop",
     R"(Function Main()
  Dim i, total
  total = 0
  For i = 1 To 3000000
    total = (total + i * 3) Mod 1000003
  Next
  Main = total
End Function)",
     R"(def main():
    total = 0
    for i in range(1, 3000001):
        total = (total + i * 3) % 1000003
    return total)"},
    {"string build+split",
     R"(Function Main()
  Dim i, s, p, total
  s = ""
  For i = 1 To 300000
    s = s & "item" & i & ","
  Next
  total = 0
  For Each p In Split(s, ",")
    total = total + Len(p)
  Next
  Main = total
End Function)",
     R"(def main():
    s = "".join(f"item{i}," for i in range(1, 300001))
    return sum(len(p) for p in s.split(",")))"},
    {"dictionary word count",
     R"(Function Main()
  Dim words(), i, d, w
  ReDim words(299999)
  For i = 0 To 299999
    words(i) = "w" & (i * 79 Mod 1000)
  Next
  Set d = CreateObject("Scripting.Dictionary")
  For Each w In Split(Join(words, " "), " ")
    If d.Exists(w) Then
      d(w) = d(w) + 1
    Else
      d.Add w, 1
    End If
  Next
  Main = d.Count * 1000000 + d("w7")
End Function)",
     R"(def main():
    from collections import Counter
    text = " ".join(f"w{i * 79 % 1000}" for i in range(300000))
    counts = Counter(text.split())
    return len(counts) * 1000000 + counts["w7"])"},
    {"recursive function",
     R"(Function Fib(n)
  If n < 2 Then
    Fib = n
  Else
    Fib = Fib(n - 1) + Fib(n - 2)
  End If
End Function
Function Main()
  Main = Fib(27)
End Function)",
     R"(def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)

def main():
    return fib(27))"},
};

// CPU time of this process: the machine is shared, so wall time would measure the others.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds for one run of ours (AddCode included) and its result as text.
double RunOurs(const Program& p, std::string* result) {
  vnt::script::ScriptControl control;
  control.SetTimeout(vnt::script::ScriptControl::kNoTimeout);
  double start = CpuSeconds();
  if (!control.AddCode(p.vbscript)) {
    fprintf(stderr, "%s: %s\n", p.name, control.Error().FullDescription().c_str());
    exit(1);
  }
  auto value = control.Run("Main");
  double secs = CpuSeconds() - start;
  if (!value) {
    fprintf(stderr, "%s: Error %d: %s (line %d)\n", p.name, control.Error().number,
            control.Error().FullDescription().c_str(), control.Error().line);
    exit(1);
  }
  *result = vnt::script::DisplayText(*value);
  return secs;
}

// CPU seconds python3 takes for main() (start-up excluded) and its result, best of `repeats`.
double RunPython(const Program& p, int repeats, std::string* result) {
  std::string script = std::string(p.python) +
                       "\n\nimport time\nbest = None\nfor _ in range(" + std::to_string(repeats) +
                       "):\n    t = time.process_time()\n    r = main()\n"
                       "    t = time.process_time() - t\n    best = t if best is None else min(best, t)\n"
                       "print(best, r)\n";
  char path[] = "/tmp/bench_script_XXXXXX.py";
  int fd = mkstemps(path, 3);
  if (fd < 0) {
    perror("mkstemps");
    exit(1);
  }
  FILE* f = fdopen(fd, "w");
  fputs(script.c_str(), f);
  fclose(f);
  std::string command = std::string("python3 ") + path;
  FILE* out = popen(command.c_str(), "r");
  double secs = 0;
  char text[256] = {0};
  if (!out || fscanf(out, "%lf %255s", &secs, text) != 2) {
    fprintf(stderr, "%s: python3 failed\n", p.name);
    exit(1);
  }
  pclose(out);
  unlink(path);
  *result = text;
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? atoi(argv[1]) : 3;
  if (repeats < 1) repeats = 1;
  bool all_met = true;
  printf("%-24s %10s %10s %8s\n", "program", "ours (s)", "python3", "ratio");
  for (const Program& p : kPrograms) {
    std::string ours_result, python_result;
    double ours = 1e9;
    for (int i = 0; i < repeats; ++i) ours = std::min(ours, RunOurs(p, &ours_result));
    double python = RunPython(p, repeats, &python_result);
    if (ours_result != python_result) {
      fprintf(stderr, "%s: results differ: ours %s, python3 %s\n", p.name, ours_result.c_str(),
              python_result.c_str());
      return 1;
    }
    double ratio = python / ours;
    if (ratio < 1.0) all_met = false;
    printf("%-24s %10.4f %10.4f %8.2f\n", p.name, ours, python, ratio);
  }
  printf("goal >= 1.0 on each: %s\n", all_met ? "met" : "not met");
  return 0;
}
