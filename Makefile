# make                 Release build of rcheck in build/
# make run             build rcheck, then run it on this terminal (or on
#                      make's own standard input and output)
# make test            build and run every test
# make install         install rcheck, rcheck-csv and their manuals under PREFIX
# make dist            the release tarball, build/rcheck-VERSION.tar.gz
# make package         the Debian source and binary packages, in build/
# make bench           measure speed and memory; prints figures
# make fuzz            fuzz the checker and the CSV splitter for FUZZ_SECONDS
#                      each (clang, build-fuzz/)
# make lint            clang-format and clang-tidy on every C and C++ file
#
# Build messages go to standard error, never to standard output.  (make's
# own "Entering directory" under make -C comes before this file is read:
# make -s -C DIR run leaves it out.)  BUILD, PREFIX and the checkout's own
# path may hold blanks: every path is quoted in the recipes.
BUILD ?= build
# The tests and the benchmark are partly Python: nothing they import may
# leave bytecode beside the sources.
export PYTHONDONTWRITEBYTECODE = 1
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
# if the build fails.  Two lines on standard error say what is going on.
run:
	@echo "make run: building rcheck in $(BUILD)/ ..." >&2
	@mkdir -p "$(BUILD)" && { \
	  $(CONFIGURE) -DBUILD_TESTING=OFF && $(BUILD_CMD) --target rcheck; \
	} </dev/null >"$(BUILD)/run-build.log" 2>&1 || { cat "$(BUILD)/run-build.log" >&2; exit 1; }
	@echo 'make run: rcheck is running: type a birth number such as 855101/0006' \
	  'and Enter; a line "end", or Ctrl-D, stops it' >&2
	@exec "$(BUILD)/rcheck"

test:
	@{ $(CONFIGURE) -DBUILD_TESTING=ON && $(BUILD_CMD); } </dev/null >&2
	@cd "$(BUILD)" && ctest --output-on-failure --parallel $(JOBS) </dev/null

install: all
	@$(CMAKE) --install "$(BUILD)" --prefix "$(PREFIX)" >&2

# The version that the last commit's CMakeLists.txt gives, which names the
# release: a shell command, for the recipes.
COMMITTED_VERSION = git cat-file blob HEAD:CMakeLists.txt | $(VERSION_OF)

# The last commit's files but debian/, under rcheck-VERSION/, as git
# archive packs them: sorted, owned by root and dated to the commit.  git
# runs in an empty repository that borrows this one's objects (named in its
# alternates file, which takes any path), and git and gzip run with no
# environment but PATH and no configuration but what is given here, so
# that none of the packer's (core.autocrlf, tar.umask, info/attributes, a
# global attributes file, GZIP) can change a byte.  Each step is checked,
# and the tarball is renamed into place only once it is whole: a failure
# leaves none.  Only a checkout can be packed exactly: elsewhere (an
# unpacked tarball, say) make dist refuses.
ISOLATED = env -i PATH="$$PATH" LC_ALL=C GIT_CONFIG_NOSYSTEM=1 \
  GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1
# git's variables that name another repository, work tree, index or object
# store (GIT_DIR and its like, as a git hook has them set): the release is
# of this checkout, whoever runs make.
GIT_OWN = unset $$(git rev-parse --local-env-vars)
dist:
	@set -e; $(GIT_OWN); \
	top=$$(git rev-parse --show-toplevel 2>/dev/null || true); \
	if [ -z "$$top" ] || [ "$$(cd "$$top" && pwd -P)" != "$$(pwd -P)" ]; then \
	  echo "make dist: not a git checkout of rcheck; a release is packed from one" >&2; exit 1; \
	fi; \
	commit=$$(git rev-parse --verify HEAD^{commit}); \
	version=$$($(COMMITTED_VERSION)); \
	[ -n "$$version" ] || { echo "make dist: no version in the last commit's CMakeLists.txt" >&2; exit 1; }; \
	name=rcheck-$$version; \
	mkdir -p "$(BUILD)"; out=$$(cd "$(BUILD)" && pwd)/$$name.tar.gz; \
	rm -f "$$out"; \
	objects=$$(git rev-parse --path-format=absolute --git-path objects); \
	work=$$(mktemp -d); trap 'rm -rf "$$work" "$$out.part"' EXIT; \
	$(ISOLATED) git init -q --bare --template= "$$work/repo"; \
	mkdir -p "$$work/repo/objects/info"; \
	printf '%s\n' "$$objects" >"$$work/repo/objects/info/alternates"; \
	$(ISOLATED) GIT_DIR="$$work/repo" git -c tar.umask=0022 archive --format=tar \
	  --prefix="$$name/" -o "$$work/$$name.tar" "$$commit" -- . ':(exclude)debian'; \
	$(ISOLATED) gzip -9n <"$$work/$$name.tar" >"$$out.part"; \
	mv "$$out.part" "$$out"; \
	echo "$$out" >&2

