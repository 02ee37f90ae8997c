# The two set-up commands of the README: `make test` and `make golden`.
# Both install missing packages (as root), configure, build and run.
.PHONY: all deps build test golden asan tsan format-check bench fuzz clean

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

format-check: deps
	git ls-files '*.h' '*.cc' | xargs clang-format --dry-run -Werror

clean:
	rm -rf target
