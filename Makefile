# Two commands for a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

# `make install` puts Vesk under PREFIX (for the current user by default; `sudo make install
# PREFIX=/usr/local` for everyone), `make uninstall` with the same PREFIX takes it away again, and
# `make deb` builds a Debian package in build/package/. DESTDIR is honoured.
PREFIX ?= $(HOME)/.local

.PHONY: all deps configure build test run bench fuzz bundle clean install uninstall deb

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD)

run: build
	scripts/run-vesk $(BUILD)

# The installed tree as a bundle the updater can replace, and its archive (build/bundle/).
bundle: build
	cmake --build $(BUILD) --target bundle

install: build
	DESTDIR="$(DESTDIR)" scripts/install-vesk install "$(BUILD)" "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" scripts/install-vesk uninstall "$(PREFIX)"

deb: build
	cmake --build $(BUILD) --target package

bench: build
	$(BUILD)/bench/vesk_bench $(BENCH_ARGS)

fuzz: deps
	@if [ -x scripts/run-fuzz ]; then scripts/run-fuzz; else echo "nothing to fuzz yet"; fi

clean:
	rm -rf $(BUILD)