# dpkg-buildpackage on the release tarball as the orig tarball, with
# debian/ beside it, in $(BUILD)/package; the packages, and the build log
# named as debuild names it, are left in $(BUILD).  The release is the last
# commit, and debian/changelog must be of it: its upstream version, after
# any epoch and before the Debian revision, is the release's, or the
# release's with a suffix (~rc1, +git20270101.1a2b3c, +ds, ~bpo12+1), or
# ends in +really and the release's (a revert).  ARCH cross-builds for that
# Debian architecture; DPKG_BUILDPACKAGE_FLAGS are added to
# dpkg-buildpackage's own.
package:
	@set -e; $(GIT_OWN); \
	release=$$($(COMMITTED_VERSION) 2>/dev/null); \
	if [ -z "$$release" ]; then \
	  echo "make package: no release in the last commit; a release is packed from a git checkout" >&2; exit 1; \
	elif [ "$$release" != "$(VERSION)" ]; then \
	  echo "make package: CMakeLists.txt says $(VERSION), the last commit $$release: a release is packed from the last commit; commit first" >&2; exit 1; \
	fi; \
	version=$$(dpkg-parsechangelog -S Version); \
	upstream=$${version#*:}; upstream=$${upstream%-*}; \
	case "$${upstream##*+really}" in \
	"$$release" | "$$release"[~+]*) ;; \
	*) echo "make package: debian/changelog is at $$version, not of the release $$release" >&2; exit 1 ;; \
	esac; \
	$(MAKE) --no-print-directory dist; \
	arch=$$(dpkg-architecture -qDEB_HOST_ARCH $(if $(ARCH),-a$(ARCH))); \
	work="$(BUILD)/package"; src="$$work/rcheck-$$upstream"; \
	log="$(BUILD)/rcheck_$${version#*:}_$$arch.build"; \
	rm -rf "$$work"; mkdir -p "$$src"; \
	cp "$(BUILD)/rcheck-$$release.tar.gz" "$$work/rcheck_$$upstream.orig.tar.gz"; \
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
	@{ $(CONFIGURE) -DBUILD_TESTING=OFF && $(BUILD_CMD) --target rcheck rcheck-csv floor noop spawn; } </dev/null >&2
	@python3 bench/bench.py "$(BUILD)"

fuzz:
	@$(CMAKE) -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DRCHECK_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo </dev/null >&2
	@$(CMAKE) --build build-fuzz --parallel $(JOBS) </dev/null >&2
	@mkdir -p build-fuzz/corpus build-fuzz/csv_corpus
	./build-fuzz/fuzz/vypis_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
	./build-fuzz/fuzz/csv_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=1024 \
	  -print_final_stats=1 -artifact_prefix=build-fuzz/csv- build-fuzz/csv_corpus fuzz/csv_corpus

# clang-tidy reads the compile commands of a build with the tests, and
# checks each header through the files that include it.
lint:
	@$(CONFIGURE) -DBUILD_TESTING=ON </dev/null >&2
	@files=$$($(SOURCES) | LC_ALL=C sort); \
	clang-format --dry-run --Werror $$files && \
	clang-tidy --quiet -p "$(BUILD)" $$(echo "$$files" | grep -v '\.h$$') 2>/dev/null

clean:
	@rm -rf "$(BUILD)" build-fuzz
