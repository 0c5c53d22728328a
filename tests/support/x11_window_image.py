"""A window's pixels as the X server shows them, read with xwd (Debian's x11-apps), and written out as PNG."""
import struct
import subprocess
import zlib


class WindowImage:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows   # rows of (r, g, b)

    def count(self, area, is_of_the_kind):
        """How many pixels in (x, y, width, height) are of a kind."""
        x0, y0, w, h = area
        return sum(1 for y in range(y0, min(y0 + h, self.height)) for x in range(x0, min(x0 + w, self.width))
                   if is_of_the_kind(self.rows[y][x]))

    def write_png(self, path):
        raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in self.rows)
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        with open(path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def grab(window):
    """The window's image (xwd's 24-bit TrueColor ZPixmap, 32 bits a pixel, as Xvfb and desktops give it)."""
    data = subprocess.run(["xwd", "-silent", "-id", str(window)], check=True, capture_output=True).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, width, height = fields[0], fields[2], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolours = fields[7], fields[11], fields[12], fields[19]
    masks = fields[14:17]
    if pixmap_format != 2 or bits_per_pixel != 32 or masks != (0xff0000, 0xff00, 0xff):
        raise ValueError(f"an xwd image this reader does not know: format {pixmap_format}, {bits_per_pixel} bits, masks {masks}")
    pixels = data[header_size + 12 * ncolours:]
    word = "<I" if byte_order == 0 else ">I"
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + 4 * width]
        values = (struct.unpack_from(word, line, 4 * x)[0] for x in range(width))
        rows.append([((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff) for v in values])
    return WindowImage(width, height, rows)
