"""What the peer benchmarks (bench/peers_*.py) share."""

import time


def timed(fn):
    """The wall time of calling fn(), in seconds."""
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0
