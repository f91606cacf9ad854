# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON

.PHONY: all deps build build-asan run test test-unit test-asan test-x11 test-fuzz test-long bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

run: build
	@scripts/run-clock $(BUILD)

test-unit: build
	@cd $(BUILD) && ctest -j$(JOBS) --output-on-failure -LE 'x11|long'

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest -j$(JOBS) --output-on-failure -LE 'x11|long'

test-x11: build
	@scripts/run-x11-tests $(BUILD)

test-fuzz: deps
	@fuzz/run-ini-fuzz 20
	@fuzz/run-ini-fuzz 20 profile

# Not part of `make test`: a simulated year of alarms in five zones, a few minutes.
test-long: build
	@cd $(BUILD) && ctest -j$(JOBS) --output-on-failure -L long

test: test-unit test-asan test-x11 test-fuzz
	@echo "all test suites passed"

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
