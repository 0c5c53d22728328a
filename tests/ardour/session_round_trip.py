#!/usr/bin/env python3
"""Parchwillow in a real DAW: Ardour's headless session tool (ardour7-lua on Debian 12, ardour8-lua on
Debian 13) keeps the notes and the parameters through saves and fresh processes, for the VST3 and for
the LV2 plug-in.

VST3 (the plug-in's state is a chunk in the session file, a VST3 preset holding the component state):
1. A fresh Ardour creates a session with Parchwillow on a track, sets the font size through Ardour
   (normalised 0.5: 40 points) and saves.
2. The known note (non-ASCII, LF and CR LF line breaks) goes into the plug-in's chunk in the session
   file, as a user's typing would have put it there (a headless Ardour cannot type).
3. A fresh Ardour opens the session, sets the text's red channel through Ardour and saves: the chunk
   it writes comes from the plug-in, so it holds the note only if the plug-in restored it.
4. A fresh Ardour opens the session again, reads the two parameters back and saves once more.
After 3 and 4 the chunk's notes must be the note byte for byte, and the parameter tree and Ardour's
own values must hold both parameters.

LV2 (the plug-in's state is a Turtle file in the session's plugins folder, which Ardour writes with
lilv; JUCE's LV2 client keeps its state there as one string in JUCE's base-64 form). Ardour 7 gives
its Lua scripts no access to the LV2 parameters that JUCE declares (patch properties, not control
ports), so the font size travels in the state: 1. the session is created and saved; 2. the note and
a font size of 40 go into the stored state; 3. and 4. two fresh Ardour processes open and save it.
After 3 and 4 the stored state must hold the note byte for byte and the font size. With Ardour 8,
5. a fresh Ardour reads the font size through Ardour's property control, sets the text's green
channel there, reads it back and saves: Ardour must show both, and the saved state must hold both.

Ardour scans and writes only inside WORK_DIR: its config, cache and data folders and its home.

Usage: session_round_trip.py vst3|lv2 BUNDLE WORK_DIR ARDOUR_LUA   (the path of ardourN-lua)
"""
import base64
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from juce_state import (juce_base64_decode, juce_base64_encode, notes_and_parameters,  # noqa: E402
                        with_note, with_parameter)

NOTE = "Mix notes — bar 33: the snare is too loud\nВокал: 2:41 pitch ✓\r\n日本語のメモ 🎚\n\nend"
FONT_SIZE_INDEX, TEXT_RED_INDEX = 6, 0          # Ardour's parameter indices (the plug-in's order)
FONT_SIZE_NORMALISED, FONT_SIZE = 0.5, 40.0     # 8 + 0.5 * (72 - 8)
TEXT_RED = 0.25
TEXT_GREEN = 0.5
PLUGIN_URI = "https://kelmiro.example/plugins/parchwillow"
# Set by main() from the session tool's name: Debian 12 has Ardour 7, Debian 13 Ardour 8, each with
# its folders named for its major version.
LUA = "ardour7-lua"
ARDOUR = "ardour7"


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
    """Puts a VST3 preset holding this component state in place of the session's chunk."""
    body = component_state
    data = b"VST3" + struct.pack("<i", 1) + class_id + struct.pack("<q", 48 + len(body)) + body
    data += b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", 48, len(body))
    text = open(session_file, encoding="utf-8").read()
    text = re.sub(r"<chunk>[^<]*</chunk>", "<chunk>" + base64.b64encode(data).decode() + "</chunk>", text)
    open(session_file, "w", encoding="utf-8").write(text)


# ---- The LV2 state: Ardour keeps it in plugins/<id>/<state-dir>/state.ttl, the session file names
#      the folder; JUCE's client stores the blob as the one string property ending in "StateString" --

LV2_NOTES = re.compile(r'(StateString>?\s*")([^"]*)(")')


def lv2_state_file(session_dir):
    session = open(os.path.join(session_dir, "notes.ardour"), encoding="utf-8").read()
    state_dirs = re.findall(r'<lv2 [^>]*state-dir="([^"]+)"', session)
    if len(state_dirs) != 1:
        sys.exit(f"FAULT: the session names {len(state_dirs)} LV2 state folders, not one")
    found = glob.glob(os.path.join(session_dir, "plugins", "*", state_dirs[0], "state.ttl"))
    if len(found) != 1:
        sys.exit(f"FAULT: expected one {state_dirs[0]}/state.ttl in the session's plugins folder, found {found}")
    return found[0]


