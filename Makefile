BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

# Installing (which may call sudo apt-get) is apart from building: `make deps` installs, `make build` only
# builds, and the targets that run something on a fresh machine (run, test, bench) do both.
deps:
	@tools/install-deps.sh

# The build folder is configured until a configure has written its build files (a configure that stopped
# leaves a cache and none); after that CMake configures it again itself when a CMake file changes.
build:
	@cmp -s frontend/package-lock.json frontend/node_modules/.ci-stamp || \
	  { echo "the front end's npm modules are missing or not those of frontend/package-lock.json: run make deps" >&2; exit 1; }
	@test -f $(BUILD)/CMakeFiles/TargetDirectories.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	$(BUILD)/quillpane

test: deps
	@$(MAKE) --no-print-directory build
	@tools/run-tests.sh $(BUILD)

bench: deps
	@$(MAKE) --no-print-directory build
	@tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
