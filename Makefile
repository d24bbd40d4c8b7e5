# Entry points for a fresh Debian machine: `make run` and `make test`.
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= 2
FLOOD_MB ?= 32
FUZZ_SECONDS ?= 60
FUZZ_SHORT_SECONDS ?= 5
PREFIX ?= /usr/local
# What building and running the program needs; the tests, benchmarks, fuzzing and the validators
# of the desktop files need the rest.
RUN_PACKAGES := cmake ninja-build g++ qt6-base-dev qt6-serialport-dev qt6-svg-dev fonts-dejavu-core
# The layout is checked with each Debian desktop's fonts, DejaVu and Noto.
PACKAGES := $(RUN_PACKAGES) clang libclang-rt-dev libbenchmark-dev desktop-file-utils appstream \
	ser2net fonts-noto-core fonts-noto-mono
BENCH_PACKAGES := xvfb xauth
FUZZ_TARGETS := send_text_fuzzer framer_fuzzer traffic_line_fuzzer integer_text_fuzzer \
	history_text_fuzzer traffic_ring_fuzzer quick_send_file_fuzzer checksum_fuzzer \
	telnet_codec_fuzzer settings_text_fuzzer
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test test-release test-sanitized bench build build-sanitized build-fuzz fuzz \
	fuzz-short deps bench-deps clean run-deps build-program install screenshot

# Installs whichever of the packages given are missing.
install-missing = missing=""; for package in $(1); do \
	  dpkg-query -W -f='$${Status}' $$package 2>/dev/null | grep -q "install ok installed" \
	    || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

deps:
	@$(call install-missing,$(PACKAGES))

run-deps:
	@$(call install-missing,$(RUN_PACKAGES))

# The flood benchmark also runs in a real X11 window, on a virtual display.
bench-deps:
	@$(call install-missing,$(BENCH_PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure-program = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

# The program alone: no test, benchmark or fuzz target is built.
build-program: run-deps
	$(configure-program)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target plimtor-tester

run: build-program
	$(BUILD_DIR)/plimtor-tester

# The program, its desktop entry, AppStream file and icons under PREFIX (sudo only where PREFIX, or
# the nearest of its folders that exists, is not writable).
install: run-deps
	$(configure-program)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target plimtor-tester application_icon
	@dir="$(PREFIX)"; while [ ! -e "$$dir" ]; do dir=$$(dirname "$$dir"); done; \
	  if [ -w "$$dir" ]; then sudo=""; else sudo="$(SUDO)"; fi; \
	  echo "$$sudo cmake --install $(BUILD_DIR) --prefix $(PREFIX)"; \
	  $$sudo cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The README's picture of the window, rendered offscreen with sample traffic.
screenshot: run-deps
	$(configure-program)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target window_screenshot
	$(BUILD_DIR)/tools/window_screenshot docs/window.png

# Every test: the suite in Release, a short run of each fuzz target, the suite under ASan and UBSan.
test: test-release fuzz-short test-sanitized

test-release: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

build-sanitized: deps
	cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESTER_BENCHMARKS=OFF "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)"
	cmake --build build-sanitized -j $(JOBS)

# The instrumented build is several times slower: its link floods are smaller than the Release
# suite's 50 MB.
test-sanitized: build-sanitized
	cd build-sanitized && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen TESTER_LOAD_MB=8 \
	  ctest --output-on-failure -j $(JOBS)

build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTESTER_FUZZING=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
	cmake --build build-fuzz -j $(JOBS)

# Each target for FUZZ_SECONDS (fuzz) or FUZZ_SHORT_SECONDS (fuzz-short), from the seeds in
# fuzz/corpus; what a run finds is kept in build-fuzz/corpus for the next.
fuzz: build-fuzz
	@$(MAKE) --no-print-directory run-fuzzers SECONDS_EACH=$(FUZZ_SECONDS)

fuzz-short: build-fuzz
	@$(MAKE) --no-print-directory run-fuzzers SECONDS_EACH=$(FUZZ_SHORT_SECONDS)

run-fuzzers:
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$target; \
	  echo "fuzzing $$target for $(SECONDS_EACH) s"; \
	  build-fuzz/fuzz/$$target -max_total_time=$(SECONDS_EACH) -print_final_stats=1 \
	    build-fuzz/corpus/$$target fuzz/corpus/$$target 2>&1 \
	    | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|property failed|runtime error" \
	    ; status=$${PIPESTATUS[0]}; \
	  if [ $$status -ne 0 ]; then echo "$$target failed"; exit $$status; fi; \
	done

# The flood benchmark offscreen and in a window on an X11 server, then the memory of a flood that
# fills the traffic view to its limit, and the longest stall of the window while a large file is sent.
bench: build bench-deps
	$(BUILD_DIR)/bench/conversions_bench
	$(BUILD_DIR)/bench/flood_bench $(FLOOD_MB)
	xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
	  $(BUILD_DIR)/bench/flood_bench $(FLOOD_MB)
	FLOOD_TRANSPORTS=tcp FLOOD_MODES=default $(BUILD_DIR)/bench/flood_bench 100
	$(BUILD_DIR)/bench/send_file_bench 100

clean:
	rm -rf $(BUILD_DIR) build-sanitized build-fuzz
