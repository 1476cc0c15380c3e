// vbs-run FILE [FUNCTION]: runs a function of a VBScript file (default Main) and prints its
// result; message boxes are printed on standard output and answered with their default.
#include <cstdio>
#include <iostream>

#include "events/script/run_script_file.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vbs-run FILE [FUNCTION]\n");
    return 2;
  }
  vnt::script::ConsoleUi ui(std::cout);
  vnt::script::ScriptHost host;
  host.ui = &ui;
  return vnt::script::RunScriptFile(argv[1], argc > 2 ? argv[2] : "Main", host, std::cout,
                                    std::cerr);
}
