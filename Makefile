# make test | make demo | make bench | make asan
PYTHON ?= /usr/bin/python3
BUILD ?= build
JOBS ?= $(shell nproc)
PYTEST_ARGS ?=

.PHONY: all bootstrap configure build test demo bench asan clean install-check

all: build

bootstrap:
	@scripts/bootstrap

# Always reconfigure: sources are found by directory, so a new file must be seen.
configure: bootstrap
	@mkdir -p $(BUILD) && printf "[binaries]\npython = '%s'\n" "$(PYTHON)" > $(BUILD).native.ini
	@if [ -f $(BUILD)/build.ninja ]; then meson setup --reconfigure $(BUILD) >/dev/null; \
	else meson setup $(BUILD) --buildtype=debugoptimized --native-file $(BUILD).native.ini; fi

build: configure
	ninja -C $(BUILD) -j $(JOBS)

test: build
	KINETRA_BUILD_DIR=$(BUILD) $(PYTHON) -m pytest -q tests $(PYTEST_ARGS)

demo: build
	PYTHONPATH=$(BUILD) $(PYTHON) examples/quickstart.py

bench: build
	@for f in bench/*.py; do [ -e "$$f" ] || continue; echo "== $$f"; PYTHONPATH=$(BUILD) $(PYTHON) $$f || exit 1; done

asan: bootstrap
	@mkdir -p build-asan && printf "[binaries]\npython = '%s'\n" "$(PYTHON)" > build-asan.native.ini
	@if [ ! -f build-asan/build.ninja ]; then \
	  meson setup build-asan --buildtype=debug -Db_sanitize=address,undefined -Db_lundef=false \
	    --native-file build-asan.native.ini; \
	else meson setup --reconfigure build-asan >/dev/null; fi
	ninja -C build-asan -j $(JOBS)
	KINETRA_BUILD_DIR=build-asan ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  $(PYTHON) -m pytest -q -p no:cacheprovider tests $(PYTEST_ARGS)

clean:
	rm -rf build build-asan

# Installs into a fresh virtual environment (system site packages for NumPy) and imports it.
install-check: bootstrap
	rm -rf build-venv && $(PYTHON) -m venv --system-site-packages build-venv
	build-venv/bin/pip install --no-build-isolation --no-index -q .
	cd /tmp && $(CURDIR)/build-venv/bin/python -c "import kinetra; print(kinetra.__file__, kinetra.__version__)"
