# Thin wrapper over CMake presets; every target configures what it needs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
ASAN := build/asan
FUZZ := build/fuzz
DEB := build/deb
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := convert_fuzz getopt_fuzz imap_fuzz value_fuzz

.PHONY: all build demo test test-asan bench fuzz install package docs clean

all: build

build:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Converts the shipped sample resource file and writes the code page tables.
demo: build
	$(RELEASE)/converter/lexbridge -d demo < examples/sample.mrv
	mkdir -p $(RELEASE)/tables
	$(RELEASE)/codepages/cpgen $(RELEASE)/tables
	ls -l $(RELEASE)/tables

test: build
	ctest --preset release -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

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

# Installs the programs, manual pages, documents and tables under $(PREFIX).
install: build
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

# Checks the manual pages and the README: groff warnings, the options of
# --help, the worked examples and the transcripts replayed on the programs.
docs: build
	ctest --preset release -R '^(man|docs)\.'

clean:
	rm -rf build
