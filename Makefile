# A thin layer over CMake. `make demo` and `make test` do all the set-up on a
# fresh machine with the packages that .ci/install-deps installs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

CROSS_ARCHES = arm64 armhf

# The sanitizers' trees run only the suites: clang builds them in half the
# time GCC takes, at -O1 with line numbers for their reports. The cross
# builds ship stripped, so they make no debug information.
SANITIZED_FLAGS = $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
SHIPPED_FLAGS = $(CMAKE_FLAGS) -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"

.PHONY: all deps-demo build build-asan build-tsan build-win build-win32 test test-plain test-asan test-tsan test-win demo \
	suite-plain suite-wine-road suite-asan suite-tsan suite-win $(CROSS_ARCHES:%=suite-%) bench bench-wine fuzz clean deps install package \
	$(CROSS_ARCHES:%=build-%) $(CROSS_ARCHES:%=test-%) $(CROSS_ARCHES:%=package-%)

all: build

# What the suites need (deps), or only what the Linux library, its tools and
# the demo need (deps-demo): make build and make demo ask no more than that.
deps:
	@bash .ci/install-deps

deps-demo:
	@bash .ci/install-deps demo

# The tests and benchmarks too where their packages are present.
build: deps-demo
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# The library, the tools and the receipt's page library: what the demo runs.
DEMO_TARGETS = tavsat tavsat-cli tavsat-emu tavsat-extrato tavsat_extrato_pages tavsat-hub tavsat-doctor

# AddressSanitizer and UBSan, and the libFuzzer targets in the same tree.
build-asan: deps
	cmake -S . -B build-asan $(SANITIZED_FLAGS) -DTAVSAT_SANITIZE=ON -DTAVSAT_FUZZ=ON -DTAVSAT_BENCH=OFF
	cmake --build build-asan -j $(JOBS)

build-tsan: deps
	cmake -S . -B build-tsan $(SANITIZED_FLAGS) -DTAVSAT_TSAN=ON -DTAVSAT_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target tavsat_tests tavsat-emu tavsat-cli tavsat-hub tavsat-doctor tavsat-extrato

# The installer of a Windows build (build-win/tavsat-VERSION-x64.msi,
# build-win32/stdcall/tavsat-VERSION-x86.msi), where Debian's wixl is present.
MSI = bash installer/make-msi.sh

