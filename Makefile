# make        Release build in build/
# make run    build, then run rcheck on this terminal (or on what make's
#             standard input and output are); build chatter goes to stderr
# make test   build and run every test
BUILD ?= build
CMAKE ?= cmake
CMAKE_FLAGS ?=

.PHONY: all configure run test clean

all: configure
	@$(CMAKE) --build $(BUILD) --parallel </dev/null >&2

configure:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) </dev/null >&2

run: all
	@exec ./$(BUILD)/rcheck

test: all
	@ctest --test-dir $(BUILD) --output-on-failure --parallel 2 </dev/null

clean:
	@rm -rf $(BUILD)
