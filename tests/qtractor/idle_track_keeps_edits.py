#!/usr/bin/env python3
"""Parchwillow's LV2 or VST3 plug-in in Qtractor's GUI, on a track that is idle: the transport stopped,
the track neither playing nor monitored, so that Qtractor does not run the plug-in. Each edit made in the
plug-in's window must still mark the session modified, and what Qtractor saves must hold it:

1. A fresh Qtractor opens a session whose one audio track holds Parchwillow; the transport plays for a
   moment and stops, so that the plug-in has seen the play head (a time stamp shows that Qtractor's engine
   really ran it), and the session is still unmodified. The plug-in's window is opened from the track list.
2. Typed notes (non-ASCII among them), a time stamp (Ctrl+T), an undo (Ctrl+Z), a middle-click paste of
   another application's selection (xclip's, after the notes' own selection was checked to be the one
   xclip reads), a click on the font size slider and a colour picked each mark the session modified; Ctrl+S in Qtractor's main window saves it,
   and the saved state holds the notes and the parameters as they stand after each edit. The notes
   typed before the colour was picked show in it at once (read from the screen, and kept as a PNG).
3. More text typed, then File > Exit: Qtractor asks whether to save; the answer Save writes the session.
4. A fresh Qtractor opens the saved session: one more character typed and saved gives a state that holds
   everything from 3 and that character, and the parameters from 2.

Qtractor needs a JACK server (a dummy one with a private name here) and an ALSA sequencer; containers
have no /dev/snd/seq, so STAND_IN (tests/qtractor/alsa_seq_stand_in.c) is preloaded in its place. Qtractor
reads and writes only inside WORK_DIR. Needs an X display with a window manager, xdotool and xclip.
BUNDLE_DIR is the folder that holds the bundle of that format (Parchwillow.lv2 or Parchwillow.vst3).

Usage: idle_track_keeps_edits.py lv2|vst3 BUNDLE_DIR STAND_IN WORK_DIR
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from juce_state import juce_base64_decode, notes_and_parameters  # noqa: E402
from x11_window_image import grab  # noqa: E402

NOTE = "Kick too loud — café ✓"
PASTED = " + pasted ñ"
MORE = " then quit"
LAST = "!"
PLUGIN_URI = "https://kelmiro.example/plugins/parchwillow"

# Where things are in the windows, relative to each window (the same in Qtractor 0.9.31 and 1.5.4).
TRACK_LIST_PLUGIN = (185, 179)      # the plug-in's entry in the track's row of the main window
NOTES = (250, 150)                  # in the plug-in's window (JUCE lays it out at 500×400)
NOTES_BOX = (10, 10, 480, 345)      # the text box, with both pickers closed
FONT_SLIDER = (300, 375)
TEXT_COLOUR_BUTTON = (58, 375)
COLOUR_PICKED = (120, 200)          # inside the text colour picker, once it is open

CONFIG = """[AutoSave]
Enabled=false

[Default]
AutoMonitor=false
SessionDir={work}

[Options]
Display\\ConfirmRemove=false
Display\\StdoutCapture=false

[Plugins]
OpenEditor=true
QueryEditorType=false
"""

SESSION = """<!DOCTYPE qtractorSession>
<session name="notes" version="Qtractor 0.9.31">
 <properties>
  <directory>{directory}</directory>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <channels>2</channels>
    <auto-connect>1</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Track 1" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <monitor>0</monitor>
   </state>
   <plugins>
    <plugin type="{type}">
     <filename>{filename}</filename>
     <index>0</index>
     <label>Parchwillow</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
"""


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {timeout:.0f} s")
        time.sleep(0.1)


def xdotool(*arguments):
    # xdotool reads the text it types in its own locale's encoding: UTF-8, whatever Qtractor's locale.
    if subprocess.run(["xdotool", *arguments], env=dict(os.environ, LC_ALL="C.UTF-8")).returncode != 0:
        raise Failure(f"xdotool {' '.join(arguments)} failed")


def activate(window):
    """Gives a window the focus through the window manager, and waits until it has it."""
    def active():
        xdotool("windowactivate", window)
        time.sleep(0.2)
        return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip() == window
    wait_for(f"window {window} activated", active, 5)


def window_titles():
    """Qtractor's visible windows and their titles (as UTF-8, which xdotool's own search does not match)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "qtractor"],
                           capture_output=True, text=True).stdout.split()
    titles = {}
    for window in found:
        line = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], capture_output=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"), text=True, encoding="utf-8",
                              errors="replace").stdout
        match = re.search(r'= "(.*)"', line)
        if match:
            titles[window] = match.group(1)
    return titles


