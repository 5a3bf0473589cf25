// The Python module alzura over the make core, the linked method, reveal and the
// image codecs: NumPy arrays (or the bytes of a picture file) in, NumPy arrays out,
// with alz make's settings and alz's messages. Arrays are read where they lie and the
// results handed over without a copy; the interpreter lock is released while a
// picture is made, revealed or encoded.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "alz/pictures.h"
#include "capi/maker.h"
#include "image/decode.h"
#include "image/format.h"
#include "reveal/reveal.h"

#ifndef ALZURA_LIB_VERSION
#error "ALZURA_LIB_VERSION must name the project's version"
#endif

namespace py = pybind11;
using make_core::IndexedPicture;

namespace {

/// alzura.Error: a picture or a setting alz would refuse (a ValueError).
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes the shape the way Python prints a tuple, so a one-dimensional array of five reads "(5,)"
// with its trailing comma, a picture reads "(480, 640)" and a zero-dimensional array reads "()".
std::string shape_of(const py::array& a) {
  std::string text = "(";
  for (py::ssize_t i = 0; i < a.ndim(); ++i) text += (i ? ", " : "") + std::to_string(a.shape(i));
  return text + (a.ndim() == 1 ? ",)" : ")");
}

std::string dtype_name(const py::array& a) { return py::str(a.dtype()).cast<std::string>(); }

// The readers below walk data() with a flat index and ignore strides, so a transposed or stepped
// view would give the wrong samples. Such an array is refused rather than silently copied; `what`
// is the word for it in the message.
void require_contiguous(const py::array& a, const char* what) {
  if (!(a.flags() & py::array::c_style)) {
    throw py::value_error(std::string("the ") + what +
                          " array is not C-contiguous; numpy.ascontiguousarray gives one that is");
  }
}

/// The number of `text`'s setting, within 0..65535, from a float sample in 0..1.
std::uint16_t unit_value(double v, py::ssize_t index, py::ssize_t width, py::ssize_t channels) {
  // Written as a negated range test because NaN fails both comparisons and so lands in the error
  // branch; `v < 0 || v > 1` would let it through to lround.
  if (!(v >= 0.0 && v <= 1.0)) {
    // `index` counts samples, not pixels. With 3 channels and width 4, sample 17 belongs to pixel
    // 5, which is row 1, column 1.
    const py::ssize_t pixel = index / channels;
    const std::string where = "row " + std::to_string(pixel / width) + ", column " + std::to_string(pixel % width);
    if (std::isnan(v)) throw py::value_error("the depth array holds NaN at " + where);
    throw py::value_error("the depth array holds " + std::to_string(v) + " at " + where +
                          "; float depths run from 0 (far) to 1 (near)");
  }
  // Rounds to nearest with halves away from zero: 0.5 gives 32767.5 and so 32768, and 1.0 gives
  // 65535, which still fits the 16 bits.
  return static_cast<std::uint16_t>(std::lround(v * 65535.0));
}

/// The depth values 0..65535 of an array: H x W, or H x W x C with C = 1 (grey),
/// 2 (grey, alpha), 3 (RGB, its luma) or 4 (RGBA); alpha composites over black.
alzura_lib::DepthValues values_of(const py::array& a) {
  const auto kind = a.dtype().kind();
  const auto size = a.dtype().itemsize();
  // Signed integers, booleans and float16 match none of the three flags and are refused. The flags
  // also choose the pointer type in `sample`, so a new dtype needs a branch there too.
  const bool u8 = kind == 'u' && size == 1, u16 = kind == 'u' && size == 2, f = kind == 'f' && (size == 4 || size == 8);
  if (!u8 && !u16 && !f) {
    throw py::type_error("the depth array's dtype is " + dtype_name(a) +
                         "; alzura takes uint8, uint16, or float32 or float64 from 0 to 1");
  }
  if (a.ndim() != 2 && a.ndim() != 3) {
    throw py::value_error("the depth array's shape is " + shape_of(a) + "; it must be H x W or H x W x C");
  }
  // A two-dimensional array counts as one channel, which makes its sample index equal to its pixel
  // index in the loop below.
  const py::ssize_t channels = a.ndim() == 3 ? a.shape(2) : 1;
  if (channels < 1 || channels > 4) {
    throw py::value_error("the depth array's shape is " + shape_of(a) + "; C must be 1, 2, 3 or 4");
  }
  // A 0 x 640 array passes the shape tests above, so emptiness needs a test of its own.
  if (a.size() == 0) throw py::value_error("the depth array has no pixels: shape " + shape_of(a));
  require_contiguous(a, "depth");
  const py::ssize_t height = a.shape(0), width = a.shape(1);
  // The side limits keep the casts to 32 bits below from truncating. The pixel limit is inclusive:
  // 16384 x 16384 is exactly 2^28 and is accepted.
  if (height > 0xFFFFFFFF || width > 0xFFFFFFFF || height * width > (py::ssize_t{1} << 28)) {
    throw py::value_error("the depth array's shape is " + shape_of(a) + ": more than 2^28 pixels");
  }
  alzura_lib::DepthValues out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.values.resize(static_cast<std::size_t>(width * height));
  const py::ssize_t samples = width * height * channels;
  // Every sample on the 16-bit scale, as the readers take a file's samples.
  auto sample = [&](py::ssize_t i) -> std::uint32_t {
    // Multiplying by 257 stretches a byte over the full 16-bit range without rounding: 0 stays 0,
    // 128 becomes 32896 and 255 becomes 65535.
    if (u8) return static_cast<const std::uint8_t*>(a.data())[i] * 257u;
    if (u16) return static_cast<const std::uint16_t*>(a.data())[i];
    // Both float widths are read as double, so they share the range check and the rounding of
    // unit_value.
    const double v = size == 4 ? static_cast<const float*>(a.data())[i] : static_cast<const double*>(a.data())[i];
    return unit_value(v, i, width, channels);
  };
  // `p` steps by pixel and `i` by sample: in an RGB array pixel 2 starts at sample 6.
  for (py::ssize_t p = 0, i = 0; i < samples; ++p, i += channels) {
    std::uint32_t v;
    // Grey takes its value from the first channel as it stands; a second channel is alpha and is
    // applied after the branches.
    if (channels <= 2) {
      v = sample(i);
    } else if (u8) {
      // Eight-bit colour goes to rgba_depth as its original bytes, not widened to 16 bits first.
      // RGB gets an opaque alpha of 255. As the alpha is handed over with the colour, `continue`
      // skips the alpha step below, which would otherwise apply it twice.
      const auto* s = static_cast<const std::uint8_t*>(a.data()) + i;
      const std::uint8_t rgba[4] = {s[0], s[1], s[2], channels == 4 ? s[3] : std::uint8_t{255}};
      out.values[p] = make_core::rgba_depth(rgba);
      continue;
    } else {
      // Reached by uint16 and float colour, whose samples are all on the 16-bit scale by now.
      v = make_core::luma(sample(i), sample(i + 1), sample(i + 2));
    }
    // Alpha is the last sample of its pixel, and `sample` has put it on the 0..65535 scale, hence
    // the 65535 passed as its full value.
    if (channels == 2 || channels == 4) v = make_core::times_alpha(v, sample(i + channels - 1), 65535);
    out.values[p] = static_cast<std::uint16_t>(v);
  }
  return out;
}

// Gives a view into the Python object, not a copy, so the caller must keep that bytes object alive
// for as long as the span is used. The object is immutable, which is why the span may be read with
// the interpreter lock released.
std::span<const std::uint8_t> bytes_of(const py::bytes& b) {
  char* data = nullptr;
  py::ssize_t length = 0;
  PYBIND11_BYTES_AS_STRING_AND_SIZE(b.ptr(), &data, &length);
  return {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)};
}

