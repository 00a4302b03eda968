# Convenience wrapper around CMake.
#   make setup    check that cmake, a C++ compiler, make, GoogleTest and groff
#                 are installed, and install what is missing (as root) or name it
#   make          build everything (into build/)
#   make test     build and run every test
#   make demo     build and run the programs on a sample database (in build/demo/)
#   make bench    build and run the benchmark (make bench-huge: also on a
#                 database near the format's cap; BENCH_PREVIOUS=DIR: each
#                 program paired, run for run, with its binary in DIR)
#   make sanitize build with AddressSanitizer and UndefinedBehaviorSanitizer
#                 (into build-asan/) and run every test under them; then
#                 build with ThreadSanitizer (into build-tsan/) and run the
#                 tests of everything that runs on several threads
#   make fuzz     build the fuzz targets with clang (into build-fuzz/) and run
#                 each for FUZZ_TIME seconds (default 60)
#   make install PREFIX=/usr/local
#                 the programs, manual pages, tidyname.ini, example side files,
#                 and the gamebase library with its headers and package files
# Every target that builds runs the set-up check first.

BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
SANITIZE_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60

.PHONY: all setup build test demo bench bench-huge install clean sanitize tsan fuzz

all: build

setup:
	@sh scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: setup build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: setup build
	sh demo/run.sh $(BUILD)

bench: build
	sh bench/run.sh $(BUILD)

# The benchmark, then every mode again on a database near the format's cap
# (about 4 GiB, made once under bench/data).
bench-huge: build
	BENCH_HUGE=1 sh bench/run.sh $(BUILD)

# A memory error or undefined behaviour aborts the program (status 134), so a
# test that expects a clean exit status cannot pass over one. clang is taken
# when installed: its UndefinedBehaviorSanitizer sees more than GCC's (an
# offset from a null pointer, overflow in arithmetic that GCC narrows first).
sanitize: setup
	if command -v clang++ >/dev/null 2>&1; then export CC=clang CXX=clang++; fi; \
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	$(MAKE) tsan

# A data race between the scan threads aborts the program, so a test that
# compares its output or status with a one-thread run fails. The tests run
# here are those whose names speak of threads: every program's runs on
# several threads, and the unit tests of the parts that run on several.
tsan:
	if command -v clang++ >/dev/null 2>&1; then export CC=clang CXX=clang++; fi; \
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TSAN=ON -DSUITE_LTO=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R 'threads|Threads'

fuzz:
	sh fuzz/setup.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_TIME=$(FUZZ_TIME) sh fuzz/run.sh $(FUZZ_BUILD)

install: setup build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