def window_titled(prefix):
    return next((w for w, t in window_titles().items() if t.startswith(prefix)), None)


class Qtractor:
    def __init__(self, work, environment, session_file):
        self.session_file = session_file
        self.log = open(os.path.join(work, "qtractor.log"), "ab")
        self.process = subprocess.Popen(["qtractor", session_file], cwd=work, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.main = wait_for("Qtractor's main window", lambda: self.running() and window_titled(session_file), 30)

    def running(self):
        if self.process.poll() is not None:
            raise Failure(f"Qtractor ended with {self.process.returncode} (see {self.log.name})")
        return True

    def title(self):
        return window_titles().get(self.main, "")

    def is_modified(self):
        return "[modified]" in self.title()

    def in_main_window(self, *keys):
        activate(self.main)
        xdotool("key", "--delay", "100", *keys)

    def open_plugin_window(self):
        xdotool("mousemove", "--window", self.main, *map(str, TRACK_LIST_PLUGIN), "click", "--repeat", "2", "--delay", "80", "1")
        self.plugin = wait_for("the plug-in's window", lambda: window_titled("Parchwillow"))
        time.sleep(0.5)

    def click_in_plugin(self, at):
        # The plug-in's window is a window of its own, which the main window covers once activated.
        activate(self.plugin)
        xdotool("mousemove", "--window", self.plugin, *map(str, at), "click", "1")
        time.sleep(0.3)

    def in_plugin(self, *keys):
        xdotool("key", "--delay", "60", *keys)

    def type_in_plugin(self, text):
        # xdotool types a character that the keymap lacks by binding it to a spare key for a moment.
        # The plug-in reads the key when Qtractor next idles its window, and Xlib looks the key up in
        # the server's keymap as it is then: a binding must outlast that, or the character is lost
        # (a real layout does not change under the user's keys). ASCII needs no binding.
        for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]", text):
            xdotool("type", "--delay", "60" if run.isascii() else "300", run)

    def edit_marks_modified(self, what):
        print(f"- {what}", flush=True)
        try:
            wait_for(f"Qtractor's title shows [modified] after {what}", self.is_modified, 5)
        except Failure as failure:
            raise Failure(f"{failure} (it reads \"{self.title()}\")") from None

    def save(self):
        before = os.path.getmtime(self.session_file)
        self.in_main_window("ctrl+s")
        try:
            wait_for("Ctrl+S in the main window saves", lambda: not self.is_modified()
                     and os.path.getmtime(self.session_file) != before, 10)
        except Failure as failure:
            raise Failure(f"{failure} (the title reads \"{self.title()}\")") from None
        return saved_state(self.session_file)

    def quit_saving(self):
        before = os.path.getmtime(self.session_file)
        self.in_main_window("alt+f", "x")    # File > Exit, which has no shortcut
        question = wait_for("Qtractor asks whether to save at File > Exit", lambda: window_titled("Warning"))
        activate(question)
        xdotool("key", "Return")
        wait_for("Qtractor ends after saving", lambda: self.process.poll() is not None, 20)
        if os.path.getmtime(self.session_file) == before:
            raise Failure("quitting with Save did not write the session")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def saved_state(session_file):
    """The notes and the parameters in the plug-in's state in a saved session: Qtractor keeps a
    plug-in's state as a config whose value is Qt's qCompress (a 4-byte size, then zlib), base-64
    encoded, of the VST3 component's state, or of lilv's Turtle for an LV2 state; JUCE's LV2 client
    stores the state in that as one string property (ending in "StateString"), in JUCE's base-64 form."""
    text = open(session_file, encoding="utf-8").read()
    configs = re.findall(r'<config [^>]*>([^<]*)</config>', text)   # Qt writes the attributes in any order
    if len(configs) != 1:
        raise Failure(f"the saved session holds {len(configs)} plug-in state configs, not one")
    state = zlib.decompress(base64.b64decode("".join(configs[0].split()))[4:])
    if FORMAT == "vst3":
        blob = state
    else:
        encoded = re.findall(r'StateString>\s*"([^"]*)"', state.decode("utf-8"))
        if len(encoded) != 1:
            raise Failure(f"the plug-in's state in the saved session holds {len(encoded)} JUCE state strings, not one")
        blob = juce_base64_decode(encoded[0])
    notes, parameters = notes_and_parameters(blob)
    return notes.decode("utf-8"), parameters


