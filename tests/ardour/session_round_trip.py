#!/usr/bin/env python3
"""Parchwillow in a real DAW: Ardour's headless session tool (ardour7-lua) keeps the notes and the
parameters through saves and fresh processes.

1. A fresh Ardour creates a session with Parchwillow on a track, sets the font size through Ardour
   (normalised 0.5: 40 points) and saves.
2. The known note (non-ASCII, LF and CR LF line breaks) goes into the plug-in's chunk in the session
   file, as a user's typing would have put it there (a headless Ardour cannot type).
3. A fresh Ardour opens the session, sets the text's red channel through Ardour and saves: the chunk
   it writes comes from the plug-in, so it holds the note only if the plug-in restored it.
4. A fresh Ardour opens the session again, reads the two parameters back and saves once more.
After 3 and 4 the chunk's notes must be the note byte for byte, and the parameter tree and Ardour's
own values must hold both parameters.

Ardour scans and writes only inside WORK_DIR: its config, cache and data folders and its home.

Usage: session_round_trip.py BUNDLE.vst3 WORK_DIR
"""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys

NOTE = "Mix notes — bar 33: the snare is too loud\nВокал: 2:41 pitch ✓\r\n日本語のメモ 🎚\n\nend"
FONT_SIZE_INDEX, TEXT_RED_INDEX = 6, 0          # Ardour's parameter indices (the plug-in's order)
FONT_SIZE_NORMALISED, FONT_SIZE = 0.5, 40.0     # 8 + 0.5 * (72 - 8)
TEXT_RED = 0.25
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"
LUA = "ardour7-lua"


# ---- The chunk: Ardour stores a VST3 preset (header, the component's state, a chunk list) --------

def read_chunk(session_file):
    chunks = re.findall(r"<chunk>([^<]*)</chunk>", open(session_file, encoding="utf-8").read())
    if len(chunks) != 1:
        sys.exit(f"FAULT: {session_file} holds {len(chunks)} plug-in chunks, not one")
    data = base64.b64decode(chunks[0])
    assert data[:4] == b"VST3", "the chunk is not a VST3 preset"
    class_id = data[8:40]
    (list_offset,) = struct.unpack_from("<q", data, 40)
    assert data[list_offset:list_offset + 4] == b"List"
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    entries = {}
    for i in range(count):
        at = list_offset + 8 + 20 * i
        offset, size = struct.unpack_from("<qq", data, at + 4)
        entries[data[at:at + 4]] = data[offset:offset + size]
    return class_id, entries[b"Comp"]


def write_chunk(session_file, class_id, component_state):
    body = component_state
    data = b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", 48 + len(body)) + body
    data += b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(body))
    text = open(session_file, encoding="utf-8").read()
    text = re.sub(r"<chunk>[^<]*</chunk>", "<chunk>" + base64.b64encode(data).decode() + "</chunk>", text)
    open(session_file, "w", encoding="utf-8").write(text)


# ---- The component's state: the notes as UTF-8, a zero byte, the parameter tree, JUCE's trailer --

def read_compressed_int(data, at):
    size = data[at] & 0x7f
    value = int.from_bytes(data[at + 1:at + 1 + size], "little")
    return (-value if data[at] & 0x80 else value), at + 1 + size


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8"), end + 1


def read_tree(data, at):
    """One node of JUCE's binary tree form: (type, properties, children), and where it ends."""
    node_type, at = read_string(data, at)
    count, at = read_compressed_int(data, at)
    properties = {}
    for _ in range(count):
        name, at = read_string(data, at)
        size, at = read_compressed_int(data, at)
        marker, payload = data[at], data[at + 1:at + size]
        if marker == 4:
            properties[name] = struct.unpack("<d", payload)[0]
        elif marker == 5:
            properties[name] = payload.rstrip(b"\0").decode("utf-8")
        at += size
    children_count, at = read_compressed_int(data, at)
    children = []
    for _ in range(children_count):
        child, at = read_tree(data, at)
        children.append(child)
    return (node_type, properties, children), at


def notes_and_parameters(component_state):
    end = component_state.index(b"\0")
    (node_type, _, children), _ = read_tree(component_state, end + 1)
    assert node_type == "Parameters", node_type
    return component_state[:end], {p["id"]: p["value"] for _, p, _ in children}


# ---- Ardour ---------------------------------------------------------------------------------------

