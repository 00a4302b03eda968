#!/bin/sh
# Makes sure clang with libFuzzer is at hand for the fuzz targets, installing
# it from the distribution when it is missing (Debian: clang, and on newer
# releases the separate runtime package).
set -e
probe() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null
}
command -v clang++ >/dev/null 2>&1 && probe && exit 0
apt-get update
apt-get install -y clang
probe && exit 0
apt-get install -y libclang-rt-dev
probe
