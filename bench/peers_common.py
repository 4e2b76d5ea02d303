"""What the peer benchmarks (bench/peers_*.py) share."""

import os
import tempfile
import time


def print_targets(checks):
    """Each (name, ok) of `checks` as a line saying whether it is met."""
    for name, ok in checks:
        print("  target %-28s %s" % (name, "met" if ok else "NOT met"))


def bench_dir():
    """Where the cases and outputs go: $KVRB_BENCH_DIR, else the temporary
    folder. A memory-backed one there measures the work, not the disk."""
    return os.environ.get("KVRB_BENCH_DIR") or tempfile.gettempdir()


def timed(fn):
    """The wall time of calling fn(), in seconds."""
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0
