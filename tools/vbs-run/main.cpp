// vbs-run FILE [FUNCTION]: runs a function of a VBScript file (default Main) and prints its
// result; message boxes are printed on standard output and answered with their default.
// Drive paths and the registry go through the platform layer.
#include <cstdio>
#include <iostream>

#include "events/script/platform_host.h"
#include "events/script/run_script_file.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vbs-run FILE [FUNCTION]\n");
    return 2;
  }
  vnt::script::ConsoleUi ui(std::cout);
  vnt::script::ScriptHost host;
  host.ui = &ui;
  host = vnt::script::WithPlatformServices(host);
  return vnt::script::RunScriptFile(argv[1], argc > 2 ? argv[2] : "Main", host, std::cout,
                                    std::cerr);
}
