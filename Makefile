# The two commands of the README, and a few more.
#   make run    install what is missing, build and start lintara
#   make test   install what is missing, check the formatting, build and run every test
#               (debug, ASan+UBSan, TSan, fuzz)
#   make format reformat every C and C++ source with the root .clang-format
#   make bench  build the release and run the benchmarks
#   make demo   run the corvane example application against the terminal simulator
#   make package  build the release and its Debian packages (build/release/*.deb)

SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: deps run test bench demo package clean format format-check $(addprefix test-,debug asan tsan fuzz)

# Every C and C++ source that git tracks or would add.
SOURCES = git ls-files --cached --others --exclude-standard -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'
CLANG_FORMAT ?= clang-format

deps:
	@tools/install-deps.sh

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target lintara -j $(JOBS)
	./build/release/lintara/lintara

test: deps
	$(MAKE) --no-print-directory format-check test-debug test-asan test-tsan test-fuzz

format-check:
	$(SOURCES) | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

format:
	$(SOURCES) | xargs -0 $(CLANG_FORMAT) -i

test-debug test-asan test-tsan: test-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

test-fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done

demo: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	tools/corvane-sim/run-demo.sh build/release

package: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB
	@ls -1 build/release/*.deb

clean:
	rm -rf build
