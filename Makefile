# The two commands of the README. Each does all set-up by itself on a fresh Debian machine.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

.PHONY: run test build setup configure bench bench-peers format format-check clean fuzz test-tsan

run: build
	./$(BUILD_DIR)/glimora

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD_DIR)/glimora_bench

# The project beside Redis and SQLite doing the same work (bench/README.md).
bench-peers: build
	./bench/peers/run $(BUILD_DIR)

setup:
	./scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each, FUZZ_JOBS at a time (libFuzzer, clang, ASan + UBSan);
# a crash fails the run and leaves its input in $(FUZZ_DIR)/crashes/. The tree may be one the
# sanitizer suite was built in (.ci/run): only the fuzz targets are built here.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DGLIMORA_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	./scripts/fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# ThreadSanitizer build of the database and cloud tests (the db command tests run the glimora
# binary of the same build), in its own build folder.
TSAN_DIR ?= build-tsan
TSAN_TESTS = glimora_rtdb_tests glimora_platform_cloud_tests
test-tsan: setup
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target glimora $(TSAN_TESTS)
	set -e; for t in $(TSAN_TESTS); do \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $$TSAN_OPTIONS" \
	    ./$(TSAN_DIR)/$$t; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
