#include "tidyname.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext context(gamebase::RunContext::settingsFromEnvironment());
  return tidyname::run(context, argc, argv);
}
