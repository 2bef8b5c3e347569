/*
 * Pins GDK to its X11 backend, replacing any inherited value, before start-up begins.
 */
#include "desktop/desktop.h"
#include "lib.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (setenv("GDK_BACKEND", "x11", 1) != 0) {
    std::perror("set GDK_BACKEND");
    return 1;
  }
  return lib::run(argc, argv, desktop::make_builder);
}
