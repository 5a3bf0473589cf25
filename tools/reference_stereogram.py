#!/usr/bin/env python3
"""Reference model of a whole alzura run, for checking the golden stereograms.

    reference_stereogram.py [PATTERN] DEPTH OUT REP CASO

Reads the input pictures, builds the stereogram and writes the PCX file that the
program must write for the same arguments, byte for byte. It follows the
system's documented behaviour alone and shares no code with the program: everything
here (PCX decoding, plane transfer, random source, line generator, PCX encoding)
is done again, in the plainest form, on a screen held as 480 rows of 640 colour
indices.
"""

import sys

WIDTH = 640
HEIGHT = 480
HEADER_SIZE = 128
BLOCK_SIZE = 4096
PLANE_BYTES = 80            # bytes of one plane of one written scanline
TOP_LEVEL = 15
TABLE_SIZE = 200            # entries of the period table and of the source table
NPUNTOS = 1                 # entries inserted or removed per level of change


class BadInput(Exception):
    """An argument or input picture that the program refuses before graphics start."""


# --- PCX header --------------------------------------------------------------------

def s16(value):
    """The low 16 bits of value, read as a signed number."""
    value &= 0xFFFF
    return value - 0x10000 if value >= 0x8000 else value


def field(header, offset):
    """Little-endian signed 16-bit field of the 128 header bytes."""
    return s16(header[offset] | header[offset + 1] << 8)


def set_field(header, offset, value):
    header[offset] = value & 0xFF
    header[offset + 1] = (value >> 8) & 0xFF


XMIN, YMIN, XMAX, YMAX, NPLANES, BYTES_PER_LINE = 4, 6, 8, 10, 65, 66


def header_usable(header):
    """The tests a picture's header must pass before the program will use it."""
    return (len(header) == HEADER_SIZE
            and header[0] == 10               # Manufacturer
            and header[2] == 1                # Encoding: RLE
            and header[NPLANES] == 4
            and header[3] == 1                # BitsPerPixel
            and s16(field(header, YMAX) - field(header, YMIN)) >= 350
            # Bounds the decoder and the plane transfer need to stay inside their
            # buffers; the pictures checked here are far inside them.
            and 0 <= field(header, BYTES_PER_LINE) <= 984
            and s16(field(header, XMAX) - field(header, XMIN) + 1) >= 0)


# --- Reading a picture onto the screen ---------------------------------------------

class Reader:
    """Block input and scanline decoding. Past the end of a file's data every byte
    reads as 0: the part of a block that a short read does not fill is zero, so no
    file is ever decoded from bytes that an earlier file left in the buffer."""

    def __init__(self):
        self.block = bytearray(BLOCK_SIZE)
        self.position = BLOCK_SIZE
        self.last_byte = 0
        self.carried = 0
        self.data = b""
        self.offset = 0
        self.scanline = bytearray(4000)

    def start_file(self, data):
        """A header read: decoding starts afresh after the 128 header bytes."""
        self.data = data
        self.offset = HEADER_SIZE
        self.position = BLOCK_SIZE
        self.carried = 0

    def next_byte(self):
        if self.position == BLOCK_SIZE:
            chunk = self.data[self.offset:self.offset + BLOCK_SIZE]
            self.offset += len(chunk)
            self.block[0:len(chunk)] = chunk
            self.block[len(chunk):] = bytes(BLOCK_SIZE - len(chunk))
            self.position = 0
        self.last_byte = self.block[self.position]
        self.position += 1
        return self.last_byte

    def decode_scanline(self, length):
        """Fills scanline[0:length]; a run that ends past the end spills over into the
        next scanline, whose first bytes it becomes."""
        line = self.scanline
        fill = self.carried
        for i in range(fill):
            line[i] = self.last_byte
        while fill < length:
            b = self.next_byte()
            if b & 0xC0 == 0xC0:
                count = b & 0x3F
                value = self.next_byte()
                for i in range(fill, fill + count):
                    line[i] = value
                fill += count
            else:
                line[fill] = b
                fill += 1
        self.carried = fill - length


