# Convenience entry points; CMake + Ninja do the work.
BUILD ?= build
# Local runs: pages signed in with the development identity, against the stand-in service, with a
# speech model served by the stand-in hub under this revision (scripts/run-dev). PORT moves the
# stand-in (default 8080).
RUN_BUILD ?= build-dev
DEV_MODEL_REVISION ?= 5e7a4d1e0c0ffee0000000000000000000de7e10
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test bench fuzz install deb clean

all: build

setup:
	bash scripts/setup

configure: setup
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DNORVALESK_UPDATER_TEST_KEY=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Runs the application on the current display ($$DISPLAY) against the local stand-in service,
# signed in with the development identity; see README.md for a headless run.
run: setup
	@test -f $(RUN_BUILD)/build.ninja || cmake -S . -B $(RUN_BUILD) -G Ninja -DNORVALESK_DEV_AUTH=ON \
	  -DNORVALESK_BUILD_TESTS=OFF -DNORVALESK_BUILD_BENCH=OFF -DNORVALESK_MODEL_REVISION=$(DEV_MODEL_REVISION)
	cmake --build $(RUN_BUILD) -j $(JOBS) --target norvalesk
	OFFER_VERSION=$(OFFER_VERSION) PORT=$(PORT) bash scripts/run-dev $(RUN_BUILD)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

bench: build
	bash bench/run --app $(BUILD)/norvalesk --bare $(BUILD)/bench/bench_bare_webview

# The fuzz targets, sanitized, FUZZ_SECONDS each, FUZZ_JOBS at a time (fuzz/run); what they find
# new is kept in $(FUZZ_BUILD)/fuzz-work for the next run.
FUZZ_BUILD ?= build-asan
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= $(notdir $(wildcard fuzz/corpus/*))
fuzz: setup
	@test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) -G Ninja -DNORVALESK_SANITIZE=ON -DNORVALESK_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Installs the program under PREFIX (the user's own ~/.local by default, where it can update
# itself). PRESET=release builds with the release settings (CMakePresets.json).
PRESET ?= installed
PREFIX ?= $(HOME)/.local
install: setup
	@test -f build-$(PRESET)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)
	cmake --install build-$(PRESET) --prefix $(PREFIX) --strip

# The Debian package of the same install, in build-$(PRESET)/.
deb: setup
	@test -f build-$(PRESET)/build.ninja || cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)
	cd build-$(PRESET) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(RUN_BUILD)
