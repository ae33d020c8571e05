# The two commands of the README, plus `build`. Each installs what is missing first.
.PHONY: deps build run test clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

run: deps
	cmake --preset release
	cmake --build --preset release --target vellumo
	./build/release/src/vellumo

test: build
	ctest --preset dev

clean:
	rm -rf build
