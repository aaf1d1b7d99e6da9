# Thin wrapper over CMake presets; every target configures what it needs.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
ASAN := build/asan

.PHONY: all build demo test test-asan bench fuzz install package clean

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

clean:
	rm -rf build
