# make                 Release build of rcheck in build/
# make run             build rcheck, then run it on this terminal (or on
#                      make's own standard input and output)
# make test            build and run every test
# make install         install bin/rcheck and its man page under PREFIX
# make dist            the release tarball, build/rcheck-VERSION.tar.gz
# make package         the Debian source and binary packages, in build/
# make bench           measure speed and memory; prints figures
# make fuzz            fuzz the checker for FUZZ_SECONDS (clang, build-fuzz/)
# make lint            clang-format and clang-tidy on every C and C++ file
#
# Build messages go to standard error, never to standard output.  (make's
# own "Entering directory" under make -C comes before this file is read:
# make -s -C DIR run leaves it out.)  BUILD, PREFIX and the checkout's own
# path may hold blanks: every path is quoted in the recipes.
BUILD ?= build
CMAKE ?= cmake
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
VERSION_OF = sed -n 's/^project.rcheck VERSION \([0-9.]*\).*/\1/p'
VERSION := $(shell $(VERSION_OF) CMakeLists.txt)
# What the tests need is only looked for when they are asked for.
CONFIGURE = $(CMAKE) -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
BUILD_CMD = $(CMAKE) --build "$(BUILD)" --parallel $(JOBS)
SOURCES = find src tests bench fuzz -name '*.c' -o -name '*.cpp' -o -name '*.h'

.PHONY: all run test install dist package bench fuzz lint clean

all:
	@{ $(CONFIGURE) -DBUILD_TESTING=OFF && $(BUILD_CMD); } </dev/null >&2

# Quiet, so that the terminal shows only the filter; the messages are shown
# if the build fails.
run:
	@mkdir -p "$(BUILD)" && { \
	  $(CONFIGURE) -DBUILD_TESTING=OFF && $(BUILD_CMD) --target rcheck; \
	} </dev/null >"$(BUILD)/run-build.log" 2>&1 || { cat "$(BUILD)/run-build.log" >&2; exit 1; }
	@exec "$(BUILD)/rcheck"

test:
	@{ $(CONFIGURE) -DBUILD_TESTING=ON && $(BUILD_CMD); } </dev/null >&2
	@cd "$(BUILD)" && ctest --output-on-failure --parallel $(JOBS) </dev/null

install: all
	@$(CMAKE) --install "$(BUILD)" --prefix "$(PREFIX)" >&2

# The last commit's files but debian/, under rcheck-VERSION/, as git
# archive packs them: sorted, owned by root and dated to the commit.  git
# runs in an empty repository that borrows this one's objects, with no
# configuration but what is given here, so that none of the packer's
# (core.autocrlf, tar.umask, info/attributes, a global attributes file)
# can change a byte.  Only a checkout can be packed exactly: elsewhere
# (an unpacked tarball, say) make dist refuses.
GIT_ISOLATED = GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1 \
  GIT_CONFIG_PARAMETERS= GIT_CONFIG_COUNT=0
dist:
	@set -e; \
	top=$$(git rev-parse --show-toplevel 2>/dev/null || true); \
	if [ -z "$$top" ] || [ "$$(cd "$$top" && pwd -P)" != "$$(pwd -P)" ]; then \
	  echo "make dist: not a git checkout of rcheck; a release is packed from one" >&2; exit 1; \
	fi; \
	commit=$$(git rev-parse --verify HEAD^{commit}); \
	name=rcheck-$$(git show "$$commit:CMakeLists.txt" | $(VERSION_OF)); \
	mkdir -p "$(BUILD)"; out=$$(cd "$(BUILD)" && pwd)/$$name.tar.gz; \
	objects=$$(git rev-parse --path-format=absolute --git-path objects); \
	repo=$$(mktemp -d); trap 'rm -rf "$$repo"' EXIT; \
	$(GIT_ISOLATED) git init -q --bare --template= "$$repo"; \
	$(GIT_ISOLATED) GIT_DIR="$$repo" GIT_ALTERNATE_OBJECT_DIRECTORIES="$$objects" \
	  git -c tar.umask=0022 archive --format=tar --prefix="$$name/" "$$commit" \
	  -- . ':(exclude)debian' | gzip -9n >"$$out.part"; \
	mv "$$out.part" "$$out"; \
	echo "$$out" >&2

# dpkg-buildpackage on the release tarball as the orig tarball, with
# debian/ beside it, in $(BUILD)/package; the packages, and the build log
# named as debuild names it, are left in $(BUILD).  ARCH cross-builds for
# that Debian architecture; DPKG_BUILDPACKAGE_FLAGS are added to
# dpkg-buildpackage's own.
package: dist
	@set -e; \
	version=$$(dpkg-parsechangelog -S Version); \
	upstream=$$(echo "$$version" | sed 's/^[0-9]*://; s/-[^-]*$$//'); \
	arch=$$(dpkg-architecture -qDEB_HOST_ARCH $(if $(ARCH),-a$(ARCH))); \
	work="$(BUILD)/package"; src="$$work/rcheck-$$upstream"; \
	log="$(BUILD)/rcheck_$${version#*:}_$$arch.build"; \
	rm -rf "$$work"; mkdir -p "$$src"; \
	cp "$(BUILD)/rcheck-$(VERSION).tar.gz" "$$work/rcheck_$$upstream.orig.tar.gz"; \
	tar -xzf "$$work/rcheck_$$upstream.orig.tar.gz" -C "$$src" --strip-components=1; \
	cp -R debian "$$src/"; \
	if ! (cd "$$src" && dpkg-buildpackage -us -uc $(if $(ARCH),-a $(ARCH)) \
	  $(DPKG_BUILDPACKAGE_FLAGS)) >"$$log" 2>&1 </dev/null; then \
	  tail -n 80 "$$log" >&2; echo "make package: failed; the whole log is $$log" >&2; exit 1; \
	fi; \
	rm -rf "$$src"; \
	mv "$$work"/* "$(BUILD)/"; \
	rmdir "$$work"; \
	ls -1 "$(BUILD)"/rcheck*_"$$upstream"* >&2

# The benchmark's helpers are built here alone: one of them is linked
# statically, which not every toolchain can.
bench:
	@{ $(CONFIGURE) -DBUILD_TESTING=OFF && $(BUILD_CMD) --target rcheck floor noop spawn; } </dev/null >&2
	@python3 bench/bench.py "$(BUILD)"

fuzz:
	@$(CMAKE) -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRCHECK_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo </dev/null >&2
	@$(CMAKE) --build build-fuzz --parallel $(JOBS) </dev/null >&2
	@mkdir -p build-fuzz/corpus
	./build-fuzz/fuzz/vypis_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus

# clang-tidy reads the compile commands of a build with the tests, and
# checks each header through the files that include it.
lint:
	@$(CONFIGURE) -DBUILD_TESTING=ON </dev/null >&2
	@files=$$($(SOURCES) | LC_ALL=C sort); \
	clang-format --dry-run --Werror $$files && \
	clang-tidy --quiet -p "$(BUILD)" $$(echo "$$files" | grep -v '\.h$$') 2>/dev/null

clean:
	@rm -rf "$(BUILD)" build-fuzz