def read_lv2_blob(session_dir):
    state = open(lv2_state_file(session_dir), encoding="utf-8").read()
    found = LV2_NOTES.findall(state)
    if len(found) != 1:
        sys.exit(f"FAULT: the LV2 state holds {len(found)} notes properties, not one:\n{state}")
    return juce_base64_decode(found[0][1].strip())


def write_lv2_blob(session_dir, blob, padding=""):
    path = lv2_state_file(session_dir)
    state = open(path, encoding="utf-8").read()
    encoded = juce_base64_encode(blob) + padding
    open(path, "w", encoding="utf-8").write(LV2_NOTES.sub(lambda m: m.group(1) + encoded + m.group(3), state))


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


def prepare(plugin_format, bundle, work):
    """Ardour's folders inside WORK_DIR, the dummy backend, and the bundle's folder as the only place
    Ardour finds plug-ins of its format. Returns the environment to run Ardour in."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "config", ARDOUR))
    environment = dict(os.environ,
                       HOME=os.path.join(work, "home"),
                       XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_CACHE_HOME=os.path.join(work, "cache"),
                       XDG_DATA_HOME=os.path.join(work, "data"))
    folder = os.path.dirname(os.path.abspath(bundle))
    vst3_path = f'\n    <Option name="plugin-path-vst3" value="{folder}"/>' if plugin_format == "vst3" else ""
    with open(os.path.join(work, "config", ARDOUR, "config"), "w") as config:
        config.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>{vst3_path}
  </Config>
</Ardour>
""")
    if plugin_format == "lv2":
        # Ardour finds LV2 plug-ins through lilv, which searches LV2_PATH when it is set.
        environment["LV2_PATH"] = folder
        return environment

    # Ardour scans VST3 plug-ins in a helper process and caches what it found; the session tool reads the cache.
    # It takes the cache only if its modification time is later than the module's by a whole second
    # (it compares the seconds alone): a bundle built or copied in the second of the scan would be
    # scanned and then ignored.
    for module in glob.glob(os.path.join(bundle, "Contents", "*", "*.so")):
        while time.time() < int(os.path.getmtime(module)) + 1:
            time.sleep(0.1)
    scanner = f"/usr/lib/{ARDOUR}/ardour-vst3-scanner"
    scan = subprocess.run([scanner, "--force", os.path.abspath(bundle)], capture_output=True, text=True,
                          env=dict(environment, LD_LIBRARY_PATH=f"/usr/lib/{ARDOUR}"), timeout=120)
    print(scan.stdout + scan.stderr)
    cached = [f for _, _, files in os.walk(os.path.join(work, "cache")) for f in files if f.endswith(".v3i")]
    if scan.returncode != 0 or not cached:
        sys.exit("FAULT: Ardour's VST3 scanner cached nothing in the test's cache folder")
    return environment


def create_session(work, environment, plugin_type, parameters=""):
    ardour(work, lua_session(work, f"""
local track = s:new_audio_track (1, 2, nil, 1, "Notes", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, "Parchwillow", ARDOUR.PluginType.{plugin_type}, "")
if plugin:isnil () then print ("FAILED: Ardour does not know Parchwillow") return end
track:add_processor_by_index (plugin, 0, nil, true)
{parameters}
""", create=True), environment)


READ_BACK = """
local plugin = s:route_by_name ("Notes"):nth_plugin (0)
if plugin:isnil () then print ("FAILED: the track lost its plug-in") return end
"""


def expect_printed(output, expected, what, faults):
    """Each number a script printed after its label, as expected (Lua prints nil as nothing)."""
    for label, value in expected:
        seen = re.search(re.escape(label) + r"[ \t]+([-+.\deE]+)(?=\s)", output)
        number = float(seen.group(1)) if seen else None
        if number is None or abs(number - value) > 1e-6:
            faults.append(f"{what} {label} {number}, not {value}")


def check_saved(name, blob, faults, expected_parameters):
    notes, parameters = notes_and_parameters(blob)
    if notes != NOTE.encode("utf-8"):
        faults.append(f"{name} holds the notes {notes!r}, not {NOTE.encode('utf-8')!r}")
    for parameter_id, value in expected_parameters.items():
        if parameters.get(parameter_id) != value:
            faults.append(f"{name} holds {parameter_id} {parameters.get(parameter_id)}, not {value}")


