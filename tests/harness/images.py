"""Pictures as the tests read and write them, without an image library: PNG (what browsers
give as screenshots, and what a test keeps when a picture is not the one it waited for), the
X server's xwd dumps (a window's screenshot) and the binary PPM the recorder writes. Every
picture is (width, height, RGB bytes), three bytes a pixel, rows from the top."""

import struct
import zlib


def parse_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, _version, _format, depth, width, height = header[:6]
    byte_order, bitmap_pad, bits_per_pixel, bytes_per_line = (header[7], header[10],
                                                              header[11], header[12])
    ncolors = header[19]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    # 32 bits a pixel as a rule; 24 when xwd combined a window with others of other visuals
    # lying over it (an open dialog box).
    if bits_per_pixel not in (24, 32) or depth != 24:
        raise RuntimeError(f"unexpected xwd depth {depth}/{bits_per_pixel}")
    offset = header_size + ncolors * 12
    # The usual layouts, B, G, R and an unused byte per pixel or B, G, R packed: slicing is done
    # in C, fast enough to poll the screen often without taking the processor from the program
    # under test.
    step = 4 if bytes_per_line == width * 4 else 3 if bits_per_pixel == 24 else 0
    if (step and byte_order == 0 and bytes_per_line == width * step and
            (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)):
        pixels = data[offset:offset + height * bytes_per_line]
        rgb = bytearray(width * height * 3)
        rgb[0::3] = pixels[2::step]
        rgb[1::3] = pixels[1::step]
        rgb[2::3] = pixels[0::step]
        return width, height, bytes(rgb)
    rgb = bytearray(width * height * 3)
    shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in (red_mask, green_mask,
                                                                    blue_mask)]
    out = 0
    size = bits_per_pixel // 8
    for y in range(height):
        row = offset + y * bytes_per_line
        for x in range(width):
            word = int.from_bytes(data[row + x * size:row + (x + 1) * size],
                                  "little" if byte_order == 0 else "big")
            for mask, shift in shifts:
                rgb[out] = (word & mask) >> shift
                out += 1
    del bitmap_pad
    return width, height, bytes(rgb)


def count_differences(rgb, expected, mask=None):
    """How many pixels of rgb differ from expected (where mask has 0xFF, if given)."""
    if len(rgb) != len(expected):
        return max(len(rgb), len(expected)) // 3
    difference = int.from_bytes(rgb, "big") ^ int.from_bytes(expected, "big")
    if mask is not None:
        difference &= int.from_bytes(mask, "big")
    if not difference:
        return 0
    differing = difference.to_bytes(len(rgb), "big")
    return sum(1 for i in range(0, len(differing), 3) if differing[i:i + 3] != b"\0\0\0")


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def read_png(data):
    """(width, height, RGB bytes) of a PNG file's bytes: 8-bit RGB or RGBA, not interlaced, as
    browsers write their screenshots."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    position, idat = 8, []
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        position += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"a PNG of depth {depth}, colour type {colour} is not read here")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(b"".join(idat))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - corner))
                nearest = (left, up, corner)[distances.index(min(distances))]
                row[i] = (row[i] + nearest) & 0xFF
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if channels == 4:
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
        pixels = bytes(rgb)
    return width, height, pixels


def read_ppm(data):
    """(width, height, RGB bytes) of a binary PPM file's bytes (P6, 8 bits a sample), as the
    recorder writes its stills. The pixels start after exactly one blank following the header's
    last number: a first pixel whose bytes look like blanks stays part of the picture."""
    fields, position = [], 0
    while len(fields) < 4:
        while position < len(data) and data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":  # a comment runs to the end of its line
            end = data.find(b"\n", position)
            position = len(data) if end < 0 else end + 1
            continue
        start = position
        while position < len(data) and not data[position:position + 1].isspace():
            position += 1
        if start == position:
            raise ValueError("not a PPM file: its header ends early")
        fields.append(data[start:position])
    magic, width, height, depth = fields
    if magic != b"P6" or depth != b"255" or not width.isdigit() or not height.isdigit():
        raise ValueError("not a binary PPM of 8 bits a sample")
    width, height = int(width), int(height)
    pixels = data[position + 1:position + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"a {width} x {height} PPM with {len(pixels)} bytes of pixels, not "
                         f"{width * height * 3}")
    return width, height, pixels
