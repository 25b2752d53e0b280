# The two everyday commands: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# Quietly: no "Entering directory" from the makes CMake runs, and none of CMake's per-file
# progress lines. Compiler warnings and errors still show.
MAKEFLAGS += --no-print-directory

.PHONY: play test test-fast build configure deps clean test-sanitize

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_RULE_MESSAGES=OFF >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the game and what it needs: the tests, benchmarks and tools wait for `make test`.
play: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quorble
	@./$(BUILD)/quorble

# --progress keeps to one line on a terminal; a failing test still prints its output in full.
# The tests on a sound server of their own (label sound-server) run after the rest, each given
# up to three tries: a real server on a busy machine now and then drops a stream's samples.
# The release build's tests mostly wait on the real game's pace, so one more runs than there
# are cores (the sanitizer runs, which cost more CPU, keep to JOBS).
SOUND_SERVER_TRIES := -L sound-server --repeat until-pass:3
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
test: build
	@cd $(BUILD) && ctest --output-on-failure --progress -j $(TEST_JOBS) -LE sound-server
	@cd $(BUILD) && ctest --output-on-failure --progress -j $(JOBS) $(SOUND_SERVER_TRIES)

# While working: every test but those labelled slow (the ones that start the real game or a
# sound server: tests/CMakeLists.txt, SLOW). `make test` still runs everything.
test-fast: build
	@cd $(BUILD) && ctest --output-on-failure --progress -j $(JOBS) -LE slow

# The whole suite again under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer (the key reader and audio threads; tests/tsan.supp says what it leaves out;
# tests/lsan.supp the sound libraries' own lasting state, which LeakSanitizer would call a leak).
# ThreadSanitizer holds a signal from another process back until the thread reaches one of its
# own checkpoints, and now and then never delivers it (seen for TERM, HUP and QUIT under load;
# the game as built and under AddressSanitizer acted on every one of hundreds). The tests that
# depend on the game acting on such a signal run in the other two builds only. Faults count as
# synchronous there and are delivered at once, so they stay in.
# The slow link's test also stays out: the release of its last key (C, which quits) is still on
# its way when the game switches the keyboard protocol off and hands the terminal back; slowed
# down, the process then takes long enough to end that the release's tail arrives in the
# terminal's line mode and is echoed (a real gap over slow links: README, "Over a slow link").
# In the other two builds the process has ended first, and the test's link stops with it.
SIGNALS_FROM_OUTSIDE := RestoresThenEndsByTheSignal/(TERM|HUP|QUIT)|SigintFromOutside|ResizeStorm|StopAndContinue|StoppedAndContinued|TerminalGone.*HangUp|LeavingWithoutAlternateScreen.*/TermSignal|CtrlZ|SuspendStorm|NoticeOnATerminal|AKeyHeldWhileTheGameIsAway|AStopDuringTheSpeedMeasurement|OverASlowLink|StartedWithAnAmpersand|StopDuringATone|StopFromOutside

# The two trees build only what their tests run (no benchmarks or developer tools), with line
# tables for debug information (-g1): a report's stack still names every function, inlined ones
# too, with its file and line; the full -g took a third to a half longer to compile.
SANITIZER_TREE := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DQUORBLE_BUILD_BENCH=OFF -DQUORBLE_BUILD_TOOLS=OFF
ASAN_FLAGS := -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
TSAN_FLAGS := -O1 -fsanitize=thread -fno-omit-frame-pointer
.PHONY: asan-tree tsan-tree
asan-tree: deps
	@cmake -S . -B build-asan $(SANITIZER_TREE) -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build build-asan -j $(JOBS)
# Without the tests' precompiled headers under ThreadSanitizer: with them GCC 12 sees a false
# out-of-bounds copy (-Warray-bounds) in an std::string sum of an end-to-end test.
tsan-tree: deps
	@cmake -S . -B build-tsan $(SANITIZER_TREE) -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" \
	  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)

test-sanitize: asan-tree
	@cd build-asan && LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -LE sound-server
	@cd build-asan && LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan.supp" \
	  ctest --output-on-failure -j $(JOBS) $(SOUND_SERVER_TRIES)
	@$(MAKE) tsan-tree
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -E '$(SIGNALS_FROM_OUTSIDE)' -LE sound-server
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -E '$(SIGNALS_FROM_OUTSIDE)' $(SOUND_SERVER_TRIES)

# `make bench`: the game's figures (pace, latency, output, cost) against their goals, one table,
# measured on the Release build of the game (only what the benchmarks need is built); a few
# minutes. The table also goes to /tmp/quorble-bench-table.md. Figures are only worth reading
# on an otherwise quiet machine.
.PHONY: bench

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target game_bench
	@./$(BUILD)/bench/game_bench

# `make storm`: the fault storm (bench/storm/): the game as built played for SECONDS (600 by
# default) as the job of a real bash and with a sound server of its own, faults injected by SEED
# (a new one each run unless given; printed, and printed again with any failure). Exits 1 when
# a check fails. Mounts (a read-only score folder, a full disk) need root.
.PHONY: storm
SECONDS ?= 600
SEED ?=

storm: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quorble_storm
	@./$(BUILD)/bench/storm/quorble_storm --seconds $(SECONDS) $(if $(SEED),--seed $(SEED))

# `make install` puts the game in PREFIX/games and its manual page in PREFIX/share/man/man6;
# DESTDIR stages them for a package. `make uninstall` removes exactly those files again (give
# it the same DESTDIR).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install uninstall

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" bash scripts/uninstall.sh $(BUILD)/install_manifest.txt

# `make pictures`: the README's pictures (doc/pictures/*.png), taken from the game as built
# under a pseudo-terminal (only the game and the picture tool are built, not the tests).
# Installs librsvg2-bin and fonts-dejavu-core if they are missing.
.PHONY: pictures

pictures: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quorble_pictures
	@bash scripts/install-deps.sh --with-pictures
	@bash scripts/make-pictures.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-deb

# `make deb`: the Debian package, built by Debian's tools from a copy of the source, left in
# build-deb/ (scripts/deb-build.sh; installs the packaging tools it needs). `make deb-check`:
# lintian on it, then a fresh Debian 12 root where it is installed, played, looked up and purged
# (scripts/deb-check.sh; needs root, through sudo otherwise, and builds the pty check first).
.PHONY: deb deb-check

deb:
	@bash scripts/deb-build.sh

deb-check: configure
	@bash scripts/install-deps.sh --for-deb-check
	@cmake --build $(BUILD) -j $(JOBS) --target quorble_play_check
	@ls build-deb/quorble_*.changes >/dev/null 2>&1 || $(MAKE) deb
	@bash scripts/deb-check.sh "$$(ls -t build-deb/quorble_*.changes | head -1)" \
	  $(BUILD)/tools/quorble_play_check