/// A depth map's file bytes as alz make reads them.
alzura_lib::DepthSource read_depth_bytes(std::span<const std::uint8_t> bytes) {
  // The content decides the format, not a file name. PCX stays a decoded picture, because its
  // conversion to depth is left to whoever takes the DepthSource; the other formats become plain
  // 16-bit depth values here.
  const image::Format format = image::detect_format(bytes);
  if (format == image::Format::unknown) throw Error(image::unread_format_reason(bytes));
  if (format == image::Format::pcx) {
    auto decoded = make_core::decode_pcx(bytes);
    if (const auto* problem = std::get_if<make_core::PcxReadProblem>(&decoded)) throw Error(make_core::describe(*problem));
    // The picture is a member of a local variant, so without the explicit move it would be copied.
    return std::move(std::get<make_core::PcxPicture>(decoded));
  }
  auto map = image::read_depth(bytes);
  if (!map.ok()) throw Error(map.error().reason);
  return alzura_lib::DepthValues{map->width, map->height, std::move(map->values)};
}

// Sorts the two kinds of input: bytes go through the file decoders, arrays through values_of.
// Anything else, a list for instance, is a TypeError.
alzura_lib::DepthSource depth_of(const py::object& depth) {
  if (py::isinstance<py::bytes>(depth)) {
    // The span must be taken while the lock is held, as that asks Python for the buffer. Decoding
    // then touches no Python object, and an Error thrown there is a C++ exception; unwinding takes
    // the lock back before it is translated.
    const auto bytes = bytes_of(depth.cast<py::bytes>());
    py::gil_scoped_release unlocked;
    return read_depth_bytes(bytes);
  }
  if (!py::isinstance<py::array>(depth)) {
    throw py::type_error("the depth map must be a NumPy array or the bytes of a PNG, PNM or PCX file");
  }
  return values_of(depth.cast<py::array>());
}