def expect(faults, what, actual, expected):
    if actual != expected:
        faults.append(f"{what}: {actual!r}, not {expected!r}")


def start_jack(work, environment):
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", environment["JACK_DEFAULT_SERVER"], "-d", "dummy",
                              "-r", "48000", "-p", "1024"], env=environment,
                             stdout=open(os.path.join(work, "jackd.log"), "wb"), stderr=subprocess.STDOUT)
    wait_for("the dummy JACK server", lambda: jackd.poll() is None and subprocess.run(
        ["jack_lsp"], env=environment, capture_output=True).returncode == 0, 20)
    return jackd


def prepare(work, bundle_dir, stand_in):
    shutil.rmtree(work, ignore_errors=True)
    home, session_dir = os.path.join(work, "home"), os.path.join(work, "session")
    for folder in (os.path.join(home, ".config", "rncbc.org"), os.path.join(work, "run"), session_dir):
        os.makedirs(folder, mode=0o700)
    with open(os.path.join(home, ".config", "rncbc.org", "Qtractor.conf"), "w") as config:
        config.write(CONFIG.format(work=work))
    session_file = os.path.join(session_dir, "notes.qtr")
    with open(session_file, "w", encoding="utf-8") as session:
        if FORMAT == "vst3":
            plugin_type, filename = "VST3", os.path.join(bundle_dir, "Parchwillow.vst3", "Contents", "x86_64-linux", "Parchwillow.so")
        else:
            plugin_type, filename = "LV2", PLUGIN_URI
        session.write(SESSION.format(directory=session_dir, type=plugin_type, filename=filename))
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_RUNTIME_DIR=os.path.join(work, "run"), LV2_PATH=bundle_dir, VST3_PATH=bundle_dir, LD_PRELOAD=stand_in,
                       JACK_DEFAULT_SERVER=f"parchwillow-qtractor-{os.getpid()}", JACK_NO_START_SERVER="1",
                       JACK_NO_AUDIO_RESERVATION="1")
    return session_file, environment


def edit_and_save(qtractor, faults):
    qtractor.open_plugin_window()
    # A moment of play: the plug-in runs and sees the play head; stopping leaves the track idle.
    qtractor.in_main_window("space")
    time.sleep(1.5)
    qtractor.in_main_window("space")
    time.sleep(0.5)
    # The plug-in tells the host of its background colour's three parameters at each opening of its
    # window (the first opening moves the default onto the colour grid); Qtractor's VST3 host, which
    # sees no gestures, marks its session modified for them, its LV2 host does not.
    if qtractor.is_modified() and FORMAT == "lv2":
        faults.append("opening the plug-in's window, playing and stopping marked the session modified")

    qtractor.click_in_plugin(NOTES)
    qtractor.type_in_plugin(NOTE)
    qtractor.edit_marks_modified("typing")
    expect(faults, "notes saved after typing", qtractor.save()[0], NOTE)

    qtractor.click_in_plugin(NOTES)
    qtractor.in_plugin("ctrl+End", "ctrl+t")
    qtractor.edit_marks_modified("a time stamp")
    notes = qtractor.save()[0]
    if not re.fullmatch(re.escape(NOTE) + r"\[\d+\.\d+ \| \d+:\d\d\.\d\] ", notes):
        faults.append(f"notes saved after a time stamp: {notes!r} (no stamp of a play head that Qtractor ran)")

    qtractor.click_in_plugin(NOTES)
    qtractor.in_plugin("ctrl+z")
    qtractor.edit_marks_modified("an undo")
    expect(faults, "notes saved after an undo", qtractor.save()[0], NOTE)

    # The notes' selection is the desktop's; a middle click pastes another application's at the click.
    qtractor.click_in_plugin(NOTES)
    qtractor.in_plugin("ctrl+a")
    selected = subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True).stdout.decode("utf-8", "replace")
    expect(faults, "the desktop's selection after Ctrl+A in the notes", selected, NOTE)
    qtractor.click_in_plugin(NOTES)
    subprocess.run(["xclip", "-i", "-selection", "primary", "-loops", "1"], input=PASTED.encode(), check=True)
    xdotool("mousemove", "--window", qtractor.plugin, *map(str, NOTES), "click", "2")
    qtractor.edit_marks_modified("a middle-click paste")
    expect(faults, "notes saved after a middle-click paste", qtractor.save()[0], NOTE + PASTED)

    qtractor.click_in_plugin(FONT_SLIDER)
    qtractor.edit_marks_modified("a click on the font size slider")
    font_size = qtractor.save()[1].get("font_size")
    if font_size == 20.0:
        faults.append("the font size saved after the slider was moved is still 20")

    qtractor.click_in_plugin(TEXT_COLOUR_BUTTON)
    qtractor.click_in_plugin(COLOUR_PICKED)
    qtractor.edit_marks_modified("a colour picked")
    parameters = qtractor.save()[1]
    if (parameters.get("text_r"), parameters.get("text_g"), parameters.get("text_b")) == (1.0, 1.0, 1.0):
        faults.append("the text colour saved after a colour was picked is still white")
    qtractor.click_in_plugin(TEXT_COLOUR_BUTTON)
    text_is_shown_in_the_picked_colour(qtractor, parameters, faults)

    qtractor.click_in_plugin(NOTES)
    qtractor.in_plugin("ctrl+End")
    qtractor.type_in_plugin(MORE)
    qtractor.edit_marks_modified("typing more")
    qtractor.quit_saving()
    return parameters


