#!/usr/bin/env python3
"""Checks that every function the platform headers declare has a DOS
implementation in the DOS runtime library.

  check_platform.py <source dir> <libdos.a>

The headers are platform/*.h as platform/platform.h includes them; a function
is a top-level declaration "type name(...);". The library's defined functions
come from nm (demangled). Prints the missing ones and fails when there are any.
"""
import re
import subprocess
import sys


def declared(src):
    text = open(f'{src}/platform/platform.h').read()
    headers = re.findall(r'#include "platform/([a-z_]+\.h)"', text)
    names = {}
    for h in headers + ['platform.h']:
        body = open(f'{src}/platform/{h}').read()
        body = re.sub(r'//[^\n]*', '', body)
        body = re.sub(r'/\*.*?\*/', '', body, flags=re.S)
        for m in re.finditer(r'^[A-Za-z_][\w \t\*]*?[\s\*]([a-z_][a-z0-9_]*)\s*\(([^;{]*)\)\s*;',
                             body, flags=re.M):
            if m.group(1) == 'program_main':  # the core's, called by the start-up code
                continue
            names[m.group(1)] = h
    return names


def defined(lib):
    out = subprocess.run(['nm', '-C', '--defined-only', lib], capture_output=True, text=True,
                         check=True).stdout
    return {m.group(1) for m in re.finditer(r' [TW] (?:[\w:]+::)?([a-z_][a-z0-9_]*)\(', out)}


def main():
    src, lib = sys.argv[1], sys.argv[2]
    wanted, have = declared(src), defined(lib)
    missing = sorted((h, n) for n, h in wanted.items() if n not in have)
    for h, n in missing:
        print(f'platform/{h}: {n} has no DOS implementation in platform/dos')
    if missing:
        sys.exit(1)
    print(f'all {len(wanted)} platform functions have a DOS implementation')


if __name__ == '__main__':
    main()
