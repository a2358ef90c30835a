# Two entry points: `make run` and `make test`. Everything else is a step of those.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all setup peers build build-asan build-tsan build-fuzz test unit unit-asan stress fuzz run maps bench clean format format-check tables-check tidy

all: build

setup:
	@scripts/setup.sh

peers: setup
	@scripts/peers.sh

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF \
	  -DORVANE_WERROR=ON
	cmake --build build-asan -j $(JOBS)

build-tsan: setup
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON -DORVANE_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target stress_tests

build-fuzz: setup
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON \
	  -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++-19
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

unit: build peers
	cd build && ctest -j $(JOBS) --output-on-failure --timeout 600

unit-asan: build-asan peers
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 600

# Concurrency stress tests under ThreadSanitizer.
stress: build-tsan peers
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  ctest -j $(JOBS) -L stress --output-on-failure --timeout 900 --no-tests=ignore

fuzz: build-fuzz
	scripts/fuzz-smoke.sh build-fuzz

# Rewrites every C++ source with the committed .clang-format.
format: setup
	@scripts/format.sh

# Also refuses the co_await shape g++ 12 miscompiles (scripts/coawait-check.py).
format-check: setup
	@scripts/format.sh --check
	@python3 scripts/coawait-check.py

# The generated tables of orvane-protocol/src/multiversion/generated are what
# tools/tablegen writes from the pinned minecraft-data.
tables-check: peers
	node tools/tablegen/generate.js --check

# The faults .clang-tidy names, in the sources build-asan compiles.
tidy: build-asan
	@JOBS=$(JOBS) scripts/tidy.sh

# The tests run once, built with ASan and UBSan: a second run in the plain tree
# (`make unit`) would add another full compile and push CI past its time.
test: format-check tables-check unit-asan tidy stress fuzz

bench: build
	@for b in build/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

# Builds only the server program and the map tool its first start runs, then
# starts it in ./run.
run: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target orvane-server orvane-maps
	@mkdir -p run
	cd run && exec ../build/bin/orvane-server $(ARGS)

# Writes the hub world and the eighteen built-in maps with their arena files into ./run.
maps: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target orvane-maps
	@mkdir -p run
	cd run && ../build/bin/orvane-maps lobby && ../build/bin/orvane-maps build --all

clean:
	rm -rf build build-asan build-tsan build-fuzz
