#!/usr/bin/env python3
"""Stereograms of many depth maps on a Dask cluster, each written as `alz make` writes it.

    dask_batch.py [--scheduler ADDRESS | --workers N] -o OUTDIR [settings] INPUT...

INPUT is a depth map (PNG, PNM or PCX) or a folder, whose pictures are taken in name
order. Each picture is one task: a worker reads it, makes it with alzura.make and
writes OUTDIR/NAME-stereo.png (or .pcx, .pgm, .ppm with --format), the same bytes as
`alz make` with the same settings. With --scheduler the tasks go to a running
cluster (whose workers must see the files and import alzura); without, to a
LocalCluster of --workers processes on this machine, listening on 127.0.0.1 only.
A picture that fails is reported by name on standard error and the others are still
written; the status is then 1.
"""

import argparse
import os
import sys
from pathlib import Path

import alzura

EXTENSIONS = {".png", ".pgm", ".ppm", ".pnm", ".pcx"}


def inputs_of(names):
    """The pictures named, folders replaced by their pictures in name order."""
    files = []
    for name in names:
        path = Path(name)
        if path.is_dir():
            files += sorted(str(p) for p in path.iterdir() if p.suffix.lower() in EXTENSIONS and p.is_file())
        else:
            files.append(str(path))
    return files


def make_one(source, target, settings, fmt, pattern, picture_threads):
    """One task: the stereogram of `source` written to `target`; None, or the reason it failed."""
    try:
        if os.path.exists(target) and os.path.samefile(source, target):
            return "the output %s is one of the inputs" % target
        with open(source, "rb") as f:
            data = f.read()
        indices, palette = alzura.make(data, pattern=pattern, threads=picture_threads, **settings)
        alzura.write(target, indices, palette, format=fmt, parameters=alzura.parameters_text(**settings),
                     dpi=settings.get("dpi", 100.0), threads=max(1, picture_threads or os.cpu_count() or 1))
        return None
    except (alzura.Error, OSError) as error:
        return getattr(error, "strerror", None) or str(error)


def settings_of(args):
    settings = dict(seed=args.seed, grey=args.grey, guides=args.guides)
    # Only what was given: alzura's defaults for the rest, and its refusals of settings
    # that contradict each other (a linked period with a dpi, say).
    for key in ("method", "period", "depth", "dpi", "eye_sep", "depth_of_field", "oversample"):
        if getattr(args, key) is not None:
            settings[key] = getattr(args, key)
    if args.cross_eyed:
        settings["cross_eyed"] = True
    return settings


def parse(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("inputs", nargs="+", metavar="INPUT", help="depth maps, or folders of them")
    p.add_argument("-o", "--output", required=True, help="output folder")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running cluster's scheduler, such as tcp://10.0.0.5:8786")
    where.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster (default 2)")
    p.add_argument("--picture-threads", type=int, default=1,
                   help="threads a picture is made and compressed on; 0: all of its worker's cores (default 1)")
    p.add_argument("--format", choices=["png", "pcx", "pgm", "ppm"], default="png")
    p.add_argument("--method", choices=["classic", "linked"], help="default: alzura's (and alz make's), linked")
    p.add_argument("--period", type=int)
    p.add_argument("--depth", type=int)
    p.add_argument("--dpi", type=float, help="default 100")
    p.add_argument("--eye-sep", type=float, help="inches, default 2.5")
    p.add_argument("--cross-eyed", action="store_true")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--grey", action="store_true")
    p.add_argument("--guides", action="store_true")
    p.add_argument("--depth-of-field", type=float)
    p.add_argument("--oversample", type=int)
    p.add_argument("--pattern", help="picture whose rows give the pattern, or 'pink' for pink noise")
    return p.parse_args(argv)


def main(argv=None):
    args = parse(argv)
    settings = settings_of(args)
    # A bad setting ends the run before any task: the same check alz makes.
    try:
        alzura.parameters_text(**settings)
    except ValueError as error:
        print("dask_batch: %s" % error, file=sys.stderr)
        return 2
    pattern = None
    if args.pattern == "pink":
        pattern = "pink"
    elif args.pattern:
        try:
            pattern = Path(args.pattern).read_bytes()
        except OSError as error:
            print("dask_batch: %s: %s" % (args.pattern, error.strerror), file=sys.stderr)
            return 1
    files = inputs_of(args.inputs)
    os.makedirs(args.output, exist_ok=True)
    targets = [os.path.join(args.output, Path(f).stem + "-stereo." + args.format) for f in files]

    from dask.distributed import Client, LocalCluster, progress

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
        client = Client(cluster)
        print("dask_batch: workers at %s" % " ".join(sorted(client.scheduler_info()["workers"])), file=sys.stderr)
    try:
        shared_pattern = client.scatter(pattern, broadcast=True) if pattern is not None else None
        futures = client.map(make_one, files, targets, settings=settings, fmt=args.format, pattern=shared_pattern,
                             picture_threads=args.picture_threads, pure=False)
        progress(futures)
        print(file=sys.stderr)
        failed = 0
        for source, future in zip(files, futures):
            try:
                reason = future.result()
            except Exception as error:  # a task that broke: its reason, and the others go on
                reason = str(error)
            if reason is not None:
                failed += 1
                print("dask_batch: %s: %s" % (source, reason), file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if failed:
        print("dask_batch: %d of %d pictures failed" % (failed, len(files)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
