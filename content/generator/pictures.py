"""Small PNG pictures for the template archives, drawn pixel by pixel (no imaging library)."""
import math
import struct
import zlib


def write_png(path, width, height, pixel):
    """Writes an 8-bit RGBA PNG; pixel(x, y) returns (r, g, b, a) floats in [0, 1]."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            for channel in pixel(x, y):
                rows.append(max(0, min(255, int(round(channel * 255)))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def centred(x, y, size):
    """Distance of a pixel centre from the picture centre, 1 at the edge midpoints."""
    half = size / 2
    return math.hypot((x + 0.5 - half) / half, (y + 0.5 - half) / half)


def soft_dot(size, falloff=2.0):
    """White, alpha falling from the centre to nothing at the rim."""
    def pixel(x, y):
        d = centred(x, y, size)
        a = max(0.0, 1 - d) ** falloff
        return (1, 1, 1, a)
    return pixel


def spark(size):
    """A bright core with a four-pointed star."""
    def pixel(x, y):
        half = size / 2
        u = (x + 0.5 - half) / half
        v = (y + 0.5 - half) / half
        d = math.hypot(u, v)
        core = max(0.0, 1 - d * 2.2) ** 1.5
        rays = max(0.0, 1 - abs(u) * 14) * max(0.0, 1 - abs(v)) + max(0.0, 1 - abs(v) * 14) * max(0.0, 1 - abs(u))
        halo = max(0.0, 1 - d) ** 3 * 0.5
        return (1, 1, 1, min(1.0, core + rays * 0.9 + halo))
    return pixel


def ring(size, radius=0.78, width=0.08):
    """A soft-edged white ring."""
    def pixel(x, y):
        d = centred(x, y, size)
        a = max(0.0, 1 - abs(d - radius) / width)
        reach = min(width * 4, 0.98 - radius)  # the halo fades out inside the picture
        glow = max(0.0, 1 - abs(d - radius) / reach) * 0.35
        return (1, 1, 1, min(1.0, a * a * (3 - 2 * a) + glow))
    return pixel


def vignette(size, strength=0.85):
    """Black, clear in the middle and dark toward the corners."""
    def pixel(x, y):
        d = centred(x, y, size) / math.sqrt(2)
        a = max(0.0, (d - 0.35) / 0.65) ** 1.6 * strength
        return (0, 0, 0, a)
    return pixel


def light_leak(size):
    """A warm glow from one corner, for the light filter."""
    def pixel(x, y):
        u = x / (size - 1)
        v = y / (size - 1)
        d = math.hypot(u - 0.1, v - 0.05)
        a = max(0.0, 1 - d / 0.95) ** 2
        return (1, 0.78 - 0.3 * d, 0.45 - 0.3 * d, a)
    return pixel


def scanlines(size):
    """Thin horizontal lines, white, mostly transparent."""
    def pixel(x, y):
        return (1, 1, 1, 0.5 if y % 4 == 0 else 0.0)
    return pixel


def placeholder(width, height, top, bottom, index):
    """A template's own picture for a photo slot: a two-colour gradient with a large soft disc."""
    def pixel(x, y):
        t = y / (height - 1)
        colour = [top[i] * (1 - t) + bottom[i] * t for i in range(3)]
        cx = width * (0.3 + 0.08 * index)
        cy = height * (0.35 + 0.05 * index)
        d = math.hypot(x - cx, y - cy) / (width * 0.32)
        disc = max(0.0, 1 - d) ** 1.5 * 0.6
        colour = [c + (1 - c) * disc for c in colour]
        return (colour[0], colour[1], colour[2], 1)
    return pixel


def thumb(size, glow):
    """A video-effect thumbnail: a night skyline, with a glow when `glow`."""
    def pixel(x, y):
        u = x / (size - 1)
        v = y / (size - 1)
        sky = (0.08 + 0.2 * v, 0.1 + 0.15 * v, 0.25 + 0.25 * v)
        building = math.sin(u * 23) * 0.08 + math.sin(u * 7) * 0.1 + 0.62
        colour = list(sky)
        if v > building:
            colour = [0.05, 0.05, 0.08]
            if (int(u * 40) % 3 == 0) and (int(v * 60) % 4 == 0):
                colour = [1, 0.85, 0.4]
        if glow:
            d = math.hypot(u - 0.5, v - 0.55)
            g = max(0.0, 1 - d / 0.6) ** 2
            colour = [min(1.0, colour[0] + g * 0.9), min(1.0, colour[1] + g * 0.4),
                      min(1.0, colour[2] + g * 0.8)]
        return (colour[0], colour[1], colour[2], 1)
    return pixel


def warm_thumb(size):
    """The warm film effect's thumbnail: the skyline in amber with darkened corners."""
    night = thumb(size, False)

    def pixel(x, y):
        r, g, b, a = night(x, y)
        u = x / (size - 1)
        v = y / (size - 1)
        leak = max(0.0, 1 - math.hypot(u - 0.15, v - 0.2) / 0.8) ** 2
        dark = 1 - 0.6 * min(1.0, math.hypot(u - 0.5, v - 0.5) / 0.7) ** 2
        return (min(1.0, (r * 1.2 + leak * 0.9) * dark), min(1.0, (g * 0.9 + leak * 0.5) * dark),
                min(1.0, (b * 0.5 + leak * 0.15) * dark), a)
    return pixel


def frame(width, height, inset=4, thickness=2.0):
    """A glowing rectangular border, transparent inside."""
    def pixel(x, y):
        d = min(x + 0.5, y + 0.5, width - x - 0.5, height - y - 0.5) - inset
        core = max(0.0, 1 - abs(d) / thickness)
        glow = max(0.0, 1 - abs(d) / (thickness * 4)) * 0.4
        return (1, 1, 1, min(1.0, core + glow))
    return pixel


def bokeh(size):
    """An out-of-focus light: a soft disc with a brighter rim."""
    def pixel(x, y):
        d = centred(x, y, size)
        if d >= 1:
            return (1, 1, 1, 0)
        edge = min(1.0, (1 - d) / 0.08)
        rim = max(0.0, 1 - abs(d - 0.86) / 0.12) * 0.5
        return (1, 1, 1, min(1.0, (0.45 + rim) * edge))
    return pixel
