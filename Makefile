# make                 Release build in build/
# make run             build rcheck, then run it on this terminal (or on
#                      make's own standard input and output)
# make test            build and run every test
# make install         install bin/rcheck and its man page under PREFIX
# make package         build a Debian package in build/
# make bench           measure speed and memory; prints figures
# make fuzz            fuzz the checker for FUZZ_SECONDS (clang, build-fuzz/)
# make lint            clang-format and clang-tidy on every C and C++ file
#
# Build messages go to standard error, never to standard output.
BUILD ?= build
CMAKE ?= cmake
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

.PHONY: all configure run test install package bench fuzz lint clean

all: configure
	@$(CMAKE) --build $(BUILD) --parallel </dev/null >&2

configure:
	@$(CONFIGURE) </dev/null >&2

# Quiet, so that the terminal shows only the filter; the messages are shown
# if the build fails.
run:
	@mkdir -p $(BUILD) && { \
	  $(CONFIGURE) && \
	  $(CMAKE) --build $(BUILD) --parallel --target rcheck; \
	} </dev/null >$(BUILD)/run-build.log 2>&1 || { cat $(BUILD)/run-build.log >&2; exit 1; }
	@exec ./$(BUILD)/rcheck

test: all
	@cd $(BUILD) && ctest --output-on-failure --parallel 2 </dev/null

install: all
	@$(CMAKE) --install $(BUILD) --prefix $(PREFIX) >&2

# One commit builds one .deb, byte for byte: its time stamps are the last
# commit's time unless SOURCE_DATE_EPOCH says otherwise, and its modes do
# not depend on the caller's umask.
package: all
	@epoch=$${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null)}; \
	umask 022 && cd $(BUILD) && $${epoch:+env SOURCE_DATE_EPOCH=$$epoch} cpack -G DEB >&2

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
