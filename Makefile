# Pelvora: `make run` opens the scene, `make test` runs the whole suite headless,
# `make check` runs it, then again under ASan + UBSan, then once more in a
# fresh Debian 13 root (what CI runs).
BUILD ?= build
JOBS ?= $(shell nproc)
SHOTS ?= shots
CMAKE_FLAGS ?=
# More for ctest, such as -LE slow to leave out the clean-root install test.
CTEST_FLAGS ?=
VERSION := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)

.PHONY: setup build run shots test check check-trixie bench package clean

setup:
	JOBS=$(JOBS) bash scripts/setup.sh

# Configure's own lines (which raylib, which face detector and why) are
# shown; the rest of its output goes to $(BUILD)/configure.log.
build: setup
	@mkdir -p $(BUILD)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >$(BUILD)/configure.log
	@grep -E '^-- (raylib|face detector)' $(BUILD)/configure.log || true
	cmake --build $(BUILD) -j $(JOBS)

# The build that suits this processor, chosen by the installed launcher's own
# rule (packaging/pelvora.sh, copied into $(BUILD)/launcher): pelvora-avx2
# where the processor has AVX2 and FMA; PELVORA_FLAVOUR=generic or avx2
# forces the choice.
run: build
	./$(BUILD)/launcher/games/pelvora

# The reproducible screenshot sequence, headless, into $(SHOTS)/.
shots: build
	mkdir -p $(SHOTS)
	tests/with-xvfb.sh ./$(BUILD)/pelvora-generic --shots $(abspath $(SHOTS))

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_FLAGS)

# The plain suite, the suite again built with ASan + UBSan (build-asan), then
# the plain suite in a fresh Debian 13 root. Measured together on two cores
# they fit in an hour (docs/testing.md), so every machine runs all three;
# only what cannot be had here (root and debootstrap, for the Debian 13
# root) leaves a part out, and says so.
check: test
	JOBS=$(JOBS) bash scripts/sanitize.sh asan
	@$(MAKE) --no-print-directory check-trixie

# The plain suite on Debian 13 as a new user there has it: a fresh minimal
# root with git and make only, where set-up installs and builds the rest
# (scripts/in-root.sh, which caches the root outside the checkout). Making
# the root wants root and debootstrap. The face detector's source goes in
# with it when it is set. The clean-root install test (label slow) runs
# there too: its root inside the root is a copy of the machine's Debian 13
# root, which in-root.sh lends to the run together with the downloaded
# packages.
LFD_IN_ROOT = $(if $(LIBFACEDETECTION_SRC),--with $(LIBFACEDETECTION_SRC))
LFD_ENV_IN_ROOT = $(if $(LIBFACEDETECTION_SRC),LIBFACEDETECTION_SRC=/root/pelvora/$(notdir $(LIBFACEDETECTION_SRC)))
check-trixie:
	@if [ $$(id -u) -ne 0 ]; then echo "check: not root, so no Debian 13 suite here (making its root with debootstrap needs root)"; \
	elif ! PATH="$$PATH:/usr/sbin:/sbin" command -v debootstrap >/dev/null; then echo "check: debootstrap is not installed, so no Debian 13 suite here"; \
	else scripts/in-root.sh $(LFD_IN_ROOT) trixie env $(LFD_ENV_IN_ROOT) make test JOBS=$(JOBS); fi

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
	tests/package/lintian.sh $(PACKAGE_BUILD)/pelvora_$(VERSION)_amd64.deb

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