/// An indexed picture from (indices, palette), an H x W x 3 uint8 RGB array or an
/// H x W uint8 grey array (colours numbered in order of first appearance).
IndexedPicture indexed_of(const py::object& object, const char* what) {
  IndexedPicture picture;
  // The pair is tested first because py::array::ensure, used further down, would try to turn the
  // tuple into one array.
  if (py::isinstance<py::tuple>(object)) {
    auto pair = object.cast<py::tuple>();
    if (pair.size() != 2) throw py::value_error(std::string("the ") + what + " must be (indices, palette)");
    // ensure gives an empty handle instead of throwing when the conversion fails, hence the test
    // two lines below. A list of integers does convert, but to a signed type, which the dtype
    // check then refuses.
    auto indices = py::array::ensure(pair[0]);
    auto palette = py::array::ensure(pair[1]);
    if (!indices || !palette) throw py::type_error(std::string("the ") + what + "'s indices and palette must be arrays");
    if (indices.dtype().kind() != 'u' || indices.dtype().itemsize() > 2 || indices.ndim() != 2) {
      throw py::type_error(std::string("the ") + what + "'s indices must be an H x W array of uint8 or uint16");
    }
    // The upper bound is what 16-bit indices can address: 65536 colours are numbered 0 to 65535.
    if (palette.dtype().kind() != 'u' || palette.dtype().itemsize() != 1 || palette.ndim() != 2 ||
        palette.shape(1) != 3 || palette.shape(0) < 1 || palette.shape(0) > 65536) {
      throw py::type_error(std::string("the ") + what + "'s palette must be an N x 3 uint8 array of 1 to 65536 colours");
    }
    require_contiguous(indices, what);
    require_contiguous(palette, what);
    picture.height = static_cast<std::uint32_t>(indices.shape(0));
    picture.width = static_cast<std::uint32_t>(indices.shape(1));
    picture.indices.resize(static_cast<std::size_t>(indices.size()));
    for (py::ssize_t i = 0; i < indices.size(); ++i) {
      picture.indices[i] = indices.dtype().itemsize() == 1 ? static_cast<const std::uint8_t*>(indices.data())[i]
                                                           : static_cast<const std::uint16_t*>(indices.data())[i];
      // Each index is checked as it is copied, so that code which later looks up colours[index]
      // stays inside the palette. With a palette of one colour, 0 is the sole index accepted.
      if (picture.indices[i] >= palette.shape(0)) {
        throw py::value_error(std::string("the ") + what + " has an index past its palette's " +
                              std::to_string(palette.shape(0)) + " colours");
      }
    }
    const auto* rgb = static_cast<const std::uint8_t*>(palette.data());
    // The palette lies as consecutive RGB triples: colour 2 is at bytes 6, 7 and 8.
    for (py::ssize_t i = 0; i < palette.shape(0); ++i) picture.colours.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    return picture;
  }
  auto array = py::array::ensure(object);
  if (!array || array.dtype().kind() != 'u' || array.dtype().itemsize() != 1 ||
      !(array.ndim() == 2 || (array.ndim() == 3 && array.shape(2) == 3))) {
    throw py::type_error(std::string("the ") + what +
                         " must be (indices, palette), an H x W x 3 uint8 RGB array, an H x W uint8 grey array "
                         "or the bytes of a picture file");
  }
  require_contiguous(array, what);
  picture.height = static_cast<std::uint32_t>(array.shape(0));
  picture.width = static_cast<std::uint32_t>(array.shape(1));
  const std::size_t pixels = std::size_t{picture.width} * picture.height;
  picture.indices.resize(pixels);
  // Maps a packed colour to its index. An index is the position of the colour in picture.colours,
  // so the two must grow together.
  std::unordered_map<std::uint32_t, std::uint16_t> numbers;
  const auto* data = static_cast<const std::uint8_t*>(array.data());
  // Grey arrays go through the same numbering, so an index is not the grey value: pixels 200, 10,
  // 200 become indices 0, 1, 0, with 200 and 10 as the first two colours.
  const bool grey = array.ndim() == 2;
  for (std::size_t p = 0; p < pixels; ++p) {
    const make_core::Rgb c = grey ? make_core::Rgb{data[p], data[p], data[p]}
                                  : make_core::Rgb{data[3 * p], data[3 * p + 1], data[3 * p + 2]};
    // Eight bits for each component, so different colours have different keys: (255, 128, 0) packs
    // to 0xFF8000.
    const std::uint32_t key = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    auto found = numbers.find(key);
    if (found == numbers.end()) {
      // Tested before the insertion, as the size of the map is the next index; at 65536 the cast
      // to 16 bits would wrap to 0 and merge the new colour with the first.
      if (numbers.size() == 65536) throw py::value_error(std::string("the ") + what + " has more than 65536 colours");
      found = numbers.emplace(key, static_cast<std::uint16_t>(numbers.size())).first;
      picture.colours.push_back(c);
    }
    picture.indices[p] = found->second;
  }
  return picture;
}

