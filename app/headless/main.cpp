/*
 * Entry point of the headless program; HeadlessMain does all the work.
 */
#include "app/headless/headless_host.h"

int main(int argc, char** argv) {
  return vnt::HeadlessMain(argc, argv);
}
