# The two set-up commands of the README: `make test` and `make golden`.
# Both install missing packages (as root), configure, build and run.
.PHONY: all deps build test golden asan tsan windows format-check tidy bench fuzz clean

all: build

deps:
	@bash scripts/ensure-deps.sh

build: deps
	cmake --preset debug
	cmake --build --preset debug

# Every project test: unit tests, end-to-end tests and the golden suite.
test: build
	ctest --preset debug -j2

# The golden suite against the real tool.
golden: build
	./target/debug/golden_vesk

asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j2

tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan -j2

# The Windows cross build (MinGW-w64) in target/windows, its tests under wine,
# and the comparison of its outputs with the Linux build's.
windows: build
	@bash scripts/ensure-deps.sh --windows
	cmake --preset windows
	cmake --build --preset windows
	bash scripts/windows-tests.sh

# Each fuzz target for FUZZ_SECONDS on its seed corpus, in FUZZ_BUILD (clang,
# address and undefined-behaviour sanitizers). New inputs go to a scratch
# corpus there, so the seeds in the tree stay as they are.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= target/fuzz
FUZZ_TARGETS := command_line_fuzzer exit_code_fuzzer text_escape_fuzzer \
	terminfo_fuzzer message_file_fuzzer

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
		-DGOLDEN_SANITIZE=address,undefined -DGOLDEN_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
		echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
		$(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/$$t- \
			$(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t; \
	done

# Benchmarks beside GoogleTest and bare floors (Release build in
# target/release); writes bench/RESULTS.md.
bench:
	@bash scripts/ensure-deps.sh --bench
	cmake --preset bench
	cmake --build --preset bench
	bash bench/run.sh target/release

format-check: deps
	git ls-files '*.h' '*.cc' | xargs clang-format --dry-run -Werror

# The checks of .clang-tidy over every source the debug build compiles (the
# production code and its tests), in target/tidy; any finding fails the build.
tidy: deps
	cmake --preset tidy
	cmake --build --preset tidy

clean:
	rm -rf target
