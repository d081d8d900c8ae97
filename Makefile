# Two commands for a newcomer: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

# `make install` puts Vesk under PREFIX (for the current user by default; `sudo make install
# PREFIX=/usr/local` for everyone), `make uninstall` with the same PREFIX takes it away again, and
# `make deb` builds a Debian package in build/package/. DESTDIR is honoured.
PREFIX ?= $(HOME)/.local

.PHONY: all deps deps-run configure build program installable test run bench fuzz bundle clean install uninstall deb sanitize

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

# The unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of
# their own (build-sanitize/), any finding a failure. The instrumentation makes GCC warn of reads
# past buffers on paths its checks never take (a QByteArray's empty buffer compared after a size
# check): warnings stay warnings here, the ordinary build keeps failing on them.
SANITIZE_BUILD ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESK_BENCH=OFF -DVESK_WERROR=OFF \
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
