# The two commands: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps configure build screenshots

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) > /dev/null

# Everything, the benchmarks included.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target all benchmarks

# What the tests run (not the benchmarks), then every test suite.
test: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@if [ -x $(BUILD_DIR)/src/ui/screens/zorvella ]; then \
	  exec $(BUILD_DIR)/src/ui/screens/zorvella; \
	else \
	  echo "Zorvella's libraries are built; the application window does not exist yet, so there is nothing to start."; \
	fi

# Every screen in every language, both themes and two window sizes, checked for clipped or
# overlapping text; PNGs in $(BUILD_DIR)/screenshots.
screenshots: build
	@$(BUILD_DIR)/tests/ui/screens/zv_screenshots --out $(BUILD_DIR)/screenshots
	@ZV_SCREENSHOT_DIR=$(BUILD_DIR)/screenshots QT_QPA_PLATFORM=offscreen \
	  $(BUILD_DIR)/tests/ui/timeline/ui_timeline_tests --gtest_filter='TimelineTexts.*' --gtest_brief=1
