#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: one folder per target under
OUT (default build-fuzz/seeds), a few small inputs each that reach the
parts a fuzzer finds late from nothing (a whole profile, paste and modifier
keys, real PCX pictures, image chains, every script command).

    python3 scripts/fuzz_seeds.py [OUT]
    build-fuzz/tests/fuzz/fuzz_pcx -max_total_time=120 build-fuzz/corpus/pcx build-fuzz/seeds/pcx

libFuzzer reads the seeds and writes what it finds into the first folder.
"""
import os
import struct
import sys


def header(title, area_type, area_size, start, length, last, next_file=b"", load_all=0):
    return struct.pack(
        "<32sBIBBB24s16sIIBB6s16s16s",
        title, area_type, area_size, 1, 0, load_all, b"System BIOS", b"12/13/26-10:30",
        start, length, area_type, 0xFF if last else 0, b"FLASH", next_file, b"")


def rle(row):
    """PCX run-length encoding of one line."""
    out, i = bytearray(), 0
    while i < len(row):
        n = 1
        while i + n < len(row) and row[i + n] == row[i] and n < 63:
            n += 1
        if n > 1 or row[i] >= 0xC0:
            out += bytes([0xC0 | n, row[i]])
        else:
            out.append(row[i])
        i += n
    return bytes(out)


def pcx(bits, planes, width, height, pixel, palette256=False):
    bpl = (width * bits + 7) // 8
    bpl += bpl & 1
    colours = bytes((i * 17) % 256 for i in range(48))
    head = struct.pack("<BBBBHHHHHH48sBBHH58s", 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1,
                       72, 72, colours, 0, planes, bpl, 1, b"")
    data = bytearray()
    for y in range(height):
        for p in range(planes):
            line = bytearray(bpl)
            for x in range(width):
                v = pixel(x, y)
                if bits == 8:
                    line[x] = v & 0xFF
                elif (v >> p) & 1:
                    line[x // 8] |= 0x80 >> (x % 8)
            data += rle(bytes(line))
    if palette256:
        data += b"\x0C" + bytes((i * 7) % 256 for i in range(768))
    return head + bytes(data)


def framed(*pieces):
    """Terminal bytes as fuzz_term_input reads them: a control byte (length
    less one, time before the piece) in front of each piece of up to 32."""
    out = bytearray()
    for p in pieces:
        for i in range(0, len(p), 32):
            chunk = p[i:i + 32]
            out.append((len(chunk) - 1) | (1 << 5))
            out += chunk
    return bytes(out)


PROFILE = b"""; a machine with every section
[service]
present = yes
status = 0
version = 2
recovery = 0
system_id = AB12
id_kind = 1
[machine]
display = vga
floppies = 2
virtual86 = no
memory_kb = 460
[area 1]
type = 1
size = 131072
file = 1
reboot = 1
load_all = 0
name = System BIOS
contents = area1.bin
[area 2]
type = 4
size = 65536
name = Language Area ; a comment
contents = sub\\lang.bin
[area 3]
type = 3
size = 4096
load_all = 1
contents = B:\\AREA3.BIN
[faults]
area_info_fails = 3
read_fails = 2
prepare_status = 0
prepare_carry = no
reserve_kb = 4
before_reset = on
routine_size = 2048
erase_fails = 0
program_fails = 2
verify_fails = 3
disk_free_kb = 100
disk_write_limit = 70000
not_ready = B
read_res_str = RESERVED
kbc_busy_reads = 5000
"""

SCRIPT = b"""# every command once
key 1C0D
text Hello, World
bytes \\e[A\\e[1;5C\\x1b[200~pasted\\x1b[201~
click 5 10
down 6 11
move 7 12
up 7 12
ticks 18
shift 08
snap
key 011B
"""


def seeds():
    s = {}
    s["profile"] = [PROFILE, b"\xef\xbb\xbf" + PROFILE.replace(b"\n", b"\r\n"), b"[area 1]\nsize = 64\n"]
    s["term_input"] = [
        framed(b"\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;2P\x1b[1;5A\x1b[3;3~"),
        framed(b"\x1b[200~pasted text\r\nsecond line\x1b[201~"),
        framed(b"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<32;11;6M\x1b[<64;1;1M"),
        framed(b"\x1b[97;5u\x1b[57441;2u\x1b[57442;1:3u\x1b[27;5;9~\x1b[27;2;13~"),
        framed(b"\x1bx\x1b\t\x1b[25~\x1b[[A\x1b[Z\x03\x7f"),
    ]
    checker = lambda x, y: (x // 2 + y) % 16
    s["pcx"] = [
        b"\x01" + pcx(1, 4, 16, 4, checker),
        b"\x01" + pcx(1, 1, 24, 3, lambda x, y: (x + y) & 1),
        b"\x01" + pcx(8, 1, 8, 3, lambda x, y: x * 9 + y, palette256=True),
        b"\x01" + pcx(4, 1, 10, 2, checker),
        bytes([0x40, 0, 0, 15, 0, 3, 0, 0]) + bytes(range(48)) + bytes([0xC3, 0x11, 0x22]) * 20,
    ]
    data = bytes(i * 7 % 251 for i in range(256))
    s["tarnvik"] = [
        b"\x02" + header(b"Seed image", 1, 65536, 0, 256, True) + data,
        b"\x07C:\\IMAGE.BIO\x00" + header(b"Named", 1, 131072, 65536, 65536, False, b"IMAGE.BI2"),
        b"\x01",
        b"\x02" + header(b"Short", 1, 65536, 0, 256, True)[:100],
    ]
    # fuzz_image reads choices: entry, hog, place, count, then per file name,
    # data length, length pick, flags, next_file pick, keyword byte.
    s["image"] = [
        b"",
        bytes([0, 5, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
        bytes([0, 7, 0, 0, 3] + [0, 0, 0, 0, 0, 0] * 3),
        bytes([4, 2, 0, 0, 1, 0, 5, 0, 5, 0, 0, 0]),  # loaded whole
        bytes([0, 5, 0, 130, 2, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0]),
        # a load-all area of 1.6 GB with no memory left beside what is in use
        bytes([0x05, 0x15, 0x65, 0x3F, 0xD1, 0x60, 0xE0, 0x6D]),
    ]
    s["picture_answer"] = [
        b"\x01\x1b_Gi=31;OK\x1b\\\x1b[?62;22c",
        b"\x00\x1b[?62;4;22c",
        b"\x01a\x1b_Gi=31;ENOENT:no\x1b\\b\x1b[?1;2c",
        # the repeat probe's answers: the cursor position, then the attributes
        b"\x00\x1b[1;4R\x1b[?62;22c",
        b"\x01x\x1b[1;2Ry\x1b[?1;2c",
    ]
    s["korvane_args"] = [b"/m\x00/p", b"/t\x00/b\x00/f\x00/$", b"?", b"/x", b"file\x00/M"]
    s["script"] = [SCRIPT, b"key 4800\nkey 5000\nkey 1C0D\n", b"text a\n\nsnap\n"]
    s["machine"] = [
        b"\x00" + PROFILE.replace(b"sub\\lang.bin", b"A:\\lang.bin"),
        b"\x01[area 1]\nsize = 64\n",
        b"\x80[area 1]\nsize = 64\ncontents = sub\\LanguageArea.binary\n",
        b"\x28[machine]\nfloppies = 2\n[area 1]\nsize = 4096\n[area 2]\nsize = 64\ncontents = B:\\x.bin\n",
    ]
    # fuzz_dos_path: a first byte (low bits 0: the tree on the host, with
    # its FIFO and links; else the tree in memory), then operations.
    paths = [
        b"\x00SUB\x00\x01*.*\x00\x09C:\\*.*\x00\x02IMAGE.BIO\x00\x04NEWFILE.BIO\x00",
        b"\x00Sub2\\Deep\x00\x01..\\*.BIO\x00\x05..\\..\\..\\x\x00\x06C:\\SAVE\\BIG.BIO\x00",
        b"\x02LongFileName.Bios\x00\x03INLINK.BIO\x00\x03OUTLINK.BIO\x00\x02FIFO.BIO\x00\x03DIRLINK\\x\x00",
        b"\x06LONGNAME.B\x00\x06A.B12\x00\x06NAME.\x00\x08A:\\\x00\x02A:\\X.BIN\x00",
    ]
    s["dos_path"] = [b"\x00" + p for p in paths] + [b"\x01" + p for p in paths]
    # fuzz_update reads: area size (low 3 bits) and load-all (bit 3), the
    # chain's length, then a spoil byte per file.
    s["update"] = [
        bytes([0, 0, 0]),  # one file of 64 KB
        bytes([6, 0, 0, 0, 0]),  # three files for 192 KB
        bytes([13, 0, 0, 0]),  # two files programmed in one call
        bytes([5, 0, 0, 0xA1, 0]),  # the second header names 16 bytes fewer than its file holds
    ]
    # fuzz_verify reads: area kind (size), place, memory pick, then up to
    # three spoils (a byte of 112 or more, the file, the spoil's own bytes).
    s["verify"] = [
        bytes([2, 0, 0]),  # one well-made file
        bytes([7, 0, 0]),  # a chain of four
        bytes([5, 0x81, 0]),  # a chain of two in C:\SUB
        bytes([4, 0, 0, 0x70, 1, 0x10, 0, 1]),  # a data byte of the second file changed
        bytes([5, 0, 0, 0x7B, 0, 0]),  # next_file naming the file itself
        bytes([3, 0, 0, 0x71, 0, 2]),  # data a byte longer than its header says
        bytes([2, 0, 0xF0]),  # no memory for the read-back buffer
    ]
    # fuzz_override reads: system id, routine size, memory pick, how the file
    # is made, its data length, then the header's length.
    s["override"] = [
        bytes([0, 2, 0, 0, 0, 0x0F, 0]),  # 256 bytes into a 2048-byte routine
        bytes([1, 0, 0, 0, 0, 0x7F, 0]),  # 2048 bytes: the routine grows
        bytes([1, 0, 0xC0, 0, 0, 0x7F, 0]),  # and cannot
        bytes([0, 2, 0, 0, 6, 4, 3, 0]),  # a partial last record
        bytes([0, 2, 0, 2, 0, 0x0F, 0, 3, 0x41]),  # the OVERRIDE mark spoiled
        bytes([3, 2, 0, 0xD0, 0]),  # no BIOS.TBL
        bytes([0, 2, 0, 0xE0, 0]),  # a folder of that name
    ]
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build-fuzz", "seeds")
    for target, inputs in seeds().items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for i, data in enumerate(inputs):
            with open(os.path.join(folder, "seed-%02d" % (i + 1)), "wb") as f:
                f.write(data)
    print("seeds in %s" % out)


if __name__ == "__main__":
    main()
