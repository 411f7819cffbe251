# Pelvora: `make run` opens the scene, `make test` runs the whole suite headless.
BUILD ?= build
JOBS ?= $(shell nproc)
SHOTS ?= shots
CMAKE_FLAGS ?=

.PHONY: setup build run shots test bench clean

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

bench: build
	bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