def text_is_shown_in_the_picked_colour(qtractor, parameters, faults):
    """The notes typed before the pick show in the picked colour, with no text left white."""
    picked = tuple(int(255 * parameters.get(f"text_{c}", 1.0)) for c in "rgb")
    near = lambda p, c: all(abs(a - b) <= 2 for a, b in zip(p, c))

    time.sleep(0.5)
    image = grab(qtractor.plugin)
    in_picked = image.count(NOTES_BOX, lambda p: near(p, picked))
    white = image.count(NOTES_BOX, lambda p: min(p) > 245 and not near(p, picked))
    image.write_png(os.path.join(os.path.dirname(qtractor.session_file), "window-after-a-colour-pick.png"))
    print(f"  the notes after the pick: {in_picked} pixels in the picked colour {picked}, {white} white", flush=True)
    if in_picked < 30 or white > 0:
        faults.append(f"after a colour was picked the notes show {in_picked} pixels in it and {white} white ones")


def main(bundle_dir, stand_in, work):
    work = os.path.abspath(work)
    session_file, environment = prepare(work, os.path.abspath(bundle_dir), stand_in)
    jackd = start_jack(work, environment)
    faults, qtractor = [], None
    try:
        qtractor = Qtractor(work, environment, session_file)
        parameters = edit_and_save(qtractor, faults)
        qtractor.close()

        qtractor = Qtractor(work, environment, session_file)
        qtractor.open_plugin_window()
        if qtractor.is_modified() and FORMAT == "lv2":
            faults.append("opening the plug-in's window in the reopened session marked it modified")
        qtractor.click_in_plugin(NOTES)
        qtractor.in_plugin("ctrl+End")
        qtractor.type_in_plugin(LAST)
        qtractor.edit_marks_modified("typing after reopening")
        notes, reopened_parameters = qtractor.save()
        expect(faults, "notes saved by a fresh Qtractor", notes, NOTE + PASTED + MORE + LAST)
        expect(faults, "parameters saved by a fresh Qtractor", reopened_parameters, parameters)
    except Failure as failure:
        faults.append(str(failure))
    finally:
        if qtractor is not None:
            qtractor.close()
        jackd.terminate()
        jackd.wait()

    for fault in faults:
        print("FAULT:", fault)
    if faults:
        sys.exit(1)
    print(f"Qtractor kept every edit made on an idle track ({FORMAT})")


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] not in ("lv2", "vst3"):
        sys.exit(__doc__)
    FORMAT = sys.argv[1]
    main(*sys.argv[2:])