// No pattern comes back as nullopt, which `make` passes on as a null pointer. The plan is needed
// for the pink tile, so it must be settled before this is called.
std::optional<make_core::Pattern> pattern_of(const py::object& pattern, const alzura_lib::Plan& plan) {
  if (pattern.is_none()) return std::nullopt;
  if (py::isinstance<py::str>(pattern)) {
    const auto word = pattern.cast<std::string>();
    if (word != "pink") throw py::value_error("the pattern is '" + word + "'; the one pattern named is 'pink'");
    auto pink = alzura_lib::pink_pattern(plan);
    if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&pink)) {
      // Running out of memory is kept apart from a refusal: pybind11 turns bad_alloc into
      // MemoryError, while Error reaches the caller as alzura.Error.
      if (refusal->fault == alzura_lib::Fault::out_of_memory) throw std::bad_alloc();
      throw Error(refusal->reason);
    }
    return std::move(std::get<make_core::Pattern>(pink));
  }
  if (py::isinstance<py::bytes>(pattern)) {
    auto read = alz::read_pattern(bytes_of(pattern.cast<py::bytes>()));
    // The prefix tells the caller which of the two inputs was refused, as the depth map may be
    // file bytes too.
    if (!read.ok()) throw Error("the pattern: " + read.reason());
    return std::move(read.value());
  }
  // Everything else is left to indexed_of, which takes the pair and the array forms and throws a
  // TypeError for the rest.
  return make_core::Pattern{indexed_of(pattern, "pattern"), std::nullopt};
}

/// The name of a method as the keyword takes it.
const char* method_name(make_core::Method method) {
  return method == make_core::Method::linked ? "linked" : "classic";
}

// Gathers the keywords into one request. It checks just the method's name and the seed's range;
// combinations of settings are judged by `settle` in plan_of, and options left out stay empty so
// that it can tell.
alzura_lib::Request request_of(const std::string& method, std::optional<long> period, std::optional<long> depth,
                               std::optional<double> dpi, std::optional<double> eye_sep, bool cross_eyed,
                               const py::int_& seed, bool grey, bool guides, std::optional<double> depth_of_field,
                               std::optional<int> oversample, unsigned threads) {
  alzura_lib::Request r;
  if (method == "classic") {
    r.method = alzura_lib::Method::classic;
  } else if (method == "linked") {
    r.method = alzura_lib::Method::linked;
  } else {
    throw py::value_error("the method is '" + method + "'; it must be 'classic' or 'linked'");
  }
  r.period = period;
  r.depth = depth;
  r.dpi = dpi.value_or(make_core::kDefaultDpi);
  r.eye_separation = eye_sep.value_or(make_core::kDefaultEyeSeparation);
  // Must be recorded here, because once value_or has filled in a default it looks the same as a
  // value the caller gave.
  r.eyes_given = dpi.has_value() || eye_sep.has_value();
  r.cross_eyed = cross_eyed;
  // Read as a signed 64-bit number so that -1 and 4294967296 arrive intact and are refused with
  // the range; a direct cast to 32 bits would turn the latter into 0.
  const auto seed_value = seed.cast<long long>();
  if (seed_value < 0 || seed_value > 0xFFFFFFFFLL) throw py::value_error("the seed must be from 0 to 4294967295");
  r.seed = static_cast<std::uint32_t>(seed_value);
  r.grey = grey;
  r.guides = guides;
  r.depth_of_field = depth_of_field;
  r.oversample = oversample;
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is asked
  // for.
  r.threads = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
  return r;
}

