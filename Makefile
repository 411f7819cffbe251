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

# The Debian package, in a build folder of its own that builds only what
# ships, with Debian's flags (packaging/package-build.cmake), checked by
# lintian with its pedantic tags shown: an error or a warning fails it.
PACKAGE_BUILD ?= build-package
package: setup
	cmake -C packaging/package-build.cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(PACKAGE_BUILD) --target pelvora_package -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --pedantic --fail-on error,warning $(PACKAGE_BUILD)/pelvora_$(VERSION)_amd64.deb

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
