#!/usr/bin/env python3
"""Sums a build folder's .ninja_log: where the time of the last build went.

    scripts/build_times.py build/normal [-n 25]

Prints the total of the step times (close to the build's CPU time when every
step is a single-threaded compiler or linker), then the kinds of step
(compiling, precompiled headers, linking, moc) and the targets that took
longest. Only the newest entry of each output counts, so run it after a build
from an empty folder to see a whole build.
"""
import argparse
import collections
import os
import re
import sys


def kind_of(output):
    if output.endswith(".gch") or output.endswith(".pch"):
        return "precompiled headers"
    if output.endswith(".o"):
        if "_autogen" in output:
            return "compiling moc output"
        return "compiling"
    if output.endswith(".a"):
        return "archiving"
    if "_autogen" in output or output.endswith("timestamp"):
        return "moc and other generators"
    if output.endswith(".ninja") or output.endswith(".cmake"):
        return "other"
    return "linking"


def target_of(output):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if m:
        return m.group(1)
    m = re.search(r"([^/]+)_autogen", output)
    if m:
        return m.group(1)
    base = os.path.basename(output)
    base = re.sub(r"^lib|\.a$", "", base)
    return base


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder holding .ninja_log")
    parser.add_argument("-n", type=int, default=25, help="how many targets to list")
    args = parser.parse_args()
    newest = {}
    with open(os.path.join(args.build, ".ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            newest[output] = (start, end, fields[4] if len(fields) > 4 else "")
    # A step with several outputs is logged once for each of them.
    steps = {}
    for output, (start, end, command) in newest.items():
        steps.setdefault((start, end, command), output)
    newest = {output: (start, end) for (start, end, _), output in steps.items()}
    if not newest:
        sys.exit("no steps in the log")
    kinds = collections.Counter()
    kind_steps = collections.Counter()
    targets = collections.Counter()
    target_steps = collections.Counter()
    total = 0
    for output, (start, end) in newest.items():
        took = (end - start) / 1000.0
        total += took
        kinds[kind_of(output)] += took
        kind_steps[kind_of(output)] += 1
        targets[target_of(output)] += took
        target_steps[target_of(output)] += 1
    wall = (max(e for _, e in newest.values()) - min(s for s, _ in newest.values())) / 1000.0
    print(f"{len(newest)} steps, {total:.0f} s of steps, {wall:.0f} s from first to last")
    for kind, took in kinds.most_common():
        print(f"  {took:8.0f} s {100 * took / total:5.1f} %  {kind_steps[kind]:4d}  {kind}")
    print("targets:")
    for target, took in targets.most_common(args.n):
        print(f"  {took:8.0f} s {100 * took / total:5.1f} %  {target_steps[target]:4d}  {target}")


if __name__ == "__main__":
    main()
