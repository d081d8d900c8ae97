# Two commands for a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

# `make install` puts Vesk under PREFIX (for the current user by default; `sudo make install
# PREFIX=/usr/local` for everyone), `make uninstall` with the same PREFIX takes it away again, and
# `make deb` builds a Debian package in build/package/. DESTDIR is honoured.
PREFIX ?= $(HOME)/.local

.PHONY: all deps deps-run configure build program installable test run bench fuzz bundle clean install uninstall deb

all: build

# What building and running need (`make run`), and that with what the tests, the benchmarks,
# `make deb` and `make fuzz` need.
deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

$(BUILD)/build.ninja: | deps-run
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja
	@# A tree first configured by `make run` had no GoogleTest: configured again, it has the tests.
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) -G Ninja >/dev/null

# Everything: the program, the tests, the benchmarks and the tools.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program, its companion and its libraries (no tests, benchmarks or tools), and for an install
# also its manual page and changelog.
program: deps-run $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target vesk

installable: deps-run $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target vesk_installed

test: build
	scripts/run-tests $(BUILD)

run: program
	scripts/run-vesk $(BUILD)

# The installed tree as a bundle the updater can replace, and its archive (build/bundle/).
bundle: installable
	cmake --build $(BUILD) --target bundle

install: installable
	DESTDIR="$(DESTDIR)" scripts/install-vesk install "$(BUILD)" "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" scripts/install-vesk uninstall "$(PREFIX)"

# CPack's own target would build everything first; the package needs only the program's part.
deb: deps installable
	cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/bench/vesk_bench $(BENCH_ARGS)

fuzz: deps
	@if [ -x scripts/run-fuzz ]; then scripts/run-fuzz; else echo "nothing to fuzz yet"; fi

clean:
	rm -rf $(BUILD)
