# The two commands of the README, and a few more.
#   make run    install what is missing, build and start lintara
#   make test   install what is missing, check the formatting, build and run every test
#               (debug, ASan+UBSan, TSan, fuzz)
#   make format reformat every C and C++ source with the root .clang-format
#   make tidy   clang-tidy (the root .clang-tidy) over the debug build's sources
#   make tidy-windows  the same over the sources only the Windows build compiles
#   make test-quick  the in-process unit tests of the debug build (ctest label unit)
#   make bench  build the release and run the benchmarks (the transport's, the listener's and
#               the churn soak also under wine)
#   make bench-build  build what make bench runs, without running it
#   make demo   run the corvane example application against the terminal simulator
#   make package  build the release, its Debian packages (build/release/*.deb) and the Python
#                 wheel (build/release/*.whl)
#   make windows  cross-build for Windows (mingw-w64) and make its zips and installer
#                 (build/windows/*.zip, *.exe)

SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: deps run test bench demo package windows clean format format-check tidy tidy-windows \
	bench-build $(addprefix test-,debug asan tsan fuzz windows quick)

# Every C and C++ source: what git tracks or would add, or in a tree that is no git checkout
# (an unpacked archive) every such file outside build/.
SOURCES = if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	git ls-files --cached --others --exclude-standard -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'; \
	else find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
	-o -name '*.h' -o -name '*.hpp' \) -print0; fi
CLANG_FORMAT ?= clang-format

deps:
	@tools/install-deps.sh

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target lintara -j $(JOBS)
	./build/release/lintara/lintara

test: deps
	$(MAKE) --no-print-directory format-check test-debug tidy test-asan test-tsan test-fuzz \
		test-windows tidy-windows

# Fails on no sources too: a check that saw nothing has checked nothing.
format-check:
	@n=$$( ($(SOURCES)) | tr -cd '\0' | wc -c); [ "$$n" -gt 0 ] || { echo "no sources found"; exit 1; }; \
	($(SOURCES)) | xargs -0 $(CLANG_FORMAT) --dry-run --Werror && echo "format-check: $$n files"

format:
	($(SOURCES)) | xargs -0 -r $(CLANG_FORMAT) -i

test-debug test-asan test-tsan: test-%: deps
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

test-quick: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS) -L unit

# Every source in the debug build's compile database, each header of ours once through them.
# A finding fails the run (WarningsAsErrors in .clang-tidy); only findings are printed.
TIDY_SOURCES = $(CURDIR)/(lintara|corvane|drivers|tools|bench|tests|bindings)/
tidy: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	@start=$$(date +%s); set -o pipefail; \
	run-clang-tidy -j $(JOBS) -p build/debug -quiet '$(TIDY_SOURCES)' 2>&1 \
		| sed -u 's/\x1b\[[0-9;]*m//g' | grep -Ev '^(clang-tidy(-[0-9]+)? .*-quiet|[0-9]+ warnings? generated\.|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)'; \
	rc=$${PIPESTATUS[0]}; echo "tidy: $$(( $$(date +%s) - start )) s, exit $$rc"; exit $$rc

test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)

# The Windows programs' tests run under wine (tools/wine/run.sh makes the prefix on first use).
# The end-to-end test compares with the Linux programs against the Linux simulator: those come
# from the debug preset, built here so that the target stands on its own.
test-windows: deps
	@start=$$(date +%s); \
	cmake --preset debug >/dev/null && \
	cmake --build --preset debug -j $(JOBS) --target corvane-sim corvane-cli corvane_demo && \
	cmake --preset windows && cmake --build --preset windows -j $(JOBS) && \
	echo "ctest --preset windows -j $(JOBS)" && ctest --preset windows -j $(JOBS); rc=$$?; \
	echo "windows build and tests under wine: $$(( $$(date +%s) - start )) s"; exit $$rc

# From the windows preset's compile database; a finding fails the run.
tidy-windows: deps
	cmake --preset debug >/dev/null
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	tools/tidy-windows.sh build/windows build/debug

# The packages are built from the release preset (no traces, optimised) and land in
# build/windows/ beside the tested debug build.
windows: deps
	cmake --preset windows-release >/dev/null
	cmake --build --preset windows-release -j $(JOBS) --target dist
	mkdir -p build/windows
	cp build/windows-release/*.zip build/windows-release/*-setup.exe build/windows/
	@ls -1 build/windows/*.zip build/windows/*-setup.exe

bench: bench-build
	@for b in build/release/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done
	@echo "== transport_roundtrip_bench, Linux and Windows under wine"
	@python3 bench/transport/roundtrip_under_wine.py build/release/bench/transport_roundtrip_bench \
		build/windows/bench/transport_roundtrip_bench.exe build/release/tools/corvane-sim/corvane-sim
	@echo "== build/windows-release/bench/listener_bench.exe under wine (1 MiB a sender)"
	@tools/wine/run.sh build/windows-release/bench/listener_bench.exe --mib 1
	@echo "== build/windows-release/bench/churn_bench.exe under wine"
	@tools/wine/run.sh build/windows-release/bench/churn_bench.exe
	@echo "== console_flood_bench --wine: lintara.exe under wine against its server core under wine"
	@build/release/bench/console_flood_bench --wine build/windows-release

# Everything make bench runs: the release build and the Windows benchmarks.
bench-build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target transport_roundtrip_bench
	cmake --preset windows-release >/dev/null
	cmake --build --preset windows-release -j $(JOBS) --target listener_bench churn_bench \
		lintara console_core_rate ui_probe

demo: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	tools/corvane-sim/run-demo.sh build/release

package: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB
	cmake --build --preset release --target corvane_wheel
	@ls -1 build/release/*.deb build/release/*.whl

clean:
	rm -rf build
