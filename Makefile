# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DQUORVEL_WERROR=ON

.PHONY: all deps build build-asan run package test check-includes test-unit test-asan test-x11 \
  test-fuzz test-long bench clean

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

# Only the clock is built for run, quietly; the whole log stays in the build folder.
RUN_LOG = $(BUILD)/run-build.log
run: deps
	@mkdir -p $(BUILD)
	@if cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >$(RUN_LOG) 2>&1 && \
	    cmake --build $(BUILD) -j$(JOBS) --target quorvel >>$(RUN_LOG) 2>&1; then \
	  echo "make run: built $(BUILD)/quorvel (log: $(RUN_LOG))"; \
	else \
	  tail -n 30 $(RUN_LOG); echo "make run: the build failed; the whole log: $(RUN_LOG)" >&2; \
	  exit 1; \
	fi
	@scripts/run-clock $(BUILD)

# The Debian package, $(BUILD)/quorvel_<version>_amd64.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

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

# The floors of the include graph: the platform includes nothing of the program, no subsystem
# includes the shell, no includes go round in a circle.
check-includes: deps
	@scripts/check-includes --self-test
	@scripts/check-includes

test: check-includes test-unit test-asan test-x11 test-fuzz
	@echo "all test suites passed"

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