// `make` and `parameters_text` both settle their request here, so the text describes the same
// settings a picture is made with, and both refuse the same ones.
alzura_lib::Plan plan_of(const alzura_lib::Request& request) {
  auto settled = alzura_lib::settle(request);
  if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&settled)) throw Error(refusal->reason);
  return std::get<alzura_lib::Plan>(settled);
}

/// The indices as an H x W uint16 array that owns them, without a copy.
py::array_t<std::uint16_t> indices_array(std::vector<std::uint16_t>&& indices, std::uint32_t width,
                                         std::uint32_t height) {
  // The vector moves to the heap and the capsule becomes the array's base object, so the samples
  // live until the last array or view that refers to them is gone. The vector must hold width x
  // height values; this function does not check it.
  auto* owned = new std::vector<std::uint16_t>(std::move(indices));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<std::uint16_t>*>(p); });
  // Strides are in bytes: a row of 640 indices is 1280 bytes on, a column 2. Passing `owner` as
  // the base is what stops pybind11 from copying the data.
  return py::array_t<std::uint16_t>({py::ssize_t{height}, py::ssize_t{width}},
                                    {py::ssize_t{width} * 2, py::ssize_t{2}}, owned->data(), owner);
}

py::array_t<std::uint8_t> palette_array(const std::vector<make_core::Rgb>& colours) {
  py::array_t<std::uint8_t> palette({static_cast<py::ssize_t>(colours.size()), py::ssize_t{3}});
  auto* to = palette.mutable_data();
  for (const auto& c : colours) {
    *to++ = c.r;
    *to++ = c.g;
    *to++ = c.b;
  }
  return palette;
}

py::object make(const py::object& depth_map, const std::string& method, std::optional<long> period,
                std::optional<long> depth, std::optional<double> dpi, std::optional<double> eye_sep, bool cross_eyed,
                const py::object& pattern,
                const py::int_& seed, bool grey, bool guides, std::optional<double> depth_of_field,
                std::optional<int> oversample, unsigned threads, bool rgb) {
  // Settings are settled before the depth map is read, so a bad setting is reported without
  // decoding a picture, and pattern_of has the plan it needs.
  const auto plan = plan_of(request_of(method, period, depth, dpi, eye_sep, cross_eyed, seed, grey, guides,
                                       depth_of_field, oversample, threads));
  auto source = depth_of(depth_map);
  auto rows = pattern_of(pattern, plan);
  // A placeholder, needed because the result is assigned inside the unlocked block but used after
  // it; the call below replaces it.
  alzura_lib::Result<IndexedPicture> made = alzura_lib::Refusal{alzura_lib::Fault::picture, ""};
  {
    // By now the source, the pattern and the plan are C++ values that refer to no Python object,
    // so the lock may go. `rows` must outlive the call, as it is passed by pointer.
    py::gil_scoped_release unlocked;
    made = alzura_lib::make(std::move(source), rows ? &*rows : nullptr, plan);
  }
  if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&made)) {
    if (refusal->fault == alzura_lib::Fault::out_of_memory) throw std::bad_alloc();
    throw Error(refusal->reason);
  }
  auto& picture = std::get<IndexedPicture>(made);
  if (!rgb) {
    auto palette = palette_array(picture.colours);
    // Just the indices are moved out; width and height are plain numbers and remain readable in
    // the same call.
    return py::make_tuple(indices_array(std::move(picture.indices), picture.width, picture.height), palette);
  }
  // The array is created and its pointer fetched while the lock is held. The loop then writes raw
  // memory that no other thread can see yet, as the array has not been returned.
  py::array_t<std::uint8_t> out({py::ssize_t{picture.height}, py::ssize_t{picture.width}, py::ssize_t{3}});
  auto* to = out.mutable_data();
  {
    py::gil_scoped_release unlocked;
    for (const std::uint16_t index : picture.indices) {
      const auto c = picture.colours[index];
      *to++ = c.r;
      *to++ = c.g;
      *to++ = c.b;
    }
  }
  return out;
}

std::string parameters_text(const std::string& method, std::optional<long> period, std::optional<long> depth,
                            std::optional<double> dpi, std::optional<double> eye_sep, bool cross_eyed, const py::int_& seed, bool grey, bool guides,
                            std::optional<double> depth_of_field, std::optional<int> oversample) {
  // No picture is made here, so the thread count is a fixed 1.
  return alzura_lib::parameters_text(plan_of(
      request_of(method, period, depth, dpi, eye_sep, cross_eyed, seed, grey, guides, depth_of_field, oversample, 1)));
}

