#include "mender.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext context(gamebase::RunContext::settingsFromEnvironment());
  return mender::run(context, argc, argv);
}
