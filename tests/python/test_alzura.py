"""The Python module against the built alz: the same pictures, byte for byte, for the
same settings by both methods, and clear errors for what alz would refuse."""

import os
import subprocess
import threading
from pathlib import Path

import numpy as np
import pytest

import alzura

ALZ = os.environ["ALZ"]
SAMPLES = Path(os.environ["ALZURA_SAMPLES"])


def depth_fixture(dtype=np.uint16):
    """A sloping floor with a raised disc, 71 x 190."""
    y, x = np.mgrid[0:71, 0:190]
    depth = (x * 65535 // 189 // 2).astype(np.uint32)
    depth[(x - 110) ** 2 + (y - 35) ** 2 < 24 ** 2] = 60000
    if dtype == np.uint8:
        return (depth // 257).astype(np.uint8)
    return depth.astype(np.uint16)


def write_pnm(path, array):
    """A PGM (H x W) or PPM (H x W x 3) of 8 or 16 bits."""
    magic = b"P6" if array.ndim == 3 else b"P5"
    maxval = 255 if array.dtype == np.uint8 else 65535
    body = array.astype(">u2").tobytes() if maxval == 65535 else array.tobytes()
    path.write_bytes(magic + b"\n%d %d\n%d\n" % (array.shape[1], array.shape[0], maxval) + body)


def alz_make(tmp_path, depth_file, options, name="alz.png"):
    out = tmp_path / name
    subprocess.run([ALZ, "make", "-q", str(depth_file), "-o", str(out), *options], check=True)
    return out.read_bytes()


def png_of(picture, settings):
    """The PNG alz make writes for a picture made with these settings."""
    indices, palette = picture
    text_settings = {k: v for k, v in settings.items() if k not in ("pattern", "threads")}
    return alzura.encode(indices, palette, parameters=alzura.parameters_text(**text_settings),
                         dpi=settings.get("dpi", 100.0))


def stripes_pattern():
    y, x = np.mgrid[0:9, 0:260]
    palette = np.array([[200, 30, 30], [20, 180, 60], [240, 240, 10]], np.uint8)
    return palette[(x // 3 + y) % 3].astype(np.uint8)


# Settings of alzura.make and the same settings as alz make's words. Every case names
# its method on both sides, so that it holds whatever alz make's default is.
CASES = [
    ("classic defaults", np.uint8, dict(method="classic"), ["--method", "classic"]),
    ("classic period, depth, cross-eyed, seed, grey", np.uint16,
     dict(method="classic", period=60, depth=12, cross_eyed=True, seed=7, grey=True),
     ["--method", "classic", "--period", "60", "--depth", "12", "--cross-eyed", "--seed", "7", "--grey"]),
    ("classic dpi, eye separation, guides, threads", np.uint16,
     dict(method="classic", dpi=72.0, eye_sep=2.0, guides=True, threads=3),
     ["--method", "classic", "--dpi", "72", "--eye-sep", "2.0", "--guides", "-j", "3"]),
    ("classic pattern", np.uint8, dict(method="classic", period=40, depth=9, pattern="stripes"),
     ["--method", "classic", "--period", "40", "--depth", "9"]),
    ("linked defaults", np.uint16, dict(method="linked"), ["--method", "linked"]),
    ("linked depth of field, oversample, guides, seed, grey", np.uint8,
     dict(method="linked", dpi=50.0, depth_of_field=0.25, oversample=3, guides=True, seed=9, grey=True),
     ["--method", "linked", "--dpi", "50", "--depth-of-field", "0.25", "--oversample", "3", "--guides",
      "--seed", "9", "--grey"]),
    ("linked pattern", np.uint16, dict(method="linked", dpi=50.0, pattern="stripes"),
     ["--method", "linked", "--dpi", "50"]),
]


@pytest.mark.parametrize("name, dtype, settings, options", CASES, ids=[c[0] for c in CASES])
def test_pictures_are_alz_makes(tmp_path, name, dtype, settings, options):
    depth = depth_fixture(dtype)
    write_pnm(tmp_path / "depth.pgm", depth)
    settings = dict(settings)
    if settings.get("pattern") == "stripes":
        write_pnm(tmp_path / "pattern.ppm", stripes_pattern())
        options = options + ["--pattern", str(tmp_path / "pattern.ppm")]
        settings["pattern"] = stripes_pattern()
    expected = alz_make(tmp_path, tmp_path / "depth.pgm", options)
    picture = alzura.make(depth, **settings)
    assert png_of(picture, settings) == expected
    # The same picture in RGB, and from the file's own bytes.
    indices, palette = picture
    assert np.array_equal(alzura.make(depth, rgb=True, **settings), palette[indices])
    from_bytes = alzura.make((tmp_path / "depth.pgm").read_bytes(), **settings)
    assert np.array_equal(from_bytes[0], indices) and np.array_equal(from_bytes[1], palette)


@pytest.mark.parametrize("sample, method", [("sphere.pcx", "classic"), ("sphere.pcx", "linked"),
                                            ("cliff.png", "classic"), ("torus.png", "linked")])
def test_files_by_their_bytes_are_alz_makes(tmp_path, sample, method):
    """A PCX depth picture keeps its colours and header, in PNG and in PCX output."""
    data = (SAMPLES / sample).read_bytes()
    picture = alzura.make(data, method=method)
    for fmt in ("png", "pcx"):
        expected = alz_make(tmp_path, SAMPLES / sample, ["--method", method], name="alz." + fmt)
        made = alzura.encode(*picture, format=fmt, parameters=alzura.parameters_text(method=method), dpi=100.0)
        if fmt == "pcx":
            made = alzura.encode(*picture, format="pcx")
        assert made == expected, fmt
    assert np.array_equal(alzura.read(str(SAMPLES / sample)), alzura.read(str(SAMPLES / sample), as_="depth"))


def test_colour_and_float_arrays(tmp_path):
    """RGB and RGBA depth arrays are their luma, as alz reads a PPM; floats are 0 to 1."""
    grey = depth_fixture(np.uint8)
    rgb = np.stack([grey, (grey // 2).astype(np.uint8), 255 - grey], axis=2)
    write_pnm(tmp_path / "depth.ppm", rgb)
    expected = alz_make(tmp_path, tmp_path / "depth.ppm", ["--method", "classic", "--period", "50"])
    assert png_of(alzura.make(rgb, method="classic", period=50), dict(method="classic", period=50)) == expected
    rgba = np.concatenate([rgb, np.full(grey.shape + (1,), 255, np.uint8)], axis=2)
    assert np.array_equal(alzura.make(rgba, period=50)[0], alzura.make(rgb, period=50)[0])

    values = depth_fixture(np.uint16)
    for dtype in (np.float32, np.float64):
        unit = (values / 65535.0).astype(dtype)
        assert np.array_equal(alzura.make(unit)[0], alzura.make(values)[0])
        assert np.array_equal(alzura.make(unit[..., None])[0], alzura.make(values)[0])


BAD_ARRAYS = [
    ("int32 dtype", lambda d: d.astype(np.int32), TypeError, "dtype is int32"),
    ("bool dtype", lambda d: d > 0, TypeError, "dtype is bool"),
    ("no pixels", lambda d: d[:0], ValueError, "no pixels"),
    ("no columns", lambda d: d[:, :0], ValueError, "no pixels"),
    ("not contiguous", lambda d: d[:, ::2], ValueError, "not C-contiguous"),
    ("NaN", lambda d: np.where(np.arange(d.size).reshape(d.shape) == 195, np.nan, d / 65535.0),
     ValueError, "NaN at row 1, column 5"),
    ("float past 1", lambda d: d / 65535.0 + 0.5, ValueError, "float depths run from 0"),
    ("one dimension", lambda d: d[0], ValueError, "H x W"),
    ("five channels", lambda d: np.zeros(d.shape + (5,), np.uint8), ValueError, "C must be 1, 2, 3 or 4"),
    ("a list", lambda d: d.tolist(), TypeError, "NumPy array"),
    ("not a picture's bytes", lambda d: b"hello", alzura.Error, "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture"),
]


@pytest.mark.parametrize("name, bad, error, words", BAD_ARRAYS, ids=[b[0] for b in BAD_ARRAYS])
def test_bad_depth_maps_raise(name, bad, error, words):
    with pytest.raises(error, match=words):
        alzura.make(bad(depth_fixture()))


BAD_SETTINGS = [
    (dict(method="classic", period=0), "the period 0 is out of range 1 to 65535"),
    (dict(method="classic", depth=70), "the depth 70 is not below half the period 125"),
    (dict(dpi=0.5), "the dpi 0.5 is out of range"),
    (dict(eye_sep=500.0), "the eye separation 500 is out of range"),
    (dict(method="linked", depth_of_field=1.5), "strictly between 0 and 1"),
    (dict(method="linked", oversample=9), "oversampl"),
    (dict(method="linked", period=0), "the period 0 is out of range 1 to 50000"),
    (dict(method="linked", depth=125), "the depth 125 is not below the far separation 125"),
    (dict(method="linked", depth=0), "the depth 0 is not at least 1"),
    (dict(method="linked", period=30, depth=30), "the depth 30 is not below the far separation 30"),
    # A period sets the eyes, as dpi and eye_sep do; given together, even at their
    # default values, they are refused.
    (dict(method="linked", period=100, dpi=50.0), "the period and the dpi or eye separation both set"),
    (dict(method="linked", period=100, eye_sep=2.5), "the period and the dpi or eye separation both set"),
    (dict(method="linked", depth=20, depth_of_field=0.3), "the depth and the depth of field both set the depth"),
    (dict(method="classic", oversample=2), "applies to the linked method only"),
    (dict(method="classic", depth_of_field=0.3), "applies to the linked method only"),
    (dict(method="stacked"), "must be 'classic' or 'linked'"),
    (dict(seed=-1), "the seed must be from 0 to 4294967295"),
    (dict(method="classic", pattern=np.zeros((5, 20, 3), np.uint8)),
     "the pattern is 20 pixels wide, narrower than the period 125"),
    (dict(method="linked", pattern=np.zeros((5, 20, 3), np.uint8)), "narrower than the far separation 125"),
    (dict(pattern=(np.full((4, 200), 3, np.uint8), np.zeros((2, 3), np.uint8))), "index past its palette's 2 colours"),
    (dict(pattern="plaid"), "the one pattern named is 'pink'"),
    (dict(method="classic", period=5000, pattern="pink"), "a pink noise pattern is at most 4096 pixels wide"),
]


@pytest.mark.parametrize("settings, words", BAD_SETTINGS, ids=[str(s[0])[:60] for s in BAD_SETTINGS])
def test_bad_settings_raise_alz_reasons(settings, words):
    with pytest.raises(ValueError, match=words.replace("(", r"\(").replace(")", r"\)")):
        alzura.make(depth_fixture(), **settings)


def test_reveal_reads_the_levels_back():
    depth = depth_fixture()
    indices, palette = alzura.make(depth, method="classic", period=50, depth=10)
    levels, report = alzura.reveal(indices, period=50, depth=10)
    assert levels.shape == depth.shape and levels.dtype == np.uint16
    assert report["stereogram"] and report["period"] == 50 and not report["period_estimated"]
    expected = (depth.astype(np.uint32) * 10 + 32767) // 65535
    decided = levels[5:-5, 60:] != 65535
    near = np.abs(levels[5:-5, 60:].astype(int) - expected[5:-5, 60:]) <= 1
    assert decided.sum() > 0 and (near & decided).sum() >= 0.9 * decided.sum()
    # The same from the RGB picture and from a PNG's bytes.
    assert np.array_equal(alzura.reveal(palette[indices], period=50, depth=10)[0], levels)
    assert np.array_equal(alzura.reveal(alzura.encode(indices, palette), period=50, depth=10)[0], levels)
    with pytest.raises(alzura.Error):
        alzura.reveal(indices, period=1)


def test_write_and_read(tmp_path):
    indices, palette = alzura.make(depth_fixture(), period=40)
    for name in ("out.png", "out.pcx", "out.ppm"):
        alzura.write(str(tmp_path / name), indices, palette)
        back_indices, back_palette = alzura.read(str(tmp_path / name), as_="colour")
        assert np.array_equal(back_palette[back_indices], palette[indices]), name
    with pytest.raises(ValueError, match="cannot tell the output format"):
        alzura.write(str(tmp_path / "out.gif"), indices, palette)
    with pytest.raises(OSError):
        alzura.write(str(tmp_path / "missing" / "out.png"), indices, palette)
    with pytest.raises(OSError):
        alzura.read(str(tmp_path / "missing.png"))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pcx", "out.png", "out.ppm"]


def test_threads_make_the_same_pictures_at_once():
    depth = depth_fixture()
    one = alzura.make(depth, seed=5)[0]
    results = [None] * 6

    def run(i):
        results[i] = alzura.make(depth, seed=5, threads=2 if i % 2 else 1)[0]

    threads = [threading.Thread(target=run, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(r, one) for r in results)


def test_the_default_method_is_linked():
    """As alz make's: the keyword's default is the linked method."""
    depth = depth_fixture()
    assert np.array_equal(alzura.make(depth)[0], alzura.make(depth, method="linked")[0])
    assert alzura.parameters_text() == alzura.parameters_text(method="linked")
    assert alzura.parameters_text().startswith("method=linked ")


# The linked method in the classic units and the same geometry given as dpi, eye
# separation and depth of field: period P puts the eyes 2 P pixels apart, depth D
# gives the depth of field 4 D / (2 P + 2 D).
SAME_GEOMETRY = [
    ("the defaults", dict(period=125, depth=25), dict()),
    ("period alone", dict(period=100), dict(dpi=80.0)),
    ("depth alone", dict(depth=50), dict(depth_of_field=200 / 350)),
    ("period and depth", dict(period=100, depth=20, oversample=2), dict(dpi=80.0, depth_of_field=1 / 3, oversample=2)),
    ("depth with eyes", dict(dpi=40.0, eye_sep=3.0, depth=12), dict(dpi=40.0, eye_sep=3.0, depth_of_field=48 / 144)),
]


@pytest.mark.parametrize("name, units, geometry", SAME_GEOMETRY, ids=[c[0] for c in SAME_GEOMETRY])
def test_linked_period_and_depth_are_the_geometry(name, units, geometry):
    depth = depth_fixture()
    by_units = alzura.make(depth, method="linked", **units)
    by_geometry = alzura.make(depth, method="linked", **geometry)
    assert np.array_equal(by_units[0], by_geometry[0]) and np.array_equal(by_units[1], by_geometry[1])
    assert alzura.parameters_text(method="linked", **units) == alzura.parameters_text(method="linked", **geometry)


def test_linked_cross_eyed_is_the_depth_turned_front_to_back():
    depth = depth_fixture()
    plain = alzura.make(depth, method="linked")[0]
    crossed = alzura.make(depth, method="linked", cross_eyed=True)[0]
    assert not np.array_equal(crossed, plain)
    assert np.array_equal(crossed, alzura.make((65535 - depth).astype(np.uint16), method="linked")[0])
    text = alzura.parameters_text(method="linked", cross_eyed=True)
    assert text == alzura.parameters_text(method="linked") + " cross-eyed=1"


@pytest.mark.parametrize("method", ["classic", "linked"])
def test_pink_noise_patterns(method):
    """A pink tile from the seed: 64 colours, or 16 greys; the same for the same seed,
    another for another seed, and neither random dots."""
    depth = depth_fixture()
    indices, palette = alzura.make(depth, method=method, pattern="pink", seed=3)
    assert palette.shape == (64, 3)
    assert len(np.unique(indices)) > 16
    again = alzura.make(depth, method=method, pattern="pink", seed=3)
    assert np.array_equal(again[0], indices) and np.array_equal(again[1], palette)
    assert not np.array_equal(alzura.make(depth, method=method, pattern="pink", seed=4)[0], indices)
    grey_indices, grey_palette = alzura.make(depth, method=method, pattern="pink", grey=True)
    assert grey_palette.shape == (16, 3) and np.all(grey_palette[:, 0] == grey_palette[:, 2])
    assert not np.array_equal(palette[indices], alzura.make(depth, method=method, seed=3, rgb=True))
    # A wide period takes a wider tile, still repeating at the period.
    wide = alzura.make(depth, method=method, pattern="pink", period=150)[0]
    assert wide.shape == depth.shape
