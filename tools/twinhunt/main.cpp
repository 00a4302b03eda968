#include "twinhunt.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext context(gamebase::RunContext::settingsFromEnvironment());
  return twinhunt::run(context, argc, argv);
}
