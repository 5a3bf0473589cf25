#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output into a Markdown table of medians.

    gbench_table.py RESULT.json

One row a case: the median real and CPU time over the repetitions, in the case's
own unit, and the coefficient of variation of the real time (how far the
repetitions spread). Runs without repetitions give their single figures.
"""

import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        result = json.load(f)
    rows = {}
    order = []
    for b in result["benchmarks"]:
        name = b.get("run_name", b["name"])
        if name not in rows:
            rows[name] = {}
            order.append(name)
        if b.get("run_type") == "aggregate":
            rows[name][b["aggregate_name"]] = b
        elif b.get("error_occurred"):
            rows[name]["error"] = b.get("error_message", "error")
        else:
            rows[name].setdefault("single", b)
    print("| case | real time | CPU time | spread of the real time |")
    print("|---|---|---|---|")
    for name in order:
        row = rows[name]
        if "error" in row:
            print(f"| `{name}` | {row['error']} | | |")
            continue
        figures = row.get("median") or row.get("single")
        if figures is None:
            continue
        unit = figures["time_unit"]
        spread = f"{100 * row['cv']['real_time']:.1f} %" if "cv" in row else "-"
        print(f"| `{name}` | {figures['real_time']:.4g} {unit} | {figures['cpu_time']:.4g} {unit} | {spread} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
