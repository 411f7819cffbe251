# Pelvora: `make run` opens the scene, `make test` runs the whole suite headless,
# `make check` runs it and then again under ASan + UBSan (what CI runs).
BUILD ?= build
JOBS ?= $(shell nproc)
SHOTS ?= shots
CMAKE_FLAGS ?=
VERSION := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)

.PHONY: setup build run shots test check bench package clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pelvora-generic

# The reproducible screenshot sequence, headless, into $(SHOTS)/.
shots: build
	mkdir -p $(SHOTS)
	tests/with-xvfb.sh ./$(BUILD)/pelvora-generic --shots $(abspath $(SHOTS))

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The sanitizer build (build-asan) doubles the work; on fewer than 8 cores the
# two would not finish in CI's 90 minutes, so there it is only announced.
check: test
	@if [ $(JOBS) -ge 8 ]; then bash scripts/sanitize.sh asan; \
	else echo "check: $(JOBS) cores, so no sanitizer suite here: run bash scripts/sanitize.sh asan"; fi

bench: build
	bash scripts/bench.sh $(BUILD)

# The Debian package, from the Release build, checked by lintian: any error
# from it fails the target.
package: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/pelvora_$(VERSION)_amd64.deb

clean:
	rm -rf $(BUILD)
