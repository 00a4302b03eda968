#include "oddsgap.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext context(gamebase::RunContext::settingsFromEnvironment());
  return oddsgap::run(context, argc, argv);
}