# TAVSAT64.dll and the Windows tools, cross-built with mingw-w64 (skipped
# on a machine without the cross compiler and Wine).
HAVE_WIN = command -v x86_64-w64-mingw32-g++-posix >/dev/null && test -x /usr/lib/wine/wine64
build-win: deps
	@$(HAVE_WIN) || { echo "build-win: no mingw-w64 or Wine here, skipped"; exit 0; }; \
	  cmake -S . -B build-win $(SHIPPED_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake && \
	  cmake --build build-win -j $(JOBS) && $(MSI) x64 build-win

# TAVSAT32.dll in both calling conventions, each in the folder of its name:
# build-win32/stdcall and build-win32/cdecl.
HAVE_WIN32 = command -v i686-w64-mingw32-g++-posix >/dev/null && test -x /usr/lib/wine/wine
build-win32: deps
	@$(HAVE_WIN32) || { echo "build-win32: no 32-bit mingw-w64 or Wine here, skipped"; exit 0; }; \
	  cmake -S . -B build-win32/stdcall $(SHIPPED_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake && \
	  cmake --build build-win32/stdcall -j $(JOBS) && \
	  cmake -S . -B build-win32/cdecl $(SHIPPED_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
	    -DTAVSAT_CDECL=ON -DTAVSAT_UNIT_TESTS=OFF && \
	  cmake --build build-win32/cdecl -j $(JOBS) && $(MSI) x86 build-win32/stdcall build-win32/cdecl

# libtavsat.so and the tools for Linux on ARM, each in build-ARCH: cross-built
# with Debian's cross compiler against the target's own Debian libraries, and
# run under qemu-user through binfmt (skipped on a machine without them).
CROSS_TRIPLET = $(shell dpkg-architecture -a $* -qDEB_HOST_GNU_TYPE 2>/dev/null)
CROSS_CPU = $(shell dpkg-architecture -a $* -qDEB_HOST_GNU_CPU 2>/dev/null)
HAVE_CROSS = command -v $(CROSS_TRIPLET)-g++ >/dev/null && test -e /usr/lib/$(CROSS_TRIPLET)/pkgconfig/cairo.pc && \
	test -e /proc/sys/fs/binfmt_misc/qemu-$(CROSS_CPU)
$(CROSS_ARCHES:%=build-%): build-%: deps
	@$(HAVE_CROSS) || { echo "$@: no cross compiler, $* libraries or qemu-user here, skipped"; exit 0; }; \
	  cmake -S . -B $@ $(SHIPPED_FLAGS) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/linux-$*.cmake -DTAVSAT_BENCH=OFF && \
	  cmake --build $@ -j $(JOBS)

# The Debian package of a cross build: build-ARCH/tavsat_VERSION_ARCH.deb.
$(CROSS_ARCHES:%=package-%): package-%: build-%
	@$(HAVE_CROSS) || { echo "$@: no cross build here (make deps as root installs what it needs)"; exit 1; }
	cd build-$* && cpack -G DEB
	@ls build-$*/tavsat_*_$*.deb

# The servers of the builds' prefixes stop when the tests that use them end.
WINE_DOWN = s=$$?; bash $(CURDIR)/tools/wine/prefix.sh down; TAVSAT_WINE_ARCH=32 bash $(CURDIR)/tools/wine/prefix.sh down; exit $$s

# Each suite on its tree as it stands; make test-X builds the tree first.
# The Linux suite of the plain build:
suite-plain:
	cd build && ctest -j $(JOBS) --output-on-failure -LE wine

# The tests that drive the Windows builds under Wine: they take turns on one
# device lock, so they run apart from the parallel load, each with one more
# run if its Wine process fails to start.
suite-wine-road:
	@$(HAVE_WIN) || exit 0; cd build && $(WINE_CTEST) -L wine; $(WINE_DOWN)

suite-asan:
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  ctest -j $(JOBS) --output-on-failure

# The tests of calls from several threads, and the hub's (its connections'
# loop and the threads that answer them), under ThreadSanitizer.
suite-tsan:
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest -j $(JOBS) -R '^(Thread|Hub)' --output-on-failure

# The suites that need no device, cross-built and run under 64-bit and 32-bit Wine.
# Each prefix is up before its tests start, and a test whose Wine process
# fails to start under the load of the parallel run gets one more run.
WINE_CTEST = ctest -j $(JOBS) --output-on-failure --repeat until-pass:2
suite-win:
	@$(HAVE_WIN) || exit 0; bash tools/wine/prefix.sh up && cd build-win && $(WINE_CTEST); $(WINE_DOWN)
	@$(HAVE_WIN32) || exit 0; TAVSAT_WINE_ARCH=32 bash tools/wine/prefix.sh up && cd build-win32/stdcall && $(WINE_CTEST); $(WINE_DOWN)

# The whole Linux suite of a cross build, under qemu-user.
$(CROSS_ARCHES:%=suite-%): suite-%:
	@$(HAVE_CROSS) || exit 0; cd build-$* && ctest -j $(JOBS) --output-on-failure

test-plain: deps build build-win build-win32
	$(MAKE) suite-plain suite-wine-road
test-asan: build-asan
	$(MAKE) suite-asan
test-tsan: build-tsan
	$(MAKE) suite-tsan
test-win: build-win build-win32
	$(MAKE) suite-win
$(CROSS_ARCHES:%=test-%): test-%: build-%
	$(MAKE) suite-$*

# The whole suite: the plain build, the sanitizer builds, the Windows builds
# and the ARM builds, each built once. tests/all-suites.sh builds them in
# turn at the lowest priority while the suites of those already built run
# beside the builds, and prints each step's time.
test: deps
	bash tests/all-suites.sh

demo: deps-demo
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target $(DEMO_TARGETS)
	bash tools/demo/run-demo.sh build

# The library beside a bare client, then (where the Windows build exists) the
# same figures through TAVSAT64.dll under Wine.
bench: build build-win build-win32
	@bash .ci/install-deps bench
	./build/bench/wire_bench
	./build/bench/extrato_bench
	./build/bench/retire_bench
	./build/bench/hub_bench
	@test ! -x build/bench/vault_bench || ./build/bench/vault_bench
	@$(HAVE_WIN) || exit 0; bash bench/wine-bench.sh build build-win; $(WINE_DOWN)

# The figures under Wine alone, beside the Linux ones.
bench-wine: build build-win build-win32
	bash bench/wine-bench.sh build build-win; $(WINE_DOWN)

# The library, its header, pkg-config and CMake files, the tools, their
# manual pages and the udev rule, under PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX)

# The Debian package of all that: build/tavsat_VERSION_ARCH.deb.
package: build
	cd build && cpack -G DEB
	@ls build/tavsat_*.deb

# The libFuzzer targets of build-asan, each run for FUZZ_SECONDS (30) on its
# seed corpus.
fuzz: build-asan
	bash fuzz/run-fuzzers.sh build-asan

clean:
	rm -rf build build-asan build-tsan build-win build-win32 $(CROSS_ARCHES:%=build-%)
