#!/usr/bin/env python3
"""Writes the areas.toml files of Maximus NG that the benchmarks of scripts/bench read.

  make_ng_areas.py areas N DIVISIONS FILE   N areas spread over DIVISIONS divisions
  make_ng_areas.py keys N FILE              one area with N keys more than the BBS knows
  make_ng_areas.py divisions N FILE         N divisions with one area each
  make_ng_areas.py empty N FILE             N [[area]] tables without a key

Every file is one TOML 1.0 reads, so every mode reads it to its end.
"""
import sys


def area(out, i, division):
    out.write(
        f'[[area]]\nname = "area{i:07d}"\ndescription = "Area {i}"\nacs = "Normal"\n'
        f'division = "{division}"\ndownload = "files/area{i:07d}"\nupload = "upload"\n'
        f'filelist = ""\nbarricade = ""\ntypes = []\n\n')


def division(out, key):
    out.write(
        f'[[division]]\nname = "{key}"\nkey = "{key}"\ndescription = "Division {key}"\n'
        f'acs = "Normal"\ndisplay_file = ""\nlevel = 0\n\n')


def main(argv):
    shape, path = argv[1], argv[-1]
    with open(path, "w", buffering=1 << 20) as out:
        if shape == "areas":
            count, divisions = int(argv[2]), int(argv[3])
            for d in range(divisions):
                division(out, f"div{d:05d}")
            for i in range(count):
                area(out, i, f"div{i % divisions:05d}" if divisions else "")
        elif shape == "keys":
            count = int(argv[2])
            out.write('[[area]]\nname = "wide"\ndescription = "An area of many keys"\n'
                      'download = "files/wide"\n')
            for i in range(count):
                out.write(f'key{i:08d} = "value {i}"\n')
        elif shape == "divisions":
            count = int(argv[2])
            for d in range(count):
                division(out, f"div{d:07d}")
            for i in range(count):
                area(out, i, f"div{i:07d}")
        elif shape == "empty":
            out.write("[[area]]\n" * int(argv[2]))
        else:
            sys.exit(f"unknown shape {shape}")


if __name__ == "__main__":
    main(sys.argv)
