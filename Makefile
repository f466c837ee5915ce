# make run   - install what is missing, build, run the game
# make test  - the same set-up, then the whole test suite
# make bench - build and run the benchmarks
# make fuzz  - build the fuzz targets with clang (libFuzzer, ASan, UBSan)
# make sanitize - the fuzz build, then the whole test suite under ASan and UBSan
# make tsan  - clang with ThreadSanitizer: the unit tests, then the display tests that start, load, save or fight
# make check-format - fail on a source that differs from .clang-format

BUILD   ?= build
JOBS    ?= $(shell nproc)
XVFB    := xvfb-run -a -s "-screen 0 1280x1024x24"

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: all bootstrap configure build run test bench fuzz sanitize tsan clean check-format

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

check-format: bootstrap
	@bash scripts/check-format.sh

# The game runs in its data folder: the demo data set, written again when
# the generator is newer. The game keeps its registry in the data folder's
# "config", where the generator names the default profile. Without a display
# it runs on the null device and leaves at its title screen.
DATA    := $(BUILD)/demodata
run: build
	@if [ ! -f $(DATA)/dv.net ] || [ $(BUILD)/tools/demodata/demodata -nt $(DATA)/dv.net ]; then \
	  $(BUILD)/tools/demodata/demodata $(DATA); \
	fi
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  cd $(DATA) && XDG_CONFIG_HOME=$(abspath $(DATA))/config $(abspath $(BUILD))/Game/dornvale -w; \
	else \
	  echo "No display: the game runs on the null device and leaves at its title screen (see $(DATA)/log.txt)."; \
	  cd $(DATA) && XDG_CONFIG_HOME=$(abspath $(DATA))/config DV_D3D_DEVICE=null DV_EXIT_AT_TITLE=1 $(abspath $(BUILD))/Game/dornvale -w; \
	fi

# One CTest run: the display tests on X servers of its own, two at once when
# JOBS allows, beside the other tests (scripts/ctest-displays.sh); the longest
# start first.
DISPLAYS ?= $(if $(filter 0 1,$(JOBS)),1,2)
test: build
	@bash scripts/ctest-displays.sh $(BUILD) $(DISPLAYS) -j $(JOBS) --output-on-failure --timeout 600

# Benchmarks that draw need a display: they run under Xvfb like the gl tests.
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && $(XVFB) "$$b"; done; true

fuzz:
	@bash scripts/bootstrap.sh fuzz
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDV_FUZZ=ON \
	  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
	@# The demo's zones are rendered during the build on Mesa, whose driver is
	@# unloaded before the leak check (see the display tests below).
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-fuzz -j $(JOBS)

SANITIZE_ENV := LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp UBSAN_OPTIONS=print_stacktrace=1
ASAN_CHECKS  := detect_stack_use_after_return=1

# Display tests run without the leak check: Mesa unloads its driver at exit,
# before the check, so what the driver still holds looks lost.
sanitize: fuzz
	@cd $(BUILD)-fuzz && ASAN_OPTIONS=$(ASAN_CHECKS) $(SANITIZE_ENV) \
	  ctest -LE gl --output-on-failure -j $(JOBS) --timeout 600
	@cd $(BUILD)-fuzz && ASAN_OPTIONS=$(ASAN_CHECKS):detect_leaks=0 $(SANITIZE_ENV) \
	  $(XVFB) ctest -L gl --output-on-failure --timeout 600

# The game's own threads (the loading bar's, the sound layer's streaming
# thread) against the main thread. What Mesa's and the system libraries' calls
# do is ignored (fuzz/tsan.supp); a report fails its test. The display tests
# of these folders start, load, save or fight a game; each runs on an X server
# of its own, as under make test. Two of the libraries the suppressions name
# are preloaded: Mesa's driver, as the sanitizer stops a program that unloads
# one, and libEGL, whose start-up code would run before it is known.
TSAN_PRELOAD := $(firstword $(wildcard /usr/lib/*/dri/swrast_dri.so)) $(firstword $(wildcard /usr/lib/*/libEGL.so.1))
TSAN_ENV     := TSAN_OPTIONS="suppressions=$(CURDIR)/fuzz/tsan.supp second_deadlock_stack=1" \
                $(if $(strip $(TSAN_PRELOAD)),LD_PRELOAD="$(strip $(TSAN_PRELOAD))")
TSAN_DISPLAY := tests/tools tests/Game/core tests/Game/fight
tsan:
	@bash scripts/bootstrap.sh fuzz
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDV_TSAN=ON \
	  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
	@$(TSAN_ENV) cmake --build $(BUILD)-tsan -j $(JOBS)
	@cd $(BUILD)-tsan && $(TSAN_ENV) ctest -LE gl --output-on-failure -j $(JOBS) --timeout 1800
	@for dir in $(TSAN_DISPLAY); do \
	  $(TSAN_ENV) bash scripts/ctest-displays.sh $(BUILD)-tsan/$$dir $(DISPLAYS) -L gl -j $(DISPLAYS) \
	    --output-on-failure --timeout 1800 || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-tsan
