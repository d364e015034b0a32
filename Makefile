# make test        configure, build and run every test (build/)
# make release     the programs alone, optimised, without tests: a compiler and CMake suffice
#                  (build-release/)
# make demo        make release, then the whole drought analysis on the example data (build/demo/)
# make install     make release, then install it into PREFIX (default /usr/local), stripped
# make sanitize    the same tests in a build with AddressSanitizer and UBSan (build-asan/)
# make bench       build and run the benchmarks (build-bench/)
# make bench-capacity  whole runs of Calorix, Pluvix and the SPI run at full capacity, timed
#                  (build-bench/capacity/; ~40 min; BENCH_LOCATIONS=500 and the like scale it down)
# make fuzz        build the fuzz targets with clang (build-fuzz/) and run each for FUZZ_SECONDS
# make fuzz-short  the same, about a minute in all (CI)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
PREFIX ?= /usr/local

# What users build: optimised, no debug information, and no tests, so GoogleTest and Google
# Benchmark are never looked for, even where they are installed.
RELEASE_OPTIONS = -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

# Before it configures, a build runs .ci/setup, which installs what the machine lacks for it (a
# compiler, CMake and make; for the tests GoogleTest too) and says so, or names what is missing and
# stops the build where it cannot install it. It is silent, and runs nothing, when all is there.

# install/ is a folder of the source tree: without .PHONY, make would take it for the target.
.PHONY: all build test release demo install sanitize-build sanitize bench bench-capacity fuzz-build fuzz fuzz-short clean

all: build

build:
	@.ci/setup test
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# $(call tests_in,FOLDER): every test of the build in FOLDER, then why each skipped test was skipped
# (ctest lists one as "(Skipped)" alone; skip_reasons.sh adds the reason the test gave), also after
# a failing test, whose failure still fails the command.
tests_in = ctest --test-dir $(1) --output-on-failure -j $(JOBS); status=$$?; tests/support/skip_reasons.sh $(1); exit $$status

test: build
	$(call tests_in,build)

release:
	@.ci/setup demo
	cmake -S . -B build-release --no-warn-unused-cli $(RELEASE_OPTIONS)
	cmake --build build-release -j $(JOBS)

demo: release
	install/demo.sh --bin build-release/bin build/demo

install: release
	cmake --install build-release --prefix "$(PREFIX)" --strip

sanitize-build:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDTK_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

sanitize: sanitize-build
	$(call tests_in,build-asan)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDTK_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/record_io_bench
	./build-bench/bin/series_file_bench
	./build-bench/bin/index_run_bench

bench-capacity:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDTK_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target calorix pluvix vorseld feedix quantor partix batrun capacity_series
	bench/capacity.sh --bin build-bench/bin build-bench/capacity

fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDTK_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets_all

fuzz: fuzz-build
	tests/robustness/fuzz/run_fuzz.sh build-fuzz $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS)

fuzz-short: fuzz-build
	tests/robustness/fuzz/run_fuzz.sh build-fuzz --total 60

clean:
	rm -rf build build-release build-asan build-bench build-fuzz
