#include "headcsv.h"

#include "run_context.h"

int main(int argc, char** argv) {
  gamebase::RunContext context(gamebase::RunContext::settingsFromEnvironment());
  return headcsv::run(context, argc, argv);
}
