# Convenience entry points; CMake + Ninja do the work.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	bash scripts/setup

configure: setup
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Runs the application on the current display ($$DISPLAY); see README.md for a headless run.
run: build
	./$(BUILD)/norvalesk

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

bench: build
	bash bench/run --app $(BUILD)/norvalesk --bare $(BUILD)/bench/bench_bare_webview

clean:
	rm -rf $(BUILD)