// Reduces each form of stereogram to indices, then reveals it without the lock. File bytes go to
// the picture reader, a two-dimensional uint16 array is taken as indices directly, and the rest
// goes to indexed_of, where a two-dimensional uint8 array counts as grey.
py::tuple reveal_picture(const py::object& stereo, std::optional<int> period, std::optional<int> depth, bool inverted) {
  IndexedPicture picture;
  if (py::isinstance<py::bytes>(stereo)) {
    auto read = alz::read_indexed(bytes_of(stereo.cast<py::bytes>()));
    if (!read.ok()) throw Error(read.reason());
    picture = std::move(read.value());
  } else if (auto array = py::array::ensure(stereo);
             array && array.ndim() == 2 && array.dtype().kind() == 'u' && array.dtype().itemsize() == 2) {
    require_contiguous(array, "stereogram");
    picture.height = static_cast<std::uint32_t>(array.shape(0));
    picture.width = static_cast<std::uint32_t>(array.shape(1));
    const auto* data = static_cast<const std::uint16_t*>(array.data());
    // The colours stay empty on this path, as the reveal is given nothing but the indices and the
    // size.
    picture.indices.assign(data, data + array.size());
  } else {
    picture = indexed_of(stereo, "stereogram");
  }
  // The array forms can arrive with a side of 0, since indexed_of does not refuse it.
  if (picture.width == 0 || picture.height == 0) throw py::value_error("the stereogram has no pixels");
  reveal::Options options;
  if (period) options.period = *period;
  if (depth) options.depth = *depth;
  options.inverted = inverted;
  reveal::Result result;
  {
    py::gil_scoped_release unlocked;
    try {
      result = reveal::reveal(
          reveal::Picture{picture.indices, static_cast<int>(picture.width), static_cast<int>(picture.height)}, options);
    } catch (const std::invalid_argument& e) {
      // The exception is caught while the lock is still released, so it is taken back before the
      // Error is built. Settings refused this way include a period below 2 and a depth that is not
      // below the period, such as 20 and 20.
      py::gil_scoped_acquire locked;
      throw Error(e.what());
    }
  }
  const auto& s = result.summary;
  py::dict report;
  report["period"] = s.period;
  report["period_estimated"] = s.period_estimated;
  report["depth"] = s.depth;
  report["depth_estimated"] = s.depth_estimated;
  report["levels_found"] = s.levels_found;
  report["decided_share"] = s.decided_share;
  report["stereogram"] = s.stereogram;
  // The levels are moved out after the report has been filled; `s` refers to the summary, which
  // the move leaves alone.
  return py::make_tuple(indices_array(std::move(result.levels), picture.width, picture.height), report);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Builds the exception from errno, so a missing file becomes FileNotFoundError. It must follow
    // the failed open directly, before another call can change errno.
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

py::object read_picture(const std::string& path, const std::string& as) {
  // The file is read before `as` is looked at, so a missing file is reported ahead of a wrong
  // `as_`.
  const auto bytes = read_file(path);
  if (as == "depth") {
    // A lambda called at once, so that `source` can be initialised from inside a try block which
    // puts the path before the decoder's reason.
    auto source = [&] {
      try {
        return read_depth_bytes(bytes);
      } catch (const Error& e) {
        throw Error(path + ": " + e.what());
      }
    }();
    if (auto* pcx = std::get_if<make_core::PcxPicture>(&source)) {
      // Puts the colour indices on the same scale as the other formats: index 1 gives 4369 and
      // index 15 gives 65535.
      auto levels = make_core::depth_of(*pcx, 65535, true);
      const auto w = levels.levels.width(), h = levels.levels.height();
      return indices_array(levels.levels.take_wide(), w, h);
    }
    auto& values = std::get<alzura_lib::DepthValues>(source);
    return indices_array(std::move(values.values), values.width, values.height);
  }
  if (as == "colour" || as == "color") {
    auto read = alz::read_indexed(bytes);
    if (!read.ok()) throw Error(path + ": " + read.reason());
    auto& picture = read.value();
    auto palette = palette_array(picture.colours);
    return py::make_tuple(indices_array(std::move(picture.indices), picture.width, picture.height), palette);
  }
  throw py::value_error("as_ is '" + as + "'; it must be 'depth' or 'colour'");
}

py::bytes encode(const py::object& indices, const py::object& palette, const std::string& format_word,
                 std::optional<std::string> parameters, std::optional<double> dpi, unsigned threads) {
  const auto format = alz::format_named(format_word);
  if (!format) throw py::value_error("the format is '" + format_word + "'; it must be png, pcx, pgm or ppm");
  // Wrapping the two arguments in a tuple sends them down the pair path of indexed_of, with its
  // checks of dtype, shape and index range.
  IndexedPicture picture = indexed_of(py::make_tuple(indices, palette), "picture");
  alz::PngExtras extras;
  if (parameters) {
    extras.text = {{"Software", std::string("alz ") + ALZURA_LIB_VERSION},
                   {std::string(make_core::kParametersKey), *parameters}};
  }
  extras.dpi = dpi;
  // Here 0 threads means one, unlike in `make`, where 0 stands for every core.
  extras.threads = std::max(1u, threads);
  // Holds an empty string until the unlocked block assigns the real outcome.
  make_core::Outcome<std::vector<std::uint8_t>> encoded = std::string();
  {
    py::gil_scoped_release unlocked;
    encoded = alz::encode(picture, *format, extras);
  }
  if (!encoded.ok()) throw Error(encoded.reason());
  return py::bytes(reinterpret_cast<const char*>(encoded.value().data()), encoded.value().size());
}

void write_picture(const std::string& path, const py::object& indices, const py::object& palette,
           std::optional<std::string> format_word, std::optional<std::string> parameters, std::optional<double> dpi,
           unsigned threads) {
  // A format given by name wins over the path's extension. An unknown name leaves `format` empty
  // as well and so ends in the same error.
  std::optional<alz::Format> format = format_word ? alz::format_named(*format_word) : alz::format_of_path(path);
  if (!format) {
    throw py::value_error("cannot tell the output format from '" + path +
                          "': name it .png, .pcx, .pgm or .ppm, or give format=");
  }
  // `encode` takes a word, so the format is turned back into one. Encoding comes before any file
  // is opened, so a refused picture leaves the disk untouched.
  const py::bytes bytes = encode(indices, palette, alz::extension_of(*format), parameters, dpi, threads);
  // `data` is a view into `bytes`, which must therefore stay in scope until the write is done.
  const auto data = bytes_of(bytes);
  // Written whole beside the output and renamed over it: never a partial file.
  const std::filesystem::path target(path);
  // The temporary lies in the target's own folder, because a rename cannot cross file systems. The
  // process and thread in its name keep writers of the same output apart: "out/a.png" is written
  // first as "out/.a.png.alzura-" and the two numbers.
  const std::filesystem::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".alzura-" + std::to_string(::getpid()) + "-" +
                              std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  bool ok = false;
  {
    py::gil_scoped_release unlocked;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // If the open failed, the write is not tried. The flush brings out errors still held back by
    // the buffer, such as a full disk, before the rename can replace the old file.
    ok = out && out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size())) &&
         out.flush();
    out.close();
    std::error_code why;
    // The error_code form reports a failure without throwing, so the clean-up below still runs.
    if (ok) std::filesystem::rename(temporary, target, why);
    ok = ok && !why;
    // `why` can be reused, as the outcome of the rename is already in `ok`. The target keeps its
    // earlier content on this path.
    if (!ok) std::filesystem::remove(temporary, why);
  }
  if (!ok) {
    errno = errno != 0 ? errno : EIO;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
}

}  // namespace

