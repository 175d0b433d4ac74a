"""The pictures the page test compares, read with the standard library: PNGs decoded to RGB
pixels (palette, grey, RGB and RGBA images of 8 bits or fewer, not interlaced), and how many
frames of a GIF change its picture."""

import struct
import zlib


def png_pixels(data):
    """(width, height, pixels): pixels a bytes object of R, G, B for each pixel, row by row."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    header = None
    palette = b""
    compressed = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if interlace or depth > 8:
        raise ValueError("interlaced or 16-bit PNGs are not read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits_per_pixel = depth * channels
    stride = (width * bits_per_pixel + 7) // 8
    step = max(bits_per_pixel // 8, 1)
    raw = zlib.decompress(compressed)
    rows = []
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))[2]
                line[x] = (line[x] + near) & 255
        rows.append(bytes(line))
        previous = line
    pixels = bytearray()
    for line in rows:
        if colour_type == 3 or (colour_type == 0 and depth < 8):
            per_byte = 8 // depth
            mask = (1 << depth) - 1
            for x in range(width):
                value = (line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & mask
                if colour_type == 3:
                    pixels += palette[3 * value:3 * value + 3]
                else:
                    pixels += bytes([value * 255 // mask] * 3)
        else:
            for x in range(width):
                sample = line[x * channels:(x + 1) * channels]
                pixels += sample[:3] if channels >= 3 else bytes([sample[0]] * 3)
    return width, height, bytes(pixels)


def _lzw_decode(data, minimum_code_size, pixel_count):
    """A GIF image's colour indices from its LZW code stream."""
    clear = 1 << minimum_code_size
    end = clear + 1
    size = minimum_code_size + 1
    table = [bytes([index]) for index in range(clear)] + [b"", b""]
    out = bytearray()
    previous = None
    bits = value = 0
    for byte in data:
        value |= byte << bits
        bits += 8
        while bits >= size:
            code = value & ((1 << size) - 1)
            value >>= size
            bits -= size
            if code == clear:
                size = minimum_code_size + 1
                table = table[:clear + 2]
                previous = None
                continue
            if code == end:
                return bytes(out[:pixel_count])
            if previous is None:
                entry = table[code]
            elif code < len(table):
                entry = table[code]
                table.append(previous + entry[:1])
            else:
                entry = previous + previous[:1]
                table.append(entry)
            out += entry
            previous = entry
            if len(table) == 1 << size and size < 12:
                size += 1
    return bytes(out[:pixel_count])


def gif_distinct_frames(data):
    """The frames of a GIF that change the picture shown: a frame that repeats the picture
    before, standing only for its time, does not count."""
    if data[:3] != b"GIF":
        raise ValueError("not a GIF")
    width, height, flags = struct.unpack("<HHB", data[6:11])
    at = 13 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
    canvas = bytearray(width * height)
    transparent = None
    distinct = 0

    def sub_blocks(position):
        body = bytearray()
        while data[position] != 0:
            body += data[position + 1:position + 1 + data[position]]
            position += data[position] + 1
        return bytes(body), position + 1

    while at < len(data):
        introducer = data[at]
        if introducer == 0x3B:
            break
        if introducer == 0x21:
            label = data[at + 1]
            body, at = sub_blocks(at + 2)
            if label == 0xF9:
                transparent = body[3] if body[0] & 1 else None
        elif introducer == 0x2C:
            left, top, frame_width, frame_height, local = struct.unpack("<HHHHB",
                                                                        data[at + 1:at + 10])
            at += 10 + ((3 << ((local & 7) + 1)) if local & 0x80 else 0)
            minimum = data[at]
            body, at = sub_blocks(at + 1)
            indices = _lzw_decode(body, minimum, frame_width * frame_height)
            before = bytes(canvas)
            for y in range(frame_height):
                row = indices[y * frame_width:(y + 1) * frame_width]
                start = (top + y) * width + left
                if transparent is None:
                    canvas[start:start + frame_width] = row
                else:
                    for x, index in enumerate(row):
                        if index != transparent:
                            canvas[start + x] = index
            distinct += distinct == 0 or bytes(canvas) != before
            transparent = None
        else:
            raise ValueError("a GIF block of unknown kind")
    return distinct
