# Two commands for a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

# `make install` puts Vesk under PREFIX (for the current user by default; `sudo make install
# PREFIX=/usr/local` for everyone), `make uninstall` with the same PREFIX takes it away again, and
# `make deb` builds a Debian package in build/package/. DESTDIR is honoured.
PREFIX ?= $(HOME)/.local

.PHONY: all deps configure build test run bench fuzz bundle clean install uninstall deb sanitize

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

# The unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of
# their own (build-sanitize/), any finding a failure.
SANITIZE_BUILD ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_C_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) -L unit -j $(JOBS) --output-on-failure --timeout 900

fuzz: deps
	@if [ -x scripts/run-fuzz ]; then scripts/run-fuzz; else echo "nothing to fuzz yet"; fi

clean:
	rm -rf $(BUILD)
