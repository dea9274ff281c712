#!/usr/bin/env python3
"""Which globals of the program one game leaves to the next.

compare_globals.py BINARY FRESH_A FRESH_B AFTER [AFTER...]

FRESH_A and FRESH_B are `.globals` dumps (KORVELA_TEST_STATE with KORVELA_TEST_GLOBALS=1) of the
same game taken by two fresh programs; AFTER is the same game reached after another one. Every
global of BINARY (its .data and .bss symbols, as `nm -S --defined-only` lists them) whose bytes in
AFTER differ from FRESH_A is printed, unless the two fresh runs already differ in it (clocks,
threads' counters: what no game decides). Globals that differ only in words holding addresses in
both dumps (an object made again at another place) are listed apart; the others hold another value
after the other game than in the fresh program: state nobody resets, or state a game decides that
the listing does not show.
"""
import struct
import subprocess
import sys


def read_dump(path):
    """The dump's segments: (link-time address, bytes)."""
    data = open(path, "rb").read()
    segments, at = [], 0
    while at + 16 <= len(data):
        vaddr, size = struct.unpack_from("<QQ", data, at)
        at += 16
        segments.append((vaddr, data[at:at + size]))
        at += size
    return segments


def bytes_at(segments, address, size):
    for vaddr, raw in segments:
        if vaddr <= address and address + size <= vaddr + len(raw):
            return raw[address - vaddr:address - vaddr + size]
    return None


def looks_like_address(value):
    # Heap, stack and mapping addresses of a 64-bit Linux process; null counts too, so that a
    # pointer set in one dump and empty in the other is still a pointer.
    return value == 0 or 0x10000 <= value < 0x800000000000


def only_addresses(a, c):
    """True when every 8-byte word in which the two differ holds an address in both: the same
    object at another place of the heap, or a cache that was filled, not a value of the game."""
    for at in range(0, len(a) - len(a) % 8, 8):
        x, y = a[at:at + 8], c[at:at + 8]
        if x != y and not (looks_like_address(struct.unpack("<Q", x)[0]) and looks_like_address(struct.unpack("<Q", y)[0])):
            return False
    tail = len(a) - len(a) % 8
    return a[tail:] == c[tail:]


def symbols(binary):
    """(address, size, name) of every sized data or bss symbol, names demangled."""
    out = subprocess.run(["nm", "-S", "-C", "--defined-only", binary], check=True, capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(" ", 3)
        if len(parts) < 4 or parts[2] not in "bBdD":
            continue
        found.append((int(parts[0], 16), int(parts[1], 16), parts[3]))
    return found


def main(argv):
    if len(argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    binary, fresh_a, fresh_b = argv[1], read_dump(argv[2]), read_dump(argv[3])
    status = 0
    for after_path in argv[4:]:
        after = read_dump(after_path)
        differ, moved = [], []
        for address, size, name in symbols(binary):
            if size == 0:
                continue
            a, b, c = (bytes_at(d, address, size) for d in (fresh_a, fresh_b, after))
            if a is None or b is None or c is None or a != b or c == a:
                continue
            if address % 8 == 0 and only_addresses(a, c):
                moved.append(name)
                continue
            changed = [i for i, (x, y) in enumerate(zip(a, c)) if x != y]
            first = changed[0] & ~7
            differ.append(f"{name}: {len(changed)} of {size} bytes, from byte {changed[0]}: "
                          f"{a[first:first + 16].hex()} fresh, {c[first:first + 16].hex()} after")
        print(f"{after_path}: {len(differ)} globals hold other values than in the fresh program")
        for line in sorted(differ):
            print("  " + line)
        print(f"{after_path}: {len(moved)} globals differ only in addresses (objects made again elsewhere)")
        for line in sorted(moved):
            print("  " + line)
        status = 1 if differ else status
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