def vst3_round_trip(bundle, work):
    environment = prepare("vst3", bundle, work)
    session_file = os.path.join(work, "session", "notes.ardour")
    create_session(work, environment, "VST3",
                   f"ARDOUR.LuaAPI.set_processor_param (plugin, {FONT_SIZE_INDEX}, {FONT_SIZE_NORMALISED})")

    class_id, state = read_chunk(session_file)
    faults = []
    if notes_and_parameters(state)[1].get("font_size") != FONT_SIZE:
        faults.append(f"the first save's font size is {notes_and_parameters(state)[1].get('font_size')}, not {FONT_SIZE}")
    write_chunk(session_file, class_id, with_note(state, NOTE.encode("utf-8")))

    ardour(work, lua_session(work, READ_BACK + f"""
ARDOUR.LuaAPI.set_processor_param (plugin, {TEXT_RED_INDEX}, {TEXT_RED})
"""), environment)
    first_reopen = read_chunk(session_file)[1]

    output = ardour(work, lua_session(work, READ_BACK + f"""
print ("font size:", ARDOUR.LuaAPI.get_processor_param (plugin, {FONT_SIZE_INDEX}))
print ("text red:", ARDOUR.LuaAPI.get_processor_param (plugin, {TEXT_RED_INDEX}))
"""), environment)

    expected = {"font_size": FONT_SIZE, "text_r": TEXT_RED}
    check_saved("the reopened session's save", first_reopen, faults, expected)
    check_saved("the second reopening's save", read_chunk(session_file)[1], faults, expected)

    expect_printed(output, (("font size:", FONT_SIZE_NORMALISED), ("text red:", TEXT_RED)), "Ardour reads back", faults)
    return faults


def lv2_state_dir(session_dir):
    return os.path.basename(os.path.dirname(lv2_state_file(session_dir)))


def lv2_round_trip(bundle, work):
    environment = prepare("lv2", bundle, work)
    session_dir = os.path.join(work, "session")
    create_session(work, environment, "LV2")

    blob = read_lv2_blob(session_dir)
    faults = []
    if notes_and_parameters(blob)[1].get("font_size") != 20.0:
        faults.append(f"the first save's font size is {notes_and_parameters(blob)[1].get('font_size')}, not 20")
    blob = with_parameter(with_note(blob, NOTE.encode("utf-8")), "font_size", FONT_SIZE)

    # Ardour writes a new state folder only when the plug-in's state differs from the one it loaded.
    # A space after the encoded blob, which JUCE's decoder passes over and its encoder never writes,
    # makes each stored state differ from what the plug-in saves back, so that every save below is
    # the plug-in's own.
    for name in ("the reopened session's save", "the second reopening's save"):
        write_lv2_blob(session_dir, blob, padding=" ")
        before = lv2_state_dir(session_dir)
        ardour(work, lua_session(work, READ_BACK), environment)
        if lv2_state_dir(session_dir) == before:
            faults.append(f"Ardour wrote no new plug-in state for {name}")
        blob = read_lv2_blob(session_dir)
        check_saved(name, blob, faults, {"font_size": FONT_SIZE})

    # Ardour 8's scripts reach the plug-in's parameters as Ardour's own controls do: Ardour asks for
    # their values (patch:Get) and reads the answers, and sets one with a patch:Set.
    if int(ARDOUR[len("ardour"):]) >= 8:
        output = ardour(work, lua_session(work, READ_BACK + f"""
local insert = plugin:to_insert ()
print ("font size:", ARDOUR.LuaAPI.get_plugin_insert_property (insert, "{PLUGIN_URI}:font_size"))
ARDOUR.LuaAPI.set_plugin_insert_property (insert, "{PLUGIN_URI}:text_g", {TEXT_GREEN})
print ("text green:", ARDOUR.LuaAPI.get_plugin_insert_property (insert, "{PLUGIN_URI}:text_g"))
"""), environment)
        expect_printed(output, (("font size:", FONT_SIZE), ("text green:", TEXT_GREEN)),
                       "Ardour shows the LV2 plug-in's", faults)
        check_saved("the save after Ardour set a parameter", read_lv2_blob(session_dir), faults,
                    {"font_size": FONT_SIZE, "text_g": TEXT_GREEN})
    return faults


def main(plugin_format, bundle, work, lua):
    global LUA, ARDOUR
    version = re.fullmatch(r"ardour(\d+)-lua", os.path.basename(lua))
    if not version:
        sys.exit(f"FAULT: {lua} is not an Ardour session tool (ardourN-lua)")
    LUA, ARDOUR = lua, "ardour" + version.group(1)
    faults = (vst3_round_trip if plugin_format == "vst3" else lv2_round_trip)(bundle, work)
    for fault in faults:
        print("FAULT:", fault)
    if not faults:
        print(f"PASS: the {plugin_format} plug-in's note and font size survived two reopenings in Ardour")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
