# Set-up, build, run and test on a Debian machine. Every target first installs what is missing.
BUILD ?= build
GENERATOR ?= Ninja
CMAKE_FLAGS ?=
DRIVER ?= sim

.PHONY: all deps configure build run run-headless probe test bench clean

all: build

deps:
	@./tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/bin/traxis --driver $(DRIVER)

# The same program without windows: three sweeps of measurements as CSV.
run-headless: build
	$(BUILD)/bin/traxis --headless --driver $(DRIVER) --sweeps 3 --measure

probe: build
	$(BUILD)/bin/traxis-probe --driver $(DRIVER) --sweeps 1 --length 500

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j4

# Builds and runs every benchmark; the program's own runs under a virtual X display.
BENCHES = bench_driver bench_core bench_scopeview bench_spectrum bench_spectrum_view
bench: build
	@./tools/install-deps.sh xvfb xauth
	cmake --build $(BUILD) --target benchmarks
	for b in $(BENCHES); do QT_QPA_PLATFORM=offscreen $(BUILD)/bin/$$b || exit 1; done
	xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bin/bench_app

clean:
	rm -rf $(BUILD)
