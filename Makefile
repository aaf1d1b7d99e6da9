# Thin wrapper over CMake presets; every target configures what it needs.
# JOBS is the number of compile and test jobs run at once.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
ASAN := build/asan
FUZZ := build/fuzz
MINGW := build/mingw
DEB := build/deb
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := convert_fuzz getopt_fuzz imap_fuzz value_fuzz
# The builds' own make runs say nothing of entering and leaving folders.
MAKEFLAGS += --no-print-directory

.PHONY: all build programs demo test test-asan test-cross test-mingw package-cross bench fuzz install package package-windows docs clean

all: build

# Everything, the tests among them (they need GoogleTest).
build:
	cmake --preset release -DTESSARY_TESTS=ON
	cmake --build --preset release -j $(JOBS)

# The programs alone, in the same tree. A first configure here leaves the
# tests out, so GoogleTest is needed only once a target that runs the tests
# turns them on; a tree configured before keeps what it has.
programs:
	cmake --preset release $(if $(wildcard $(RELEASE)/CMakeCache.txt),,-DTESSARY_TESTS=OFF)
	cmake --build --preset release -j $(JOBS) --target lexbridge cpgen

# Converts the shipped Shift JIS sample and says whether the output is the
# expected one, then writes the code page tables. The text is shown as UTF-8
# where iconv knows code page 932 (CP932 keeps the backslash of the text
# codes, where SHIFT_JIS would show a yen sign), else as the raw bytes.
demo: programs
	@out=$(RELEASE)/sample-demo.out; \
	$(RELEASE)/converter/lexbridge -d demo < examples/sample.mrv > $$out || exit 1; \
	if command -v iconv >/dev/null && iconv -f CP932 -t UTF-8 < $$out > $$out.utf-8 2>/dev/null; then \
	  echo "== lexbridge -d demo < examples/sample.mrv (Shift JIS, shown as UTF-8 by iconv)"; \
	  cat $$out.utf-8; \
	else \
	  echo "== lexbridge -d demo < examples/sample.mrv (Shift JIS, shown raw: no iconv for CP932)"; \
	  cat $$out; \
	fi; \
	if cmp -s $$out examples/sample-demo.out; then \
	  echo "== the output is examples/sample-demo.out, byte for byte"; \
	else \
	  echo "== the output differs from examples/sample-demo.out:"; \
	  diff examples/sample-demo.out $$out; exit 1; \
	fi
	@echo "== cpgen $(RELEASE)/tables"
	@mkdir -p $(RELEASE)/tables
	@$(RELEASE)/codepages/cpgen $(RELEASE)/tables
	@ls -l $(RELEASE)/tables

test: build
	ctest --preset release -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Cross-builds the programs for another Debian architecture (ARCH=arm64 or
# s390x) with cmake/toolchains/, runs them under qemu-user and compares what
# they write with this machine's build (tests/cross/check_cross.sh). Needs
# crossbuild-essential-$(ARCH) and qemu-user.
ARCH ?= arm64
test-cross: build
	tests/cross/check_cross.sh $(ARCH) $(RELEASE) $(JOBS)

# Cross-builds the Debian package for ARCH (dpkg-buildpackage -a, without the
# tests) in $(DEB)-$(ARCH) and compares the packaged programs and tables, under
# qemu-user, with this machine's build (tests/cross/check_deb.sh). Also needs
# libc6:$(ARCH) and libstdc++6:$(ARCH), for dpkg-shlibdeps.
package-cross: build
	env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL tests/cross/check_deb.sh $(ARCH) $(RELEASE) $(JOBS)

# Cross-builds the Windows programs with mingw-w64 and runs the tests under
# wine (a wine prefix of the build's own, under $(MINGW)).
test-mingw:
	cmake --preset mingw
	cmake --build --preset mingw -j $(JOBS)
	ctest --preset mingw -j $(JOBS)

# Builds release with the benchmarks, then prints the whole-process tables of
# bench/run_bench.sh and the micro-benchmarks (BENCH_ARGS=--quick for a
# shorter run without the 1 GB corpus).
bench:
	cmake --preset release -DTESSARY_BENCH=ON
	cmake --build --preset release -j $(JOBS) --target lexbridge cpgen gen_corpus time_command lexer_bench codepages_bench
	bash bench/run_bench.sh $(RELEASE) $(BENCH_ARGS)
	$(RELEASE)/bench/lexer_bench
	$(RELEASE)/bench/codepages_bench

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS,
# starting from the committed seeds; new inputs go to $(FUZZ)/corpus, crash
# inputs to $(FUZZ)/crashes. Fails on the first crash.
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_FUZZ=ON -DTESSARY_BENCH=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p $(FUZZ)/crashes
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ)/corpus/$$t && \
	  $(FUZZ)/fuzz/$$t $(FUZZ)/corpus/$$t fuzz/corpus/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30 -max_len=8192 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/crashes/$$t- || exit 1; \
	done

# Installs the programs, manual pages, documents and tables under $(PREFIX);
# like demo, it needs the tests (and GoogleTest) only if they were configured.
install: programs
	cmake --build --preset release -j $(JOBS)
	cmake --install $(RELEASE) --prefix $(PREFIX)

# Builds the Debian source and binary packages from a copy of the tree in
# $(DEB)/tessary (debian/, with dpkg-buildpackage: the packages and the
# .changes land in $(DEB)), copies the binary package into $(RELEASE) and
# lists what it holds. dpkg-buildpackage runs make itself, with its own jobs.
package:
	rm -rf $(DEB) $(RELEASE)/tessary_*.deb
	mkdir -p $(DEB)/tessary $(RELEASE)
	tar --exclude-vcs --exclude=./build --exclude=./out -cf - . | tar -C $(DEB)/tessary -xf -
	cd $(DEB)/tessary && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL dpkg-buildpackage -us -uc -J$(JOBS)
	cp $(DEB)/tessary_*_*.deb $(RELEASE)/
	dpkg-deb --contents $(RELEASE)/tessary_*.deb
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then \
	  $(MAKE) package-windows; \
	else \
	  echo "== no mingw-w64 (g++-mingw-w64-x86-64-posix): no Windows archive"; \
	fi

# The Windows archive $(RELEASE)/tessary-<version>-windows-x86_64.zip: the
# stripped install of the mingw build (the two programs, the tables, the
# README and the CMake package) and the manual pages, also as plain text.
WINZIP_ROOT := $(MINGW)/archive/tessary-windows-x86_64
package-windows:
	cmake --preset mingw
	cmake --build --preset mingw -j $(JOBS) --target lexbridge cpgen tessary_tables
	rm -rf $(MINGW)/archive $(RELEASE)/tessary-*-windows-x86_64.zip
	mkdir -p $(RELEASE)
	cmake --install $(MINGW) --strip --prefix $(WINZIP_ROOT)
	mkdir -p $(WINZIP_ROOT)/doc
	for page in lexbridge cpgen; do \
	  groff -man -Tascii -P-c -P-b -P-o -P-u man/$$page.1 > $(WINZIP_ROOT)/doc/$$page.txt || exit 1; \
	done
	version=$$(sed -n 's/^project(tessary VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt); \
	cd $(MINGW)/archive && cmake -E tar cf $(CURDIR)/$(RELEASE)/tessary-$$version-windows-x86_64.zip --format=zip tessary-windows-x86_64
	cmake -E tar tf $(RELEASE)/tessary-*-windows-x86_64.zip

# Checks the manual pages and the README: groff warnings, the options of
# --help, the worked examples and the transcripts replayed on the programs.
docs: build
	ctest --preset release -R '^(man|docs)\.'

clean:
	rm -rf build