PYBIND11_MODULE(alzura, m) {
  m.doc() = "Random-dot stereograms from depth maps, and the depth read back out of them, as alz makes and reveals them.";
  m.attr("__version__") = ALZURA_LIB_VERSION;
  // Static because the translator below is a lambda without captures, stored as a plain function
  // pointer, and must reach the type for as long as the module lives. With ValueError as its base,
  // `except ValueError` catches it too.
  static py::exception<Error> error_type(m, "Error", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // An exception of another type leaves the lambda again, which is how pybind11 knows to try
      // its other translators; bad_alloc and the py:: errors depend on that.
      if (p) std::rethrow_exception(p);
    } catch (const Error& e) {
      PyErr_SetString(error_type.ptr(), e.what());
    }
  });

  // Taken from the core's constant, so the Python default follows it if it changes.
  const std::string default_method = method_name(make_core::kDefaultMethod);
  // pybind11 matches these names to the C++ parameters by position, so a parameter added to `make`
  // needs its py::arg at the same place. depth_map can be passed by position alone, the rest by
  // keyword alone.
  m.def("make", &make, py::arg("depth_map"), py::pos_only(), py::kw_only(), py::arg("method") = default_method,
        py::arg("period") = py::none(), py::arg("depth") = py::none(), py::arg("dpi") = py::none(),
        py::arg("eye_sep") = py::none(), py::arg("cross_eyed") = false,
        py::arg("pattern") = py::none(), py::arg("seed") = 1, py::arg("grey") = false, py::arg("guides") = false,
        py::arg("depth_of_field") = py::none(), py::arg("oversample") = py::none(), py::arg("threads") = 1,
        py::arg("rgb") = false,
        R"(Makes the stereogram of a depth map as alz make does.

depth_map: a NumPy array, H x W or H x W x C (C: 1 grey, 2 grey and alpha, 3 RGB,
  4 RGBA), of uint8, uint16 or float from 0 (far) to 1 (near), C-contiguous; or the
  bytes of a PNG, PNM or PCX file.
method: 'linked' (the default, as alz make's) or 'classic'. Both take period, depth
  and cross_eyed; linked alone takes depth_of_field and oversample.
period, depth: classic: the pattern width at the far depth and how far it shrinks
  (None: from dpi and eye_sep, and period / 5). linked: the classic units for its
  geometry, the eyes 2 x period pixels apart and a depth of field at which the
  separation shrinks by depth pixels; a period with dpi or eye_sep, or a depth with
  depth_of_field, is refused.
dpi, eye_sep: the viewing geometry, None for 100 and 2.5 inches.
cross_eyed: the relief for crossed eyes.
pattern: (indices, palette), an H x W x 3 uint8 RGB array, an H x W uint8 grey array,
  the bytes of a picture file, or 'pink' for a pink (1/f) noise tile from the seed (in
  greys with grey=True); None for random dots.
threads: threads the picture is made on (0: every core); the picture is the same for
  every count.
Returns (indices, palette): an H x W uint16 array and an N x 3 uint8 array; with
rgb=True, an H x W x 3 uint8 array. Raises alzura.Error (a ValueError) with alz's
reason for a setting or a picture alz refuses, TypeError for an array of another dtype.)");
  // Has no pattern, threads or rgb, as none of them goes into the request that the text is made
  // from.
  m.def("parameters_text", &parameters_text, py::kw_only(), py::arg("method") = default_method,
        py::arg("period") = py::none(), py::arg("depth") = py::none(), py::arg("dpi") = py::none(),
        py::arg("eye_sep") = py::none(), py::arg("cross_eyed") = false, py::arg("seed") = 1,
        py::arg("grey") = false, py::arg("guides") = false, py::arg("depth_of_field") = py::none(),
        py::arg("oversample") = py::none(),
        "The text alz make writes in a PNG's alz:parameters chunk for these settings.");
  m.def("reveal", &reveal_picture, py::arg("stereogram"), py::kw_only(), py::arg("period") = py::none(),
        py::arg("depth") = py::none(), py::arg("inverted") = false,
        R"(Reads the depth of a classic stereogram: (levels, report).

stereogram: an H x W uint16 index array, (indices, palette), an H x W x 3 uint8 RGB
  array or the bytes of a picture file. period and depth: estimated when None.
levels: H x W uint16, 0 (farthest) to depth, 65535 where no level was found.
report: period, period_estimated, depth, depth_estimated, levels_found,
  decided_share, stereogram.)");
  // The keyword is `as_` because `as` is a reserved word in Python.
  m.def("read", &read_picture, py::arg("path"), py::kw_only(), py::arg("as_") = "depth",
        R"(Reads a PNG, PNM or PCX file: as_='depth' gives its depth values (H x W uint16,
0 far to 65535 near; a PCX colour index i is i x 65535 / 15), as_='colour' its
(indices, palette).)");
  m.def("encode", &encode, py::arg("indices"), py::arg("palette"), py::kw_only(), py::arg("format") = "png",
        py::arg("parameters") = py::none(), py::arg("dpi") = py::none(), py::arg("threads") = 1,
        R"(The bytes of an indexed picture as png, pcx, pgm or ppm, as alz writes them: with
parameters (see parameters_text) a PNG carries alz's Software and alz:parameters
text, with dpi its pixel density.)");
  // With format left at None the path's extension decides, whereas encode(), which has no path to
  // go by, defaults to png.
  m.def("write", &write_picture, py::arg("path"), py::arg("indices"), py::arg("palette"), py::kw_only(),
        py::arg("format") = py::none(), py::arg("parameters") = py::none(), py::arg("dpi") = py::none(),
        py::arg("threads") = 1,
        "Writes encode()'s bytes to path (the format from its name unless given), whole or not at all.");
}
