#!/usr/bin/env python3
"""Checks that a pattern picture does not repeat itself within the widest pattern.

    check_pattern.py --model reference_stereogram.py PATTERN.PCX

The picture is loaded as the program loads it (by the reference model's reader).
For every row: at no shift from 1 to 100 pixels does the row equal itself moved
by that shift, and at every shift from 25 to 100 (the periods that a stereogram
has) at most a quarter of its pixels equal the pixel that far to their right. A
pattern that repeats within REPETICION lets the eyes lock onto the repeat and see
the stereogram at a wrong depth.
"""

import argparse
import importlib.util
import sys

MAX_SHIFT = 100
MIN_PERIOD = 25


def load_model(path):
    source = importlib.util.spec_from_file_location("reference_stereogram", path)
    model = importlib.util.module_from_spec(source)
    source.loader.exec_module(model)
    return model


def first_repeat(rows):
    """(row, shift, equal pixels, pairs) of the first repeat found, or None."""
    for y, row in enumerate(rows):
        for shift in range(1, MAX_SHIFT + 1):
            pairs = len(row) - shift
            equal = sum(a == b for a, b in zip(row, row[shift:]))
            if equal == pairs or (shift >= MIN_PERIOD and 4 * equal > pairs):
                return y, shift, equal, pairs
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("pattern")
    args = parser.parse_args()

    model = load_model(args.model)
    screen = [[0] * model.WIDTH for _ in range(model.HEIGHT)]
    model.load_picture(args.pattern, model.Reader(), screen)
    colours = {c for row in screen for c in row}
    if len(colours) != 16:
        print(f"{args.pattern}: uses {len(colours)} colours, not 16")
        return 1
    found = first_repeat(screen)
    if found is not None:
        y, shift, equal, pairs = found
        print(f"{args.pattern}: row {y} repeats at a shift of {shift} pixels "
              f"({equal} of {pairs} pixels equal)")
        return 1
    print(f"{args.pattern}: no row repeats itself at a shift of {MAX_SHIFT} pixels or less")
    return 0


if __name__ == "__main__":
    sys.exit(main())