def transfer_scanline(screen, row, scanline, header):
    """Copies the decoded planes of one scanline onto a screen row from column 0."""
    if row < 0 or row >= HEIGHT:
        return
    width = s16(field(header, XMAX) - field(header, XMIN) + 1)
    count = (width + 7) >> 3
    tail = width & 7
    if count >= PLANE_BYTES:
        count, tail = PLANE_BYTES, 0
    if count <= 0:
        return
    mask = 0xFF if tail == 0 else (0xFF << (8 - tail)) & 0xFF
    bytes_per_line = field(header, BYTES_PER_LINE)
    planes = []
    for p in range(header[NPLANES]):
        base = s16(p * bytes_per_line)
        scanline[base + count - 1] &= mask
        planes.append(scanline[base:base + count])
    pixels = screen[row]
    for x in range(8 * count):
        byte, bit = x >> 3, 7 - (x & 7)
        colour = 0
        for p in range(4):
            colour |= ((planes[p][byte] >> bit) & 1) << p
        pixels[x] = colour


def open_picture(path, reader):
    """Reads a file's header, which becomes the current header, and starts decoding
    its data afresh."""
    with open(path, "rb") as f:
        data = f.read()
    header = bytearray(data[:HEADER_SIZE])
    if not header_usable(header):
        raise BadInput(path)
    reader.start_file(data)
    return header


def load_picture(path, reader, screen):
    """Loads the picture: the mode set clears the screen, then each line y from Ymin
    to at most Ymin + 479 is decoded and drawn on row y. Returns its header."""
    header = open_picture(path, reader)
    for row in screen:
        row[:] = [0] * WIDTH
    length = s16(header[NPLANES] * field(header, BYTES_PER_LINE))
    ymin = field(header, YMIN)
    end = min(field(header, YMAX), s16(ymin + 479))
    for y in range(ymin, end + 1):
        reader.decode_scanline(length)
        transfer_scanline(screen, y, reader.scanline, header)
    return header


# --- Random source -----------------------------------------------------------------

class RandomSource:
    """32-bit linear congruential generator, state 1 at start, never reseeded."""

    def __init__(self):
        self.state = 1

    def output(self):
        self.state = (self.state * 22695477 + 1) % (1 << 32)
        return (self.state >> 16) & 0x7FFF

    def below(self, n):
        """A draw from 0 to n - 1: the 15-bit output scaled by n in 32 bits."""
        return (self.output() * n) >> 15


# --- Line generator and picture pass -----------------------------------------------

class LineGenerator:
    """One line at a time: the period table is read cyclically, and edited wherever
    the depth level changes. Every value here stays within 0 to 65535 for rep 40 to
    100 and levels 0 to 15, so plain integers behave as the 16-bit unsigned ones."""

    def __init__(self, rep, inverted, store, rand):
        self.rep = rep
        self.inverted = inverted
        self.store = store
        self.rand = rand
        self.maximo = rep
        self.period = [0] * TABLE_SIZE
        self.source = [0] * TABLE_SIZE

    def fill_tables(self, numlin):
        """Both tables take the store's rows numlin and numlin + 1; a row 480, past the
        store, reads as colour 0."""
        first = numlin * self.rep
        for i in range(2 * self.rep):
            index = first + i
            value = self.store[index] if index < len(self.store) else 0
            self.period[i] = value
            self.source[i] = value

    def genera(self, ini, fin):
        d = fin - ini
        r = self.rand.below(self.rep - d)
        for i in range(ini, fin):
            self.period[i] = self.source[r + i - ini]

    def adelante(self, ini, salto):
        k = NPUNTOS * salto
        i = self.maximo
        while i > ini:                 # positions maximo down to ini + 1 move up by k
            self.period[i + k] = self.period[i]
            i -= 1
        self.maximo += k
        self.genera(ini, ini + k)

    def atras(self, ini, salto):
        k = NPUNTOS * salto
        i = ini
        while i < self.maximo:         # ascending: each entry is read before it is overwritten
            self.period[i] = self.period[i + k]
            i += 1
        self.maximo -= k

    def line(self, screen, numlin):
        self.maximo = self.rep
        self.fill_tables(numlin)
        previous = 0
        j = 0
        pixels = screen[numlin]
        for x in range(WIDTH):
            colour = pixels[x]
            level = TOP_LEVEL - colour if self.inverted else colour
            if level != previous:
                if level < previous:
                    self.adelante(j, previous - level)
                else:
                    self.atras(j, level - previous)
                previous = level
            pixels[x] = self.period[j]
            j = (j + 1) % self.maximo


