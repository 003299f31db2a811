# Quaver: a Napster-protocol desktop client.
#   make run     install what is missing, build, start Quaver
#   make test    install what is missing, build, run every test
#   make demo    start the local test network and Quaver pointed at it
#   make format  reformat the C++ sources
#   make tidy    run clang-tidy's checks (.clang-tidy) over every source
#   make fuzz    build the fuzz targets with clang, run each FUZZ_SECONDS
#   make bench   build and run the benchmarks, print one table
#   make install    build, install under PREFIX (default /usr/local; DESTDIR too)
#   make uninstall  remove what the last install wrote
#   make package    build a .deb with CPack (in the build folder), checked by lintian
#   make screenshot the README's picture, docs/quaver.png
# SAN=address,undefined or SAN=thread builds with sanitizers in a folder of its own.

SAN ?=
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build-fuzz

CTEST_ARGS :=
ifeq ($(SAN),)
BUILD := build
else ifeq ($(SAN),thread)
BUILD := build-tsan
# The thread sanitizer cannot see Qt's own locking: tests that render with
# Qt run in the other configurations only.
CTEST_ARGS := -LE qt
else
BUILD := build-asan
endif

.PHONY: screenshot all deps configure build run test demo format format-check tidy bench fuzz clean \
	install uninstall package

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUAVER_SAN="$(SAN)" \
		-DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/quaver

# In CI (CI set in the environment) the plain run is followed by both
# sanitizer configurations and a short pass of every fuzz target. Each
# sanitizer folder (about 3 GB) is removed once its tests have passed, so
# the run never needs room for all of them at once.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_ARGS)
ifneq ($(CI),)
ifeq ($(SAN),)
	$(MAKE) format-check
	$(MAKE) tidy CI=
	$(MAKE) test SAN=address,undefined CI=
	rm -rf build-asan
	$(MAKE) test SAN=thread CI=
	rm -rf build-tsan
	$(MAKE) fuzz FUZZ_SECONDS=10 CI=
endif
endif

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/Uninstall.cmake

# The .deb's program is stripped; lintian (installed for this target only)
# must find no error in it.
package: build
	@tools/install-deps.sh --package
	cd $(BUILD) && cpack -G DEB
	lintian $(BUILD)/quaver_*.deb

demo: build
	python3 tools/testnet/demo.py --quaver ./$(BUILD)/quaver

# Every program of tools/bench, then one table of measures and targets.
bench: build
	python3 tools/bench/run.py --build $(BUILD)

# The fuzz targets build with clang in a project of their own; any crash,
# leak, sanitizer report or broken property fails.
fuzz:
	@tools/install-deps.sh --fuzz
	@cmake -S tools/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ_CTEST_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) --no-tests=error

# The README's screenshot, from the program itself on the test network.
screenshot: build
	QT_QPA_PLATFORM=offscreen QUAVER_SOURCE_DIR=$(CURDIR) ./$(BUILD)/tools/quaver_readme_screenshot docs/quaver.png

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# Every source of the build's compile commands (none the build generates),
# one clang-tidy per core; any warning fails.
tidy: build
	@tools/install-deps.sh --tidy
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet '^$(CURDIR)/(?!build)' > $(BUILD)/tidy.log 2>&1 \
		|| { grep -v '^clang-tidy' $(BUILD)/tidy.log; exit 1; }
	@echo "clang-tidy: no warnings"

clean:
	rm -rf build build-asan build-tsan $(FUZZ_BUILD)
