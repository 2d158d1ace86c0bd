# The two commands of the README. Each does all set-up by itself on a fresh Debian machine.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: run test build setup configure bench bench-peers format clean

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
