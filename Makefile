# The two entry points of a fresh machine: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzzing harness runs for in `make fuzz`.
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
# Our own builds treat every warning as an error; a plain `cmake` build does not.
CMAKE_FLAGS ?= -DALZURA_WERROR=ON
# Quiet builds: CMake's configure prints warnings only, the build prints no line per
# file (compiler messages still show), and make names no directories. VERBOSE=1
# brings the usual output back.
ifeq ($(VERBOSE),)
QUIET_CMAKE := --log-level=WARNING -DCMAKE_RULE_MESSAGES=OFF
MAKEFLAGS += --no-print-directory
else
QUIET_CMAKE := -DCMAKE_RULE_MESSAGES=ON
endif

# Where `make install-local` puts the two programs and their manual pages.
PREFIX ?= $(HOME)/.local

.PHONY: deps deps-build deps-bench build demo install-local test test-asan bench fuzz package web web-serve clean

deps:
	./tools/install-deps.sh test

deps-build:
	./tools/install-deps.sh build

deps-bench:
	./tools/install-deps.sh bench

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(QUIET_CMAKE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Makes a PNG stereogram of the shipped torus with alz, and a random-dot and a pattern
# stereogram of the PCX samples with alzura. Builds the two programs alone, so it
# needs only the compiler, CMake, libpng and CLI11.
demo: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(QUIET_CMAKE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target alzura alz
	mkdir -p demo-out
	$(BUILD)/bin/alz make samples/torus.png -o demo-out/torus-stereo.png
	cd demo-out && ../$(BUILD)/bin/alzura ../samples/sphere.pcx sphere-stereo.pcx 60 0
	cd demo-out && ../$(BUILD)/bin/alzura ../samples/pattern.pcx ../samples/pyramid.pcx pyramid-stereo.pcx 80 0
	@echo
	@echo "Stereograms written: demo-out/torus-stereo.png (alz), demo-out/sphere-stereo.pcx"
	@echo "and demo-out/pyramid-stereo.pcx (alzura)"
	@echo "(view with any PCX viewer, or with Debian's netpbm:"
	@echo " pcxtoppm demo-out/sphere-stereo.pcx | pnmtopng > sphere.png)"
	@echo
	@echo "The programs are $(BUILD)/bin/alz and $(BUILD)/bin/alzura. To run them as alz and alzura:"
	@echo "  make install-local    # copies them into $(PREFIX)/bin, their manual pages into $(PREFIX)/share/man"

# The two programs built by `make demo` (or `make build`), stripped of their debug
# information, and their manual pages, copied under PREFIX (~/.local by default: ~/.local/bin is on the PATH of a Debian
# login shell once it exists). The whole library goes in with `cmake --install`.
install-local:
	@test -x $(BUILD)/bin/alz -a -x $(BUILD)/bin/alzura || { echo "no $(BUILD)/bin/alz: run make demo first" >&2; exit 1; }
	install -D -s -m 755 $(BUILD)/bin/alz $(PREFIX)/bin/alz
	install -D -s -m 755 $(BUILD)/bin/alzura $(PREFIX)/bin/alzura
	install -D -m 644 man/alz.1 $(PREFIX)/share/man/man1/alz.1
	install -D -m 644 man/alzura.1 $(PREFIX)/share/man/man1/alzura.1
	@case ":$$PATH:" in *":$(PREFIX)/bin:"*) ;; *) echo "$(PREFIX)/bin is not on your PATH: add it, e.g. export PATH=\"$(PREFIX)/bin:\$$PATH\"";; esac

test: build
	tools/run-tests.sh $(BUILD) $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DALZURA_SANITIZE=ON $(QUIET_CMAKE) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	tools/run-tests.sh $(ASAN_BUILD) $(JOBS)

# Every measurement: docs/performance.md (bench/run_benchmarks.sh) and docs/quality.md
# (bench/run_quality_bench.sh), written into $(BENCH_BUILD)/bench-docs/, or over the
# committed ones in docs/ with `make bench DOCS=1`.
DOCS ?= 0
bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALZURA_BENCHMARKS=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target alzura alzura_bench linked_bench parallel_bench reveal_bench alz
	DOCS=$(DOCS) bench/run_benchmarks.sh $(BENCH_BUILD)
	DOCS=$(DOCS) bench/run_quality_bench.sh $(BENCH_BUILD)

# Every fuzzing harness for FUZZ_SECONDS, built with clang in $(FUZZ_BUILD); fails on
# any crash, leak or timeout (tools/fuzz.sh).
fuzz:
	./tools/install-deps.sh fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) tools/fuzz.sh

# The Debian package, built, installed, tried and removed (needs root for dpkg).
package:
	./tools/install-deps.sh package
	tools/check-package.sh

# The browser page: a static folder that works offline, opened from a file or served.
web:
	./tools/install-deps.sh web
	tools/build-web.sh web/dist

# Serves the page on this machine only.
WEB_PORT ?= 8125
web-serve: web
	@echo "The page: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory web/dist $(WEB_PORT)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) build-package demo-out web/dist
