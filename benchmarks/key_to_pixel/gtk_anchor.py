#!/usr/bin/env python3
"""The desktop's own text field beside the plug-in's window, for the key-to-pixel benchmark: a GTK 3
GtkTextView holding the same note, wrapped at word and character boundaries, in a 500 x 400 window
at (520, 0), its caret at the character the benchmark names and not blinking (the plug-in's blink is
masked instead). Prints "window ID" once it shows; ends when its standard input closes.

    gtk_anchor.py NOTE_FILE CARET_CHARACTER"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401  (GdkX11 gives the window its X id)


def main():
    note_file, caret = sys.argv[1], int(sys.argv[2])
    with open(note_file, encoding="utf-8", newline="") as f:
        note = f.read()

    Gtk.Settings.get_default().set_property("gtk-cursor-blink", False)
    window = Gtk.Window(title="anchor")
    window.set_default_size(500, 400)
    window.move(520, 0)
    scrolled = Gtk.ScrolledWindow()
    view = Gtk.TextView()
    view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
    view.set_left_margin(4)
    view.set_right_margin(4)
    css = Gtk.CssProvider()
    css.load_from_data(b"textview { font: 15px 'DejaVu Sans'; }")
    view.get_style_context().add_provider(css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    buffer = view.get_buffer()
    buffer.set_text(note)
    buffer.place_cursor(buffer.get_iter_at_offset(caret))
    scrolled.add(view)
    window.add(scrolled)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    view.grab_focus()

    def shown():
        view.scroll_to_mark(buffer.get_insert(), 0.0, False, 0.0, 0.0)
        print("window", window.get_window().get_xid(), flush=True)
        return False

    def stdin_closed(*_):
        Gtk.main_quit()
        return False

    GLib.timeout_add(500, shown)
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, stdin_closed)
    Gtk.main()


if __name__ == "__main__":
    main()
