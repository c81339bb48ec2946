# Front door: `make` builds the Release binary, `make run` starts it, `make
# test` builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test headless; `make help` lists the rest. Each first installs,
# through apt-get, whatever is missing.

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Every test has a time limit, in seconds, a few times what it takes on a
# loaded two-core machine: ctest's tests their TIMEOUT property (see
# tests/CMakeLists.txt), or 300 s without one; the test scripts theirs
# through scripts/time-limit.sh. A hung test fails and says so.
CTEST = ctest --output-on-failure --timeout 300
LIMIT = scripts/time-limit.sh
PREFIX ?= /usr/local
# `make YES=1`: scripts/install-deps.sh installs what is missing without
# asking (as under CI).
export CORVALA_YES := $(or $(YES),$(CORVALA_YES))
.DEFAULT_GOAL := all
RELEASE := build/release
TEST := build/test
# The field's forms built alone: build/test-portable, build/test-vec128.
FIELD_FORMS := portable vec128
# The project's own sources: what git tracks, or, outside a git checkout,
# what the source folders hold.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || \
	find platform canvas input sim tests bench tools -name '*.cpp' -o -name '*.h')

.PHONY: run test lint format bench check-memory soak pictures deps-run deps-test build-release build-test build-test-forms windows test-cross web test-web

run: deps-run build-release
	./$(RELEASE)/sim/corvala

test: deps-test lint build-test build-test-forms
	cd $(TEST) && $(CTEST) -j $(JOBS)
	set -e; for form in $(FIELD_FORMS); do \
		(cd build/test-$$form && $(CTEST) -j $(JOBS) -L '^(field_test|frame_loop_test)$$'); \
	done

lint: deps-test
	clang-format --dry-run --Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh run test bench pictures desktop

# The build trees are CMakePresets.json's, which IDEs and `cmake --preset`
# find too.
build-release:
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset release -j $(JOBS)

.PHONY: all help install-test check-package install uninstall package dist test-dist clean

all: deps-run build-release
	@echo "built $(RELEASE)/sim/corvala"

help:
	@echo "make                build the Release binary (build/release/sim/corvala)"
	@echo "make run            build it and start it"
	@echo "make test           check formatting, build with sanitizers, run every quick test"
	@echo "make install-test   only the install checks of make test (files, validators, icons)"
	@echo "make check-package  build the .deb, lintian it, install, run and remove it with apt"
	@echo "make lint           check the sources' formatting with clang-format"
	@echo "make format         reformat the sources with clang-format"
	@echo "make bench          run the benchmarks and print their ratios"
	@echo "make check-memory   run the program under valgrind and the sanitizers"
	@echo "make soak           run the whole avalanche through the real frame loop"
	@echo "make pictures       remake the README's pictures and the icons"
	@echo "make install        install under PREFIX (/usr/local), honouring DESTDIR"
	@echo "make uninstall      remove what make install installed"
	@echo "make package        build the Debian package in build/package"
	@echo "make dist           every release file and their SHA256SUMS, in build/dist"
	@echo "make test-dist      make dist in two fresh clones and check they are the same bytes"
	@echo "make windows        cross-build the Windows zip and installer (build/windows/)"
	@echo "make test-cross     test the ARM64 build under qemu-user, the Windows zip and installer under Wine"
	@echo "make web            build the page for web browsers (build/web/corvala.html)"
	@echo "make test-web       build the page and test it in Chromium"
	@echo "make clean          remove the build trees (build/)"
	@echo "YES=1               with any of them: install the Debian packages it needs without asking"

# The install rules, checked in a scratch DESTDIR: part of `make test`.
test: install-test
install-test: deps-test
	@JOBS=$(JOBS) $(LIMIT) 600 tests/packaging/install_test.sh

# Installs on this machine for a while, so it is not part of `make test`.
check-package: deps-test build-test
	@JOBS=$(JOBS) $(LIMIT) 900 tests/packaging/deb_test.sh $(TEST)/tests/packaging/window_check
	@$(LIMIT) 600 tests/packaging/lock_test.sh $(TEST)/tests/packaging/lock_holder

# DESTDIR comes from the environment or the command line, as cmake --install
# reads it. The install leaves under the prefix the list of what it put there,
# so uninstall needs the same PREFIX and DESTDIR, but no build tree.
install: deps-run build-release
	cmake --install $(RELEASE)
	@echo "installed under $(DESTDIR)$(PREFIX); make uninstall removes it"

uninstall:
	@scripts/uninstall.sh "$(DESTDIR)$(PREFIX)"

package:
	@JOBS=$(JOBS) scripts/package.sh

# The release: the .deb, the Windows installer and zip, the page, and one
# SHA256SUMS, each the same bytes from the same commit. See docs/DEVELOPING.md.
dist:
	@JOBS=$(JOBS) scripts/dist.sh

test-dist:
	@JOBS=$(JOBS) $(LIMIT) 3600 tests/packaging/reproducible_test.sh

clean:
	rm -rf build

# The benchmarks are built here too, for their smoke test.
build-test:
	cmake --preset test
	cmake --build --preset test -j $(JOBS)

# The field's narrower forms, which this machine's processor may not pick at
# run time, each built alone and tested on its own.
build-test-forms:
	set -e; for form in $(FIELD_FORMS); do \
		cmake --preset test-$$form; \
		cmake --build --preset test-$$form -j $(JOBS); \
	done

# Longer runs, each a script of its own: see docs/DEVELOPING.md.
bench:
	@JOBS=$(JOBS) scripts/bench.sh

check-memory:
	@scripts/check-memory.sh

soak:
	@scripts/soak.sh

pictures:
	@scripts/pictures.sh

# Cross builds from this machine: the Windows zip and installer, and the
# ARM64 and Windows builds tested under qemu-user and Wine. See
# docs/DEVELOPING.md.
windows:
	@JOBS=$(JOBS) scripts/windows.sh

test-cross:
	@JOBS=$(JOBS) scripts/test-cross.sh

# The page for web browsers, and its tests in Chromium. See docs/DEVELOPING.md.
web:
	@JOBS=$(JOBS) scripts/web.sh

test-web:
	@JOBS=$(JOBS) scripts/test-web.sh
