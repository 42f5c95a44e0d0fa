"""Body-set and contact-cache throughput: add, look up and remove N bodies and N pairs.

Fixed scene: N = 100000 default bodies (handles 0..N-1) and N distinct body pairs (i, i + 1) with
one contact point each. Lookups and removals go in a fixed shuffled order, so neither hits the
front of the storage every time. Prints operations per second for each phase."""
import platform
import random
import sys
import time

import kinetra
from kinetra import rigid

N = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000


def timed(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


def bench_bodies(order):
    s = rigid.PyRigidBodySet()
    body = rigid.PyRigidBody()
    add, get, remove = s.add, s.get, s.remove
    rows = [("body set: add", timed(lambda: [add(body) for _ in range(N)]))]
    rows.append(("body set: get", timed(lambda: [get(h) for h in order])))
    rows.append(("body set: apply_impulse", timed(lambda: [s.apply_impulse(h, (1.0, 0.0, 0.0)) for h in order])))
    rows.append(("body set: remove", timed(lambda: [remove(h) for h in order])))
    assert s.is_empty()
    return rows


def bench_pairs(order):
    c = kinetra.ContactCache(4)
    pt = [((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, 1.0, 0.0), 0.01)]
    upd, rem = c.update_pair, c.remove
    rows = [("contact cache: insert", timed(lambda: [upd(i, i + 1, pt) for i in range(N)]))]
    rows.append(("contact cache: refresh", timed(lambda: [upd(i + 1, i, pt) for i in order])))
    rows.append(("contact cache: remove", timed(lambda: [rem(i, i + 1) for i in order])))
    assert c.is_empty()
    return rows


def main():
    order = list(range(N))
    random.Random(1).shuffle(order)
    rows = bench_bodies(order) + bench_pairs(order)
    print(f"rigid sets, N = {N}, {platform.machine()} {platform.processor() or ''}".rstrip())
    print(f"{'phase':<28}{'seconds':>10}{'ops/s':>14}")
    for name, secs in rows:
        print(f"{name:<28}{secs:>10.3f}{N / secs:>14,.0f}")


if __name__ == "__main__":
    main()
