# Front door: `make run` builds a Release binary and starts it; `make test`
# builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test headless. Both first install, through apt-get, whatever is missing.

MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
TEST := build/test
# The field's forms built alone: build/test-portable, build/test-vec128.
FIELD_FORMS := portable vec128
# The project's own sources: what git tracks, or, outside a git checkout,
# what the source folders hold.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || \
	find platform canvas input sim tests bench tools -name '*.cpp' -o -name '*.h')

.PHONY: run test lint format bench check-memory soak pictures deps-run deps-test build-release build-test build-test-forms

run: deps-run build-release
	./$(RELEASE)/sim/corvala

test: deps-test lint build-test build-test-forms
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)
	set -e; for form in $(FIELD_FORMS); do \
		(cd build/test-$$form && ctest --output-on-failure -j $(JOBS) -L '^(field_test|frame_loop_test)$$'); \
	done

lint: deps-test
	clang-format --dry-run --Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh run test bench

build-release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target corvala

# The benchmarks are built here too, for their smoke test.
build-test:
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON -DCORVALA_BENCH=ON
	cmake --build $(TEST) -j $(JOBS)

# The field's narrower forms, which this machine's processor may not pick at
# run time, each built alone and tested on its own.
build-test-forms:
	set -e; for form in $(FIELD_FORMS); do \
		cmake -S . -B build/test-$$form -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON \
			-DCORVALA_FIELD_FORM=$$form; \
		cmake --build build/test-$$form -j $(JOBS) --target field_test frame_loop_test; \
	done

# Longer runs, each a script of its own: see the README.
bench:
	@scripts/bench.sh

check-memory:
	@scripts/check-memory.sh

soak:
	@scripts/soak.sh

pictures:
	@scripts/pictures.sh
