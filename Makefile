# Velk: `make run` builds an optimised engine and its databases and starts it; `make test` builds
# and runs every test. Each first installs, as root, the Debian packages it needs and lacks.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
# Profile-guided release build (PGO=0 builds without): the first build of a build directory is
# instrumented and trained once (tools/build/pgo_train.sh); later builds reuse that profile.
PGO        ?= 1

.PHONY: all run test tsan test-tsan deps deps-run deps-test configure engine release asan test-release test-asan install bench match format clean

all: release

# Playing needs the compiler and the tablebase library; the tests also need GoogleTest, xboard,
# the opponents and the rest (see the script).
deps-run:
	@bash tools/build/install-deps.sh run

deps-test:
	@bash tools/build/install-deps.sh test

deps: deps-test

# The book check of the shipped book runs in as many processes as the build has jobs.
CONFIG = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELK_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
         -DVELK_BOOK_CHECK_PROCESSES=$(JOBS)

configure:
ifeq ($(PGO),1)
	@if [ ! -f $(BUILD)/pgo-trained ]; then \
	    $(CONFIG) -DVELK_PGO=generate >/dev/null && \
	    cmake --build $(BUILD) -j $(JOBS) --target velk && \
	    bash tools/build/pgo_train.sh $(BUILD)/velk && touch $(BUILD)/pgo-trained; fi
	$(CONFIG) -DVELK_PGO=use >/dev/null
else
	$(CONFIG) -DVELK_PGO=off >/dev/null
endif

# What playing needs: the program and the databases it ships with, none of the test programs.
engine: configure
	cmake --build $(BUILD) -j $(JOBS) --target velk velk_databases

release: configure
	cmake --build $(BUILD) -j $(JOBS)

UNIT_TESTS = test_base test_board test_db test_eval test_endgame test_search test_driver test_layering

# The sanitizer build runs the unit test programs and the front-end fuzz run (which drives the
# program), so it builds just those.
asan:
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=ON -DVELK_BOOK_CHECK_PROCESSES=$(JOBS) >/dev/null
	cmake --build $(BUILD_ASAN) -j $(JOBS) --target $(UNIT_TESTS) velk

# ThreadSanitizer: the search tests, whose threaded searches run helpers (make test-tsan).
tsan:
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TSAN=ON >/dev/null
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target test_search

test-tsan: tsan
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1 ./test_search --gtest_filter='Thread*'

run: deps-run engine
	./$(BUILD)/velk

test-release: release
	cd $(BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --no-tests=error --output-on-failure -j $(JOBS) -L 'unit|fuzz'

test: deps-test
	$(MAKE) test-release
	$(MAKE) test-asan
	$(MAKE) test-tsan

install: engine
	cmake --install $(BUILD)

bench: engine
	bash tools/bench/bench.sh ./$(BUILD)/velk

FORMATTED = $(shell find src tests tools -name '*.cpp' -o -name '*.h')

format:
	clang-format -i $(FORMATTED)

# A headless xboard match (never part of `make test`): make match MATCH_ARGS="--opponent phalanx --games 60"
# or a sequential test between two builds: make match MATCH_ARGS="sprt --base OLD/velk --candidate build/velk"
MATCH_ARGS ?= --opponent phalanx --games 20
match: engine
	python3 tools/match/match.py --velk ./$(BUILD)/velk $(MATCH_ARGS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
