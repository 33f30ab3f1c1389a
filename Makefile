# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, build, run and test on a Debian machine. Every target first installs what is missing
# for it (tools/install-deps.sh GROUP): `make run` builds and installs only what the program
# needs; tests, benchmarks and the package build theirs when asked for.
BUILD ?= build
GENERATOR ?= Ninja
CMAKE_FLAGS ?=
DRIVER ?= sim
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure reconfigure build run run-headless probe test bench install uninstall deb clean

all: build

deps:
	@./tools/install-deps.sh run

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

# Configures again, so that what a later group installed (GoogleTest, Google Benchmark) is found.
reconfigure: configure
	@cmake -S . -B $(BUILD) >/dev/null

build: configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/bin/traxis --driver $(DRIVER)

# The same program without windows: three sweeps of measurements as CSV. Only the program's
# output is shown; the set-up and build go to a log that is shown when they fail.
run-headless:
	@mkdir -p $(BUILD)
	@$(MAKE) --no-print-directory build >$(BUILD)/run-headless.log 2>&1 || \
	  { cat $(BUILD)/run-headless.log; exit 1; }
	@$(BUILD)/bin/traxis --headless --driver $(DRIVER) --sweeps 3 --measure

probe: build
	$(BUILD)/bin/traxis-probe --driver $(DRIVER) --sweeps 1 --length 500

test: configure
	@./tools/install-deps.sh test
	@$(MAKE) --no-print-directory reconfigure
	cmake --build $(BUILD) --target all tests
	ctest --test-dir $(BUILD) --output-on-failure -j4

# Builds and runs every benchmark; the program's own runs under a virtual X display. Each
# writes its figures to BUILD/NAME.json as well; a table of the main ones, each with the
# command that measures it, ends the run.
BENCHES = bench_driver bench_core bench_scopeview bench_spectrum bench_spectrum_view bench_audio
BENCH_JSON = --benchmark_out_format=json --benchmark_out=$(BUILD)
bench: configure
	@./tools/install-deps.sh bench
	@$(MAKE) --no-print-directory reconfigure
	cmake --build $(BUILD) --target all benchmarks
	@rm -f $(addprefix $(BUILD)/,$(addsuffix .json,$(BENCHES) bench_app))
	@for b in $(BENCHES); do \
	  echo "== QT_QPA_PLATFORM=offscreen $(BUILD)/bin/$$b"; \
	  QT_QPA_PLATFORM=offscreen $(BUILD)/bin/$$b $(BENCH_JSON)/$$b.json || exit 1; \
	done
	@echo '== xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bin/bench_app'
	@xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD)/bin/bench_app $(BENCH_JSON)/bench_app.json
	@python3 tools/bench-table.py $(BUILD)

# Installs below PREFIX (inside DESTDIR when given); uninstall removes what was installed.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# The Debian package traxis_VERSION_ARCH.deb in the build folder.
deb: build
	@./tools/install-deps.sh package
	cd $(BUILD) && cpack -G DEB

# Fuzzes the configuration and log readers, FUZZ_SECONDS each, in a clang build of their own
# (FUZZ_BUILD); the program of the normal build writes the seeds.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: build
	@./tools/install-deps.sh fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh $(BUILD)/bin/traxis $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD)
