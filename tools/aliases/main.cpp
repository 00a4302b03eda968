#include "aliases.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext::Settings settings = gamebase::RunContext::settingsFromEnvironment();
  // The stages take and free blocks of megabytes one after the other: the
  // memory one gives back serves the next.
  settings.keepFreedMemory = true;
  gamebase::RunContext context(settings);
  return aliases::run(context, argc, argv);
}
