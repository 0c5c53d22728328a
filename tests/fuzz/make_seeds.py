#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: real saved states (text, zero byte, parameter tree in JUCE's
binary tree form) and the damaged forms the restore must survive. Run it to regenerate seeds/.
Inputs that fuzzing found slow or failing are kept in seeds/ too, named regression-*."""
import os
import struct
import sys

def compressed_int(n):
    magnitude = -n if n < 0 else n
    payload = b""
    while magnitude > 0:
        payload += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(payload) | (0x80 if n < 0 else 0)]) + payload

def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    if isinstance(value, float):
        return compressed_int(9) + bytes([4]) + struct.pack("<d", value)
    if isinstance(value, str):
        data = value.encode("utf-8") + b"\0"
        return compressed_int(len(data) + 1) + bytes([5]) + data
    if isinstance(value, bytes):
        return compressed_int(len(value) + 1) + bytes([8]) + value
    if isinstance(value, list):
        body = compressed_int(len(value)) + b"".join(var(v) for v in value)
        return compressed_int(len(body) + 1) + bytes([7]) + body
    raise TypeError(value)

def tree(kind, properties=(), children=()):
    out = kind.encode("utf-8") + b"\0" + compressed_int(len(properties))
    for name, value in properties:
        out += name.encode("utf-8") + b"\0" + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out

def param(pid, value=None):
    props = [("id", pid)] + ([("value", value)] if value is not None else [])
    return tree("PARAM", props)

DEFAULTS = [("bg_b", 0.2), ("bg_g", 0.2), ("bg_r", 0.2), ("font_size", 20.0),
            ("text_b", 1.0), ("text_g", 1.0), ("text_r", 1.0)]

def parameters(values=DEFAULTS, kind="Parameters"):
    return tree(kind, children=[param(pid, v) for pid, v in values])

def blob(text, tree_bytes):
    return (text.encode("utf-8") if isinstance(text, str) else text) + b"\0" + tree_bytes

def juce_trailer(bypass):
    private = tree("JUCEPrivateData", [("Bypass", bypass)])
    return b"\0" * 8 + private + struct.pack("<q", len(private)) + b"JUCEPrivateData"

def trailer_around(private):
    return b"\0" * 8 + private + struct.pack("<q", len(private)) + b"JUCEPrivateData"

def private_data_with_bypass(value_bytes):
    return b"JUCEPrivateData\0" + compressed_int(1) + b"Bypass\0" + value_bytes + compressed_int(0)

def tree_nested(depth):
    return (b"a\0\x00\x01\x01" * (depth - 1)) + b"a\0\x00\x00"

def array_nested(depth):
    # Worked out from the inside: each level's size holds the levels inside it.
    sizes = [0]
    for _ in range(depth):
        sizes.append(1 + 2 + len(compressed_int(sizes[-1])) + sizes[-1])
    return b"".join(compressed_int(sizes[level]) + b"\x07\x01\x01" for level in range(depth, 0, -1)) + b"\x00"

def wide_words(text):
    """A note of words in a restored state 999 bytes long, which the text layout fuzzer shows at the
    largest font height; what follows the note is no parameter tree."""
    data = text.encode("utf-8") + b"\0"
    return data + b"x" * (999 - len(data))

SEEDS = {
    "empty-note": blob("", parameters()),
    "short-note": blob("Verse 2: bring the bass down\r\nGr\u00fc\u00dfe \U0001F39B\n", parameters(
        [("bg_b", 0.75), ("bg_g", 0.5), ("bg_r", 0.25), ("font_size", 36.0),
         ("text_b", 0.0), ("text_g", 1.0), ("text_r", 1.0)])),
    "long-note": blob("".join("line %d of the session log\n" % i for i in range(200)), parameters()),
    "no-data": b"",
    "no-zero-byte": b"just text",
    "text-zero-nothing": b"note\0",
    "text-zero-zero": b"note\0\0",
    "text-then-non-tree": b"note\0more text",
    "no-font-size": blob("n", parameters([v for v in DEFAULTS if v[0] != "font_size"])),
    "font-size-100": blob("n", parameters([("font_size", 100.0)])),
    "colour-off-grid": blob("n", parameters([("bg_r", 0.498)])),
    "duplicate-ids": blob("n", parameters([("font_size", 30.0), ("font_size", 40.0)])),
    "unknown-child": blob("n", tree("Parameters", children=[param("font_size", 30.0),
                                                            tree("FUTURE", [("id", "later"), ("value", 7)])])),
    "other-value-types": blob("n", tree("Parameters", children=[
        param("text_r", 1), param("text_g", "0.5"), param("text_b", True), param("bg_r", [0.1, 0.2]),
        param("bg_g", b"\x01\x02"), param("bg_b", "nan"), param("font_size", float("nan"))])),
    "huge-property-count": b"x\0P\0\x04\xff\xff\xff\x7f",
    "huge-child-count": b"x\0P\0\x00\x04\xff\xff\xff\x7f",
    # The rest of the huge counts, each 2^31 - 1 in a handful of bytes, and nesting far past the depth
    # limit (cut to 64 KiB, the longest input the fuzzer runs); each must take well under a second.
    "huge-counts-child-property": b"x\0P\0\x00\x01\x01C\0\x04\xff\xff\xff\x7f",
    "huge-counts-value-size": b"x\0P\0\x00\x01\x01C\0\x01\x01i\0\x04\xff\xff\xff\x7f",
    "huge-counts-array-length": b"x\0P\0\x01\x01a\0\x01\x0c\x07\x04\xff\xff\xff\x7f",
    "huge-counts-binary-size": b"x\0P\0\x01\x01b\0\x04\xff\xff\xff\x7f\x08",
    "deep-nesting": (b"x\0" + b"P\0\x00\x01\x01" * 20000)[:65536],
    # Many distinct names, each a sorted insert into JUCE's string pool: the reader refuses a tree
    # past its limits on nodes, properties and name length, and stops reading there.
    "many-distinct-property-names": b"x\0P\0" + compressed_int(6000)
                                    + b"".join(b"n%07d\0\0" % i for i in range(6000)) + b"\0",
    "many-distinct-type-names": b"x\0P\0\0" + compressed_int(5000)
                                + b"".join(b"T%07d\0\0\0" % i for i in range(5000)),
    "long-names": blob("n", tree("P" * 300, [("n" * 300, 1)])),
    "negative-counts": b"x\0P\0\x84\xff\xff\xff\x7f\x84\x01\x00\x00\x00",
    "invalid-utf8": blob(b"C\xc0X\x91V \xed\xa0\x80 \xf0\x9f\x8e", parameters()),
    "with-juce-trailer": blob("n", parameters()) + juce_trailer(True),
    # Trailers that JUCE's VST3 client once read outside the state by (the VST3 state fuzzer's
    # seeds; to the processor's fuzzer they are text): a size field beyond the state, the smallest
    # such state found (33 bytes), and private data whose counts the data cannot hold.
    "vst3-trailer-size-beyond-the-state": blob("n", parameters()) + b"\0" * 8 + tree("JUCEPrivateData")
                                          + struct.pack("<q", 1 << 40) + b"JUCEPrivateData",
    "regression-vst3-trailer-33-bytes": b"x" + b"\0" * 10 + b"\x10" + b"\0" * 6 + b"JUCEPrivateData",
    "vst3-trailer-huge-property-count": blob("n", parameters()) + b"\0" * 8
                                        + b"JUCEPrivateData\0\x04\xff\xff\xff\x7f"
                                        + struct.pack("<q", 21) + b"JUCEPrivateData",
    # Trailers whose private data JUCE's reader once called itself for at every level (a stack
    # overflow of the host at 100,000 levels, time in the square of the depth below that), or
    # whose array length or binary size the data cannot hold.
    "vst3-trailer-tree-nested-12000-deep": blob("n", parameters()) + trailer_around(tree_nested(12000)),
    "vst3-trailer-array-nested-8000-deep": blob("n", parameters())
                                           + trailer_around(private_data_with_bypass(array_nested(8000))),
    "vst3-trailer-huge-array-length": blob("n", parameters()) + trailer_around(
        private_data_with_bypass(compressed_int(6) + b"\x07" + compressed_int(0x7FFFFFFF))),
    "vst3-trailer-huge-binary-size": blob("n", parameters()) + trailer_around(
        private_data_with_bypass(compressed_int(0x7FFFFFFF) + b"\x08" + b"12")),
    # Names, a type and a string value that end inside a UTF-8 sequence.
    "vst3-trailer-truncated-utf8": blob("n", parameters()) + trailer_around(
        b"\xf0\0" + compressed_int(2) + b"\xe2\x82\0" + compressed_int(3) + b"\x05\xf0\0"
        + b"Bypass\0" + compressed_int(5) + b"\x05 1\xf4\0" + compressed_int(0)),
    # Words far wider than the text layout fuzzer's narrow box, in scripts no font here has, at the
    # largest font height (the fuzzer takes it from the input's length): the box once shaped all of
    # the rest of such a word for each of its lines, and took 14 and 23 seconds over them.
    "regression-text-layout-wide-cjk-and-devanagari": wide_words(
        "".join(chr(0x4E00 + i * 37) if i % 3 else chr(0x0915 + i % 30) for i in range(256))
        + " " + "".join(chr(0x0710 + i % 30) for i in range(40))),
    "regression-text-layout-wide-syriac-and-thaana": wide_words(
        " ".join(w if k == 0 else w[::-1] for k, w in enumerate(
            ["".join(chr(0x0710 + i % 30) if i % 2 else chr(0x0780 + i % 40) for i in range(249))] * 2))),
}

def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(SEEDS), folder), file=sys.stderr)

if __name__ == "__main__":
    main()
