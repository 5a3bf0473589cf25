#!/usr/bin/env python3
"""Checks the program's output against the reference model, byte for byte.

    check_golden.py --model M --samples DIR --inputs A[,B] --rep N --caso C
                    (--golden FILE | --binary ALZURA [--truncate BYTES])

With --golden, the model remakes a committed golden stereogram. With --binary, the
model and the program both run on the same inputs, the last input (the depth
picture) first cut to BYTES bytes when --truncate is given. Each runs in its own
temporary directory on copies of the sample pictures; on a mismatch the first
differing offset is reported with the screen row whose encoding holds it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HEADER_SIZE = 128
LINE_BYTES = 320


def encoded_row_starts(data):
    """Offsets where each written scanline's encoding starts (320 bytes each)."""
    starts, offset = [], HEADER_SIZE
    while offset < len(data) and len(starts) < 480:
        starts.append(offset)
        filled = 0
        while filled < LINE_BYTES and offset < len(data):
            if data[offset] & 0xC0 == 0xC0:
                filled += data[offset] & 0x3F
                offset += 2
            else:
                filled += 1
                offset += 1
    return starts


def where(offset, data):
    if offset < HEADER_SIZE:
        return f"header byte {offset}"
    starts = encoded_row_starts(data)
    if not starts or offset < starts[0]:
        return "past the header"
    row = max(i for i, start in enumerate(starts) if start <= offset)
    return f"in the encoding of screen row {row}"


def run_in_fresh_dir(command, args):
    """Runs command + inputs + out.pcx REP CASO beside copies of the inputs; returns
    the bytes of out.pcx, or None when the command failed."""
    with tempfile.TemporaryDirectory() as work:
        inputs = args.inputs.split(",")
        for name in inputs:
            shutil.copy(os.path.join(args.samples, name), work)
        if args.truncate is not None:
            depth = os.path.join(work, inputs[-1])
            with open(depth, "r+b") as f:
                f.truncate(int(args.truncate))
        full = [*command, *inputs, "out.pcx", args.rep, args.caso]
        if subprocess.run(full, cwd=work, stdout=subprocess.DEVNULL).returncode != 0:
            print(f"refused: {' '.join(full)}")
            return None
        with open(os.path.join(work, "out.pcx"), "rb") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser()
    for name in ("--model", "--samples", "--inputs", "--rep", "--caso"):
        parser.add_argument(name, required=True)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--golden")
    source.add_argument("--binary")
    parser.add_argument("--truncate")
    args = parser.parse_args()

    actual = run_in_fresh_dir([sys.executable, os.path.abspath(args.model)], args)
    if args.golden is not None:
        label, other = os.path.basename(args.golden), "golden file"
        with open(args.golden, "rb") as f:
            expected = f.read()
    else:
        label, other = "program output", "program"
        expected = run_in_fresh_dir([os.path.abspath(args.binary)], args)
    if actual is None or expected is None:
        return 1

    if actual == expected:
        print(f"{label}: {len(actual)} bytes, identical to the model's")
        return 0
    common = min(len(actual), len(expected))
    first = next((i for i in range(common) if actual[i] != expected[i]), common)
    print(f"{label}: model gives {len(actual)} bytes, {other} {len(expected)}; "
          f"first difference at offset {first} ({where(first, expected)})")
    if first < common:
        print(f"  {other} {expected[first]:#04x}, model {actual[first]:#04x}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
