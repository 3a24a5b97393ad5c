# A thin layer over CMake. `make demo` and `make test` do all the set-up on a
# fresh machine with the packages that .ci/install-deps installs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build build-asan test test-plain test-asan demo bench fuzz clean deps

all: build

deps:
	@bash .ci/install-deps

build: deps
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(CMAKE_FLAGS) -DTAVSAT_SANITIZE=ON -DTAVSAT_BENCH=OFF
	cmake --build build-asan -j $(JOBS)

test-plain: build
	cd build && ctest -j $(JOBS) --output-on-failure

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure

# The whole suite: the plain build and the sanitizer build.
test: test-plain test-asan

demo: build
	bash tools/demo/run-demo.sh build

bench: build
	./build/bench/bench_roundtrip

# The libFuzzer targets, each run for FUZZ_SECONDS (30) on its seed corpus.
fuzz:
	@bash .ci/install-deps fuzz
	bash fuzz/run-fuzzers.sh

clean:
	rm -rf build build-asan build-fuzz
