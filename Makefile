# The two entry points of a fresh machine: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps build demo test test-asan bench clean

deps:
	./tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Makes a random-dot stereogram and a pattern stereogram from the shipped samples.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target alzura
	mkdir -p demo-out
	cd demo-out && ../$(BUILD)/bin/alzura ../samples/sphere.pcx sphere-stereo.pcx 60 0
	cd demo-out && ../$(BUILD)/bin/alzura ../samples/pattern.pcx ../samples/pyramid.pcx pyramid-stereo.pcx 80 0
	@echo
	@echo "Stereograms written: demo-out/sphere-stereo.pcx and demo-out/pyramid-stereo.pcx"
	@echo "(view with any PCX viewer, or: pcxtoppm demo-out/sphere-stereo.pcx | pnmtopng > sphere.png)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DALZURA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALZURA_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bin/alzura_bench
	$(BUILD)/bin/reveal_bench
	bench/run_cli_bench.sh $(BUILD)/bin/alzura

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) demo-out
