# Two entry points: `make run` and `make test`. Everything else is a step of those.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all setup peers build build-asan build-fuzz test unit unit-asan fuzz run bench clean

all: build

setup:
	@scripts/setup.sh

peers: setup
	@scripts/peers.sh

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF
	cmake --build build-asan -j $(JOBS)

build-fuzz: setup
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON \
	  -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++-19
	cmake --build build-fuzz -j $(JOBS)

unit: build peers
	cd build && ctest -j $(JOBS) --output-on-failure --timeout 600

unit-asan: build-asan peers
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 600

fuzz: build-fuzz
	scripts/fuzz-smoke.sh build-fuzz

test: unit unit-asan fuzz

bench: build
	@for b in build/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

run: build
	@mkdir -p run
	@if [ -x build/bin/orvane-server ]; then cd run && exec ../build/bin/orvane-server $(ARGS); \
	 else echo "orvane-server is not built yet"; exit 1; fi

clean:
	rm -rf build build-asan build-fuzz
