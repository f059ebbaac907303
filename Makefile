# The two commands of the README, and a few more.
#   make run    install what is missing, build and start lintara
#   make test   install what is missing, check the formatting, build and run every test
#               (debug, ASan+UBSan, TSan, fuzz)
#   make format reformat every C and C++ source with the root .clang-format
#   make bench  build the release and run the benchmarks (the transport's, the listener's and
#               the churn soak also under wine)
#   make demo   run the corvane example application against the terminal simulator
#   make package  build the release and its Debian packages (build/release/*.deb)
#   make windows  cross-build for Windows (mingw-w64) and make its zips and installer
#                 (build/windows/*.zip, *.exe)

SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: deps run test bench demo package windows clean format format-check \
	$(addprefix test-,debug asan tsan fuzz windows)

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
	$(MAKE) --no-print-directory format-check test-debug test-asan test-tsan test-fuzz test-windows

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

# The Windows programs' tests run under wine (tools/wine/run.sh makes the prefix on first use).
test-windows:
	@start=$$(date +%s); \
	cmake --preset windows && cmake --build --preset windows -j $(JOBS) && \
	ctest --preset windows -j $(JOBS); rc=$$?; \
	echo "windows build and tests under wine: $$(( $$(date +%s) - start )) s"; exit $$rc

# The packages are built from the release preset (no traces, optimised) and land in
# build/windows/ beside the tested debug build.
windows: deps
	cmake --preset windows-release >/dev/null
	cmake --build --preset windows-release -j $(JOBS) --target dist
	mkdir -p build/windows
	cp build/windows-release/*.zip build/windows-release/*-setup.exe build/windows/
	@ls -1 build/windows/*.zip build/windows/*-setup.exe

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target transport_roundtrip_bench
	@echo "== transport_roundtrip_bench, Linux and Windows under wine"
	@python3 bench/transport/roundtrip_under_wine.py build/release/bench/transport_roundtrip_bench \
		build/windows/bench/transport_roundtrip_bench.exe build/release/tools/corvane-sim/corvane-sim
	cmake --preset windows-release >/dev/null
	cmake --build --preset windows-release -j $(JOBS) --target listener_bench churn_bench
	@echo "== build/windows-release/bench/listener_bench.exe under wine (1 MiB a sender)"
	@tools/wine/run.sh build/windows-release/bench/listener_bench.exe --mib 1
	@echo "== build/windows-release/bench/churn_bench.exe under wine"
	@tools/wine/run.sh build/windows-release/bench/churn_bench.exe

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
