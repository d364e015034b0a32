# make test        configure, build and run every test (build/)
# make sanitize    the same tests in a build with AddressSanitizer and UBSan (build-asan/)
# make bench       build and run the benchmarks (build-bench/)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test sanitize bench clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDTK_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDTK_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/record_io_bench

clean:
	rm -rf build build-asan build-bench
