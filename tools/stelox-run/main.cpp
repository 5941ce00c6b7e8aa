// stelox-run: the kit's main job on a built-in default (see MainJob.h); with
// --report it prints what a calibration text holds instead.
#include "MainJob.h"

int main(int argc, char** argv)
{
  return runMainJob(argc, argv, "stelox-run");
}
