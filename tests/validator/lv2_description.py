#!/usr/bin/env python3
"""Checks what LV2 hosts read of the plug-in from the bundle's dsp.ttl, as N-Triples from Debian's sordi
(the Turtle reader lilv, and so most LV2 hosts, are built on): the values of every float parameter are
float literals, the plug-in is a utility with a one-line description and its licence, and its
maintainer has no web site or mail address that is the file itself.

Usage: lv2_description.py BUNDLE
"""
import os
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
DOAP = "http://usefulinc.com/ns/doap#"
FOAF = "http://xmlns.com/foaf/0.1/"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
RDFS_RANGE = "http://www.w3.org/2000/01/rdf-schema#range"
ATOM_FLOAT = "http://lv2plug.in/ns/ext/atom#Float"
XSD = "http://www.w3.org/2001/XMLSchema#"
FLOAT_TYPES = {XSD + "decimal", XSD + "double", XSD + "float"}
PLUGIN_URI = "https://kelmiro.example/plugins/parchwillow"
LICENCE = "http://spdx.org/licenses/AGPL-3.0-or-later"

# <subject> <predicate> object . -- the object an IRI, a blank node or a literal with its datatype.
TRIPLE = re.compile(r'^(<[^>]*>|_:\S+) <([^>]*)> (<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@\S+)?) \.$')


def triples(path):
    base = "file://" + os.path.abspath(path)
    output = subprocess.run(["sordi", "-o", "ntriples", path, base], check=True, capture_output=True,
                            text=True).stdout
    for line in output.splitlines():
        match = TRIPLE.match(line)
        if not match:
            raise SystemExit(f"FAIL: sordi wrote a line this check cannot read: {line}")
        yield match.group(1).strip("<>"), match.group(2), match.group(3)


def literal(obj):
    """(text, datatype) of a literal object; datatype None for a plain string."""
    match = re.match(r'^"((?:[^"\\]|\\.)*)"(?:\^\^<([^>]*)>)?', obj)
    return (match.group(1), match.group(2)) if match else (None, None)


def main():
    dsp = os.path.join(sys.argv[1], "dsp.ttl")
    graph = list(triples(dsp))
    file_uri = "<file://" + os.path.abspath(dsp) + ">"
    objects = lambda s, p: [o for (ts, tp, o) in graph if ts == s and tp == p]
    problems = []

    floats = sorted(s for (s, p, o) in graph if p == RDFS_RANGE and o == f"<{ATOM_FLOAT}>")
    if len(floats) != 7:
        problems.append(f"expected the 7 float parameters, found {len(floats)}")
    for parameter in floats:
        for bound in ("default", "minimum", "maximum"):
            values = objects(parameter, LV2 + bound)
            datatypes = [literal(v)[1] for v in values]
            if len(values) != 1 or datatypes[0] not in FLOAT_TYPES:
                problems.append(f"{parameter} lv2:{bound} is {values}, not one float literal")

    types = objects(PLUGIN_URI, RDF_TYPE)
    if f"<{LV2}UtilityPlugin>" not in types:
        problems.append(f"the plug-in's types are {types}, without lv2:UtilityPlugin")
    if objects(PLUGIN_URI, DOAP + "license") != [f"<{LICENCE}>"]:
        problems.append(f"doap:license is {objects(PLUGIN_URI, DOAP + 'license')}, not <{LICENCE}>")
    for prop in ("shortdesc", "description", "name"):
        texts = [literal(o)[0] for o in objects(PLUGIN_URI, DOAP + prop)]
        if len(texts) != 1 or not texts[0]:
            problems.append(f"doap:{prop} is {texts}, not one text")

    for maintainer in objects(PLUGIN_URI, DOAP + "maintainer"):
        for prop in ("mbox", "homepage"):
            for value in objects(maintainer, FOAF + prop):
                if value == file_uri or not value.startswith("<") or value == "<>":
                    problems.append(f"the maintainer's foaf:{prop} is {value}")
                elif prop == "mbox" and not value.startswith("<mailto:"):
                    problems.append(f"the maintainer's foaf:mbox {value} is no mailto: URI")

    for problem in problems:
        print("FAIL:", problem)
    if problems:
        return 1
    print(f"PASS: {len(floats)} float parameters with float values; a utility plug-in with its short description"
          " and licence; no empty maintainer address")
    return 0


if __name__ == "__main__":
    sys.exit(main())
