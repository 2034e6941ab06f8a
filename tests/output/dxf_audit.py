"""Reads a DXF file with ezdxf, audits it and prints what it found.

Usage: dxf_audit.py FILE
Prints "entities N layers A,B,..." and exits 0 when the file reads and the audit finds no error
and has nothing to fix; otherwise prints the problems and exits 1.
"""
import sys

import ezdxf


def main(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any reading failure is a failed check
        print("cannot read:", error)
        return 1
    auditor = doc.audit()
    problems = [e.message for e in auditor.errors] + [f.message for f in auditor.fixes]
    if problems:
        print("audit:", "; ".join(problems))
        return 1
    entities = list(doc.modelspace())
    for entity in entities:
        if entity.dxftype() != "POLYLINE" or not entity.is_closed:
            print("unexpected entity", entity.dxftype())
            return 1
    layers = sorted({e.dxf.layer for e in entities})
    vertices = sum(len(e.vertices) for e in entities)
    print("entities", len(entities), "vertices", vertices, "layers", ",".join(layers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
