"""examples/dask_batch.py on a LocalCluster of worker processes on 127.0.0.1: every
output is alz make's, byte for byte, and a bad file among the inputs is reported by
name while the others are written."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

ALZ = os.environ["ALZ"]
SAMPLES = Path(os.environ["ALZURA_SAMPLES"])
EXAMPLE = Path(os.environ["ALZURA_EXAMPLES"]) / "dask_batch.py"


def run_batch(inputs, out, options):
    return subprocess.run([sys.executable, str(EXAMPLE), *inputs, "-o", str(out), "--workers", "3", *options],
                          capture_output=True, text=True, timeout=240)


def alz_make(inputs, out, options):
    return subprocess.run([ALZ, "make", "-q", *inputs, "-o", str(out), *options], capture_output=True, text=True)


def check_batch(tmp_path, inputs, options, bad):
    batch = run_batch(inputs, tmp_path / "batch", options)
    alz = alz_make([str(p) for p in sorted_inputs(inputs)], tmp_path / "alz", options)
    assert batch.returncode == 1 and alz.returncode == 1, batch.stderr
    # The workers listen on the loopback address alone.
    workers = [line for line in batch.stderr.splitlines() if line.startswith("dask_batch: workers at ")]
    addresses = workers[0].split(" at ")[1].split()
    assert len(addresses) == 3 and all(a.startswith("tcp://127.0.0.1:") for a in addresses), workers
    # The bad file by its name, with alz's reason.
    reasons = [line.split(": ", 2)[2] for line in alz.stderr.splitlines() if line.startswith("alz: %s: " % bad)]
    assert len(reasons) == 1, alz.stderr
    assert "dask_batch: %s: %s" % (bad, reasons[0]) in batch.stderr.splitlines()
    assert "dask_batch: 1 of %d pictures failed" % len(sorted_inputs(inputs)) in batch.stderr
    expected = sorted(p.name for p in (tmp_path / "alz").iterdir())
    assert sorted(p.name for p in (tmp_path / "batch").iterdir()) == expected
    assert len(expected) == len(sorted_inputs(inputs)) - 1
    for name in expected:
        assert (tmp_path / "batch" / name).read_bytes() == (tmp_path / "alz" / name).read_bytes(), name


def sorted_inputs(inputs):
    files = []
    for name in inputs:
        path = Path(name)
        files += sorted(p for p in path.iterdir()) if path.is_dir() else [path]
    return files


def test_a_folder_by_the_classic_method_with_a_pattern(tmp_path):
    folder = tmp_path / "depth"
    folder.mkdir()
    shutil.copy(SAMPLES / "sphere.pcx", folder / "a-sphere.pcx")
    shutil.copy(SAMPLES / "cliff.png", folder / "b-cliff.png")
    (folder / "c-broken.png").write_bytes(b"\x89PNG but not really")
    shutil.copy(SAMPLES / "pyramid.pcx", folder / "d-pyramid.pcx")
    shutil.copy(SAMPLES / "torus.png", folder / "e-torus.png")
    check_batch(tmp_path, [str(folder)],
                ["--method", "classic", "--period", "90", "--depth", "20", "--seed", "4", "--pattern", str(SAMPLES / "pattern.pcx")],
                folder / "c-broken.png")


def test_a_list_of_files_by_the_linked_method(tmp_path):
    bad = tmp_path / "broken.pgm"
    bad.write_bytes(b"P5\n")
    inputs = [str(SAMPLES / "torus.png"), str(bad), str(SAMPLES / "sphere.pcx"), str(SAMPLES / "text.png")]
    check_batch(tmp_path, inputs, ["--method", "linked", "--oversample", "2", "--guides", "--grey"], bad)
