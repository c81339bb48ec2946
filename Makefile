# Front door: `make run` builds a Release binary and starts it; `make test`
# builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test headless. Both first install, through apt-get, whatever is missing.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
TEST := build/test
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: run test lint format bench check-memory soak pictures deps-run deps-test build-release build-test

run: deps-run build-release
	./$(RELEASE)/sim/corvala

test: deps-test lint build-test
	cd $(TEST) && ctest --output-on-failure -j $(JOBS)

lint: deps-test
	clang-format --dry-run --Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh run test

build-release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target corvala

build-test:
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DCORVALA_SANITIZE=ON
	cmake --build $(TEST) -j $(JOBS)

# Longer runs, each a script of its own: see the README.
bench:
	@scripts/bench.sh

check-memory:
	@scripts/check-memory.sh

soak:
	@scripts/soak.sh

pictures:
	@scripts/pictures.sh
