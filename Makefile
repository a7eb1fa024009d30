# make        Release build in build/
# make run    build, then run rcheck on this terminal (or on what make's
#             standard input and output are); build chatter goes to stderr
# make test   build and run every test
# make fuzz   fuzz the checker for FUZZ_SECONDS (clang, in build-fuzz/)
# make bench measure speed and memory; prints figures
# make install [PREFIX=/usr/local]   install bin/rcheck and its man page
# make package                      build a Debian package in build/
# make lint   clang-format and clang-tidy on every C and C++ file
BUILD ?= build
CMAKE ?= cmake
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all configure run test bench install package fuzz lint clean

all: configure
	@$(CMAKE) --build $(BUILD) --parallel </dev/null >&2

configure:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) </dev/null >&2

run: all
	@exec ./$(BUILD)/rcheck

test: all
	@ctest --test-dir $(BUILD) --output-on-failure --parallel 2 </dev/null

install: all
	@$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

package: all
	@cd $(BUILD) && cpack -G DEB

bench: all
	@python3 bench/bench.py $(BUILD)

fuzz:
	@$(CMAKE) -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRCHECK_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo </dev/null >&2
	@$(CMAKE) --build build-fuzz --parallel </dev/null >&2
	@mkdir -p build-fuzz/corpus
	./build-fuzz/fuzz/vypis_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

lint: configure
	@files=$$(git ls-files '*.c' '*.cpp' '*.h'); \
	clang-format --dry-run --Werror $$files && \
	clang-tidy --quiet -p $(BUILD) $$(echo "$$files" | grep -v '\.h$$') 2>/dev/null

clean:
	@rm -rf $(BUILD) build-fuzz
