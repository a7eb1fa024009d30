# make                 Release build in build/
# make run             build rcheck, then run it on this terminal (or on
#                      make's own standard input and output)
# make test            build and run every test
# make install         install bin/rcheck and its man page under PREFIX
# make package         build the Debian source and binary packages in build/
# make bench           measure speed and memory; prints figures
# make fuzz            fuzz the checker for FUZZ_SECONDS (clang, build-fuzz/)
# make lint            clang-format and clang-tidy on every C and C++ file
#
# Build messages go to standard error, never to standard output.  (make's
# own "Entering directory" under make -C comes before this file is read:
# make -s -C DIR run leaves it out.)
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

# Fails, with the one line that says why, where a suite could not be built.
test: all
	@if [ -f $(BUILD)/tests-missing ]; then cat $(BUILD)/tests-missing >&2; exit 1; fi
	@cd $(BUILD) && ctest --output-on-failure --parallel 2 </dev/null

install: all
	@$(CMAKE) --install $(BUILD) --prefix $(PREFIX) >&2

# dpkg-buildpackage on a clean copy of the tracked files (outside a git
# checkout, of the whole tree but $(BUILD) and build*), in $(BUILD)/package;
# the packages, and the build log named as debuild names it, are left in
# $(BUILD).  The time stamps are the changelog's, so one tree builds one
# .deb wherever and whenever.
package:
	@set -e; \
	version=$$(dpkg-parsechangelog -S Version); \
	arch=$$(dpkg-architecture -qDEB_HOST_ARCH); \
	work=$(BUILD)/package; src=$$work/rcheck-$$version; \
	log=$(BUILD)/rcheck_$${version}_$$arch.build; \
	rm -rf $$work $(BUILD)/rcheck_$$version* $(BUILD)/rcheck-dbgsym_$$version*; \
	mkdir -p $$src; \
	if [ -e .git ]; then \
	  git ls-files -z | tar --null -T - -cf - | tar -xf - -C $$src; \
	else \
	  tar --exclude='./$(patsubst ./%,%,$(BUILD))' --exclude='./build*' --exclude=./.git \
	    -cf - . | tar -xf - -C $$src; \
	fi; \
	if ! (cd $$src && dpkg-buildpackage -us -uc) >$$log 2>&1 </dev/null; then \
	  tail -n 80 $$log >&2; echo "make package: failed; the whole log is $$log" >&2; exit 1; \
	fi; \
	mv $$work/rcheck*_$$version* $(BUILD)/; \
	rm -rf $$work; \
	ls -1 $(BUILD)/rcheck*_$$version* >&2

# The benchmark's helpers are built here alone: one of them is linked
# statically, which not every toolchain can.
bench: configure
	@$(CMAKE) --build $(BUILD) --parallel --target rcheck floor noop spawn </dev/null >&2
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
