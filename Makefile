# Thin wrappers around the tools/ scripts; the scripts are the real commands.
.PHONY: test demo bench fuzz memcheck

test:
	bash tools/test.sh

demo:
	bash tools/demo.sh

bench:
	@if [ -f tools/bench.sh ]; then bash tools/bench.sh; else echo "make bench: tools/bench.sh does not exist yet, so there are no benchmarks to run." >&2; exit 1; fi

fuzz:
	bash tools/fuzz.sh

memcheck:
	bash tools/memcheck.sh
