"""The plug-in's saved state as the test scripts read and change it: the notes as UTF-8, a zero byte,
then the parameter tree in JUCE's binary form; and JUCE's base-64 form, in which JUCE's LV2 client
hands that state to a host as a string."""
import struct


# ---- The component's state: the notes as UTF-8, a zero byte, the parameter tree, JUCE's trailer --

def read_compressed_int(data, at):
    size = data[at] & 0x7f
    value = int.from_bytes(data[at + 1:at + 1 + size], "little")
    return (-value if data[at] & 0x80 else value), at + 1 + size


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8"), end + 1


def read_tree(data, at):
    """One node of JUCE's binary tree form: (type, properties, children), and where it ends. A number
    property is (value, where its 8 bytes lie), so that it can be changed in place."""
    node_type, at = read_string(data, at)
    count, at = read_compressed_int(data, at)
    properties = {}
    for _ in range(count):
        name, at = read_string(data, at)
        size, at = read_compressed_int(data, at)
        marker, payload = data[at], data[at + 1:at + size]
        if marker == 4:
            properties[name] = (struct.unpack("<d", payload)[0], at + 1)
        elif marker == 5:
            properties[name] = payload.rstrip(b"\0").decode("utf-8")
        at += size
    children_count, at = read_compressed_int(data, at)
    children = []
    for _ in range(children_count):
        child, at = read_tree(data, at)
        children.append(child)
    return (node_type, properties, children), at


def parameter_nodes(blob):
    """The notes' bytes, and each parameter's (value, offset) by ID, of the plug-in's blob."""
    end = blob.index(b"\0")
    (node_type, _, children), _ = read_tree(blob, end + 1)
    assert node_type == "Parameters", node_type
    return blob[:end], {p["id"]: p["value"] for _, p, _ in children if "value" in p}


def notes_and_parameters(blob):
    notes, nodes = parameter_nodes(blob)
    return notes, {name: value for name, (value, _) in nodes.items()}


def with_note(blob, note):
    """The blob with other notes, and the parameter tree as it was."""
    return note + blob[blob.index(b"\0"):]


def with_parameter(blob, parameter_id, value):
    notes, nodes = parameter_nodes(blob)
    changed = bytearray(blob)
    struct.pack_into("<d", changed, nodes[parameter_id][1], value)
    return bytes(changed)


# ---- JUCE's base-64 form: the byte count, a dot, then 6 bits a character, least significant first --

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, characters = text.split(".", 1)
    value = 0
    for i, character in enumerate(characters):
        value |= JUCE_BASE64.index(character) << (6 * i)
    return value.to_bytes(int(size), "little")


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