def picture_pass(screen, generator):
    """Lines in the order 480, 1, 478, 3, ..., 2, 479, 0. Line 480 lies below the
    picture; its level never changes, so it draws nothing and is left out."""
    for i in range(HEIGHT + 1):
        numlin = i if i % 2 == 1 else HEIGHT - i
        if numlin < HEIGHT:
            generator.line(screen, numlin)


# --- Writing the screen ------------------------------------------------------------

def row_planes(pixels):
    """The 320 bytes of a screen row: plane p holds bit p, the leftmost pixel in bit 7."""
    out = bytearray(4 * PLANE_BYTES)
    for x, colour in enumerate(pixels):
        bit = 0x80 >> (x & 7)
        for p in range(4):
            if colour >> p & 1:
                out[p * PLANE_BYTES + (x >> 3)] |= bit
    return out


def encode_scanline(line):
    """Runs of equal bytes across the plane boundaries, in pieces of at most 63."""
    out = bytearray()
    i = 0
    while i < len(line):
        value = line[i]
        run = 1
        while i + run < len(line) and line[i + run] == value:
            run += 1
        i += run
        while run > 0:
            piece = min(run, 63)
            run -= piece
            if piece > 1 or value >= 0xC0:
                out.append(0xC0 + piece)
            out.append(value)
    return out


def written_header(current):
    """The current header, with the geometry of the data that follow it."""
    header = bytearray(current)
    set_field(header, XMIN, 0)
    set_field(header, YMIN, 0)
    set_field(header, XMAX, WIDTH - 1)
    set_field(header, YMAX, HEIGHT - 1)
    set_field(header, BYTES_PER_LINE, PLANE_BYTES)
    return header


def picture_file(screen, current_header):
    out = bytearray(written_header(current_header))
    for pixels in screen:                       # a run never crosses a scanline
        out += encode_scanline(row_planes(pixels))
    return bytes(out)


# --- A whole run -------------------------------------------------------------------

def setting(word):
    """A decimal word as a 16-bit setting: blanks skipped, a sign, digits up to the
    first non-digit, wrapped in 32 bits, then the low 16 bits."""
    i = 0
    while i < len(word) and word[i] in " \t\n\v\f\r":
        i += 1
    negative = False
    if i < len(word) and word[i] in "+-":
        negative = word[i] == "-"
        i += 1
    value = 0
    while i < len(word) and word[i] in "0123456789":
        value = (value * 10 + int(word[i])) % (1 << 32)
        i += 1
    if negative:
        value = -value
    return value % (1 << 16)


def stereogram(pattern_path, depth_path, rep_word, caso_word):
    """The bytes of the output file of a run."""
    for path in (pattern_path, depth_path):
        if path is not None:
            with open(path, "rb") as f:
                if not header_usable(bytearray(f.read(HEADER_SIZE))):
                    raise BadInput(path)
    rep = setting(rep_word)
    if not 40 <= rep <= 100:
        raise BadInput("REPETICION must lie between 40 and 100")
    caso = setting(caso_word)
    if caso not in (0, 1):
        raise BadInput("CASO must be 0 or 1")

    reader = Reader()
    rand = RandomSource()
    screen = [[0] * WIDTH for _ in range(HEIGHT)]
    if pattern_path is not None:
        load_picture(pattern_path, reader, screen)
        store = [screen[y][x] for y in range(HEIGHT) for x in range(rep)]
        load_picture(depth_path, reader, screen)   # its mode set clears the screen first
        current = open_picture(pattern_path, reader)
    else:
        current = load_picture(depth_path, reader, screen)
        store = [rand.below(16) for _ in range(HEIGHT * rep)]   # row by row, left to right
    picture_pass(screen, LineGenerator(rep, caso != 0, store, rand))
    return picture_file(screen, current)


def main(argv):
    if len(argv) == 5:
        pattern, (depth, out, rep, caso) = None, argv[1:]
    elif len(argv) == 6:
        pattern, depth, out, rep, caso = argv[1:]
    else:
        print("usage: reference_stereogram.py [PATTERN] DEPTH OUT REP CASO", file=sys.stderr)
        return 2
    try:
        data = stereogram(pattern, depth, rep, caso)
    except (BadInput, OSError) as error:
        print(f"reference_stereogram.py: refused: {error}", file=sys.stderr)
        return 1
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
