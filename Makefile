# make test        configure, build and run every test (build/)
# make demo        build, then the whole drought analysis on the example data (build/demo/)
# make sanitize    the same tests in a build with AddressSanitizer and UBSan (build-asan/)
# make bench       build and run the benchmarks (build-bench/)
# make bench-capacity  whole runs of Calorix, Pluvix and the SPI run at full capacity, timed
#                  (build-bench/capacity/; hours; BENCH_LOCATIONS=500 and the like scale it down)
# make fuzz        build the fuzz targets with clang (build-fuzz/) and run each for FUZZ_SECONDS
# make fuzz-short  the same, about a minute in all (CI)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1

.PHONY: all build test demo sanitize bench bench-capacity fuzz-build fuzz fuzz-short clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

demo: build
	install/demo.sh --bin build/bin build/demo

sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDTK_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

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
	rm -rf build build-asan build-bench build-fuzz