def ardour(work, script, environment):
    path = os.path.join(work, "step.lua")
    open(path, "w").write(script)
    result = subprocess.run([LUA, path], env=environment, capture_output=True, text=True, timeout=300)
    print(result.stdout + result.stderr)
    if result.returncode != 0 or "FAILED" in result.stdout:
        sys.exit(f"FAULT: Ardour's session tool ended with {result.returncode}")
    return result.stdout


def lua_session(work, body, create=False):
    opening = (f'local s = create_session ("{work}/session", "notes", 48000)' if create
               else f'local s = load_session ("{work}/session", "notes")')
    return f"""
AudioEngine:set_backend ("None (Dummy)", "", "")
{opening}
if not s then print ("FAILED: no session") return end
{body}
s:save_state ("", false, false, false, false, false)
close_session ()
"""


def main(bundle, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "config", "ardour7"))
    environment = dict(os.environ,
                       HOME=os.path.join(work, "home"),
                       XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_CACHE_HOME=os.path.join(work, "cache"),
                       XDG_DATA_HOME=os.path.join(work, "data"))
    # The dummy audio backend (hidden by default), and the bundle's own folder as the VST3 path.
    with open(os.path.join(work, "config", "ardour7", "config"), "w") as config:
        config.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="{os.path.dirname(os.path.abspath(bundle))}"/>
  </Config>
</Ardour>
""")
    # Ardour scans plug-ins in a helper process and caches what it found; the session tool reads the cache.
    scan = subprocess.run([SCANNER, "--force", os.path.abspath(bundle)], capture_output=True, text=True,
                          env=dict(environment, LD_LIBRARY_PATH="/usr/lib/ardour7"), timeout=120)
    print(scan.stdout + scan.stderr)
    cached = [f for _, _, files in os.walk(os.path.join(work, "cache")) for f in files if f.endswith(".v3i")]
    if scan.returncode != 0 or not cached:
        sys.exit("FAULT: Ardour's VST3 scanner cached nothing in the test's cache folder")

    session_file = os.path.join(work, "session", "notes.ardour")
    ardour(work, lua_session(work, f"""
local track = s:new_audio_track (1, 2, nil, 1, "Notes", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, "Parchwillow", ARDOUR.PluginType.VST3, "")
if plugin:isnil () then print ("FAILED: Ardour does not know Parchwillow") return end
track:add_processor_by_index (plugin, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (plugin, {FONT_SIZE_INDEX}, {FONT_SIZE_NORMALISED})
""", create=True), environment)

    class_id, state = read_chunk(session_file)
    notes, parameters = notes_and_parameters(state)
    faults = []
    if parameters.get("font_size") != FONT_SIZE:
        faults.append(f"the first save's font size is {parameters.get('font_size')}, not {FONT_SIZE}")
    write_chunk(session_file, class_id, NOTE.encode("utf-8") + state[len(notes):])

    read_back = f"""
local plugin = s:route_by_name ("Notes"):nth_plugin (0)
if plugin:isnil () then print ("FAILED: the track lost its plug-in") return end
"""
    ardour(work, lua_session(work, read_back + f"""
ARDOUR.LuaAPI.set_processor_param (plugin, {TEXT_RED_INDEX}, {TEXT_RED})
"""), environment)
    first_reopen = read_chunk(session_file)[1]

    output = ardour(work, lua_session(work, read_back + f"""
print ("font size:", ARDOUR.LuaAPI.get_processor_param (plugin, {FONT_SIZE_INDEX}))
print ("text red:", ARDOUR.LuaAPI.get_processor_param (plugin, {TEXT_RED_INDEX}))
"""), environment)

    for name, state in (("the reopened session's save", first_reopen), ("the second reopening's save",
                                                                         read_chunk(session_file)[1])):
        notes, parameters = notes_and_parameters(state)
        if notes != NOTE.encode("utf-8"):
            faults.append(f"{name} holds the notes {notes!r}, not {NOTE.encode('utf-8')!r}")
        if parameters.get("font_size") != FONT_SIZE or parameters.get("text_r") != TEXT_RED:
            faults.append(f"{name} holds font size {parameters.get('font_size')} and text red "
                          f"{parameters.get('text_r')}, not {FONT_SIZE} and {TEXT_RED}")

    for label, expected in (("font size:", FONT_SIZE_NORMALISED), ("text red:", TEXT_RED)):
        seen = re.search(re.escape(label) + r"\s+(\S+)", output)
        if not seen or abs(float(seen.group(1)) - expected) > 1e-6:
            faults.append(f"Ardour reads back {label} {seen and seen.group(1)}, not {expected}")

    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
