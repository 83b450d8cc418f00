#!/usr/bin/env python3
"""Links g++ -m16 objects into a DOS program.

  dosbuild.py --out X.EXE [--stack BYTES] --seg NAME obj... [--seg NAME obj...] [--lib lib.a]
  dosbuild.py --out X.COM --com obj... [--transient obj...] [--lib lib.a]

An .EXE has one data segment (DS = SS = ES: rodata, data, bss, near heap,
stack; 64 KB) and one or more code segments of at most 64 KB each. The first
--seg holds the start-up code and gets the library. A call from one code
segment to a function of another goes through a generated pair of stubs:

  caller segment:  __t<k>_<f>   pushes the caller's return address (its CS:IP)
                                on the return stack in the data segment, drops
                                it from the stack and jumps far to ...
  callee segment:  __f<j>_<f>   which near-calls <f> with the caller's stack
                                exactly as the caller laid it out, then pops
                                the return stack and returns far to the caller.

The arguments are never copied, so any argument list works (variadic ones
too); the return stack (__shadow_base..__shadow_top, in crt0) holds 256
nested calls between segments. A function pointer or vtable taken in one
segment must only be called in that segment. Inline functions emitted in
several segments get a private copy in each.

A segment over 64 KB, or a data segment over 64 KB, fails the link with a
message naming it. The sizes are written to X.sizes.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def run(*args, cwd=None):
    r = subprocess.run(args, capture_output=True, text=True, cwd=cwd)
    if r.returncode:
        sys.exit('dosbuild: ' + ' '.join(args) + '\n' + r.stdout + r.stderr)
    return r.stdout


def symbols(objs):
    """defined functions {name: 'T'|'W'} and undefined names of a list of objects"""
    defined, undefined = {}, set()
    if not objs:
        return defined, undefined
    for line in run('nm', '-A', *objs).splitlines():
        m = re.match(r'.*?:\s*([0-9a-f]*)\s+(\w)\s+(\S+)$', line)
        if not m:
            continue
        _, kind, name = m.groups()
        if kind == 'U':
            undefined.add(name)
        elif kind in 'TW':
            if defined.get(name) != 'T':
                defined[name] = kind
    return defined, undefined - set(defined)


def extract(lib, into):
    os.makedirs(into, exist_ok=True)
    lib = os.path.abspath(lib)
    run('ar', 'x', lib, cwd=into)
    return [os.path.join(into, m) for m in run('ar', 't', lib).split()]


def label(name):
    return re.sub(r'[^A-Za-z0-9_]', '_', name)


HEADER = '''OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  .mzhdr 0 : AT(0) {
    SHORT(0x5A4D)                       /* MZ */
    SHORT(__file_size % 512)            /* bytes in the last page */
    SHORT((__file_size + 511) / 512)    /* 512-byte pages */
    SHORT(0)                            /* no relocations */
    SHORT(2)                            /* header paragraphs */
    SHORT(__extra_paras)                /* minimum extra paragraphs */
    SHORT(__extra_paras)                /* maximum extra paragraphs */
    SHORT(__code_paras)                 /* SS (relative) = the data segment */
    SHORT(__stack_top)                  /* SP */
    SHORT(0)                            /* checksum */
    SHORT(_start)                       /* IP */
    SHORT(0)                            /* CS (relative) */
    SHORT(0x1C)                         /* relocation table */
    SHORT(0)                            /* overlay */
    LONG(0)
  }
'''

DATA = '''
  .data 0 : AT(0x20 + __code_bytes) {
    LONG(0) LONG(0) LONG(0) LONG(0)     /* no object at offset 0: its address would be null */
    *(.rodata .rodata.* .gnu.linkonce.r.*)
    . = ALIGN(4);
    __fvec_start = .; *(.data.mseg_vec .data.mseg_vec.*) __fvec_end = .;
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.* .gnu.linkonce.d.*)
    . = ALIGN(16);
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* .gnu.linkonce.b.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  __heap_start = __bss_end;
  __stack_top = 0xFFFE;
  __heap_end = 0x10000 - STACK_SIZE;
  __dgroup_paras = 0x1000;
  __data_bytes = SIZEOF(.data);
  __file_size = 0x20 + __code_bytes + SIZEOF(.data);
  __extra_paras = __dgroup_paras - (SIZEOF(.data) + 15) / 16;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu.*) }
}
ASSERT(__bss_end <= __heap_end - 1024, "the data segment is over 64 KB (data, bss, 1 KB of heap and the stack)")
'''

COM_SCRIPT = '''OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(@RESIDENT(.text .text.*)) }
  .data : {
    *(@RESIDENT(.rodata .rodata.*))
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(2);
  }
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(2); __bss_end = .; }
  __end = .;                            /* what a resident program keeps */
  /* Code that runs only before a program goes resident (DOS_TRANSIENT, and
     the code and constants of the --transient objects). */
  .transient : { *(.transient_text) @TRANSIENT }
  __heap_start = .;                     /* the near heap, below an 8 KB stack */
  __heap_end = 0xE000;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu.*) }
}
ASSERT(__heap_start <= 0xD000, "the program is over 52 KB: no room for its heap and stack")
'''


def com_script(transient):
    """The .COM linker script; `transient` objects lie wholly in the part
    discarded when the program goes resident."""
    names = ' '.join('*/' + os.path.basename(o) for o in transient)
    def resident(sections):
        if not names:
            return sections
        return ' '.join(f'EXCLUDE_FILE({names}) {s}' for s in sections.split())
    script = re.sub(r'@RESIDENT\(([^)]*)\)', lambda m: resident(m.group(1)), COM_SCRIPT)
    kept = ' '.join(f'*/{os.path.basename(o)}(.text .text.* .rodata .rodata.*)' for o in transient)
    return script.replace('@TRANSIENT', kept)


def link_com(args, tmp):
    objs = list(args.com) + [o for o in args.transient if o not in args.com]
    script = os.path.join(tmp, 'com.ld')
    open(script, 'w').write(com_script(args.transient))
    elf = args.out + '.elf'
    run('ld', '-m', 'elf_i386', '-z', 'noexecstack', '--no-warn-rwx-segments', '--gc-sections',
        '-T', script, '-Map', args.out + '.map', '-o', elf, *objs, *args.lib)
    run('objcopy', '-O', 'binary', elf, args.out)
    size = os.path.getsize(args.out)
    open(args.out + '.sizes', 'w').write(f'file {size}\n')


def link_exe(args, tmp):
    names = [s[0] for s in args.seg]
    segs = [list(s[1:]) for s in args.seg]
    for k, objs in enumerate(segs):
        if not objs and k:
            sys.exit(f'dosbuild: code segment {names[k]} has no objects')
    libmembers = []
    for n, lib in enumerate(args.lib):
        libmembers += extract(lib, os.path.join(tmp, f'lib{n}'))
    multi = len(segs) > 1
    if multi:
        segs[0] += libmembers
    info = [symbols(objs) for objs in segs]
    home = {}
    for k, (defined, _) in enumerate(info):
        for s, kind in defined.items():
            if kind == 'T':
                if s in home and home[s] != k:
                    sys.exit(f'dosbuild: {s} is defined in segments {names[home[s]]} and {names[k]}')
                home[s] = k
    for k, (defined, _) in enumerate(info):
        for s in defined:
            home.setdefault(s, k)
    imports = [sorted(s for s in info[k][1] if s in home and home[s] != k) for k in range(len(segs))]
    exports = [sorted({s for k in range(len(segs)) for s in imports[k] if home[s] == j})
               for j in range(len(segs))]
    segobjs = []
    for k, objs in enumerate(segs):
        if not multi:
            segobjs.append(objs)
            continue
        asm = ['        .code16']
        for s in exports[k]:
            asm += [f'        .section .text.mseg_f.{s},"ax",@progbits',
                    f'        .globl __f{k}_{s}',
                    f'__f{k}_{s}:',
                    f'        calll {s}',
                    '        movzwl __shadow_sp, %ecx',
                    '        pushw 2(%ecx)',
                    '        pushw (%ecx)',
                    '        addw $4, __shadow_sp',
                    '        lretw']
        for s in imports[k]:
            asm += [f'        .section .text.mseg_t.{s},"ax",@progbits',
                    f'        .globl __t{k}_{s}',
                    f'__t{k}_{s}:',
                    '        subw $4, __shadow_sp',
                    '        pushl %ebx',
                    '        movzwl __shadow_sp, %ebx',
                    '        cmpw $__shadow_base, %bx',
                    '        jb 1f',
                    '        movw %cs, 2(%ebx)',
                    '        pushw 4(%esp)',
                    '        popw (%ebx)',
                    '        popl %ebx',
                    '        leal 4(%esp), %esp',
                    f'        ljmpw *__v{home[s]}_{s}',
                    '1:      ljmpw *__v_shadow_overflow']
        # The far vectors (relocated by crt0); one section each, so that the
        # link drops a vector, its far entry and maybe its function when no
        # call needs them.
        if k == 0:
            asm += ['        .section .data.mseg_vec.shadow_overflow,"aw",@progbits',
                    '        .globl __v_shadow_overflow',
                    '__v_shadow_overflow: .word __shadow_overflow, __seg0_paras']
        for s in exports[k]:
            asm += [f'        .section .data.mseg_vec.{s},"aw",@progbits',
                    f'        .globl __v{k}_{s}', f'__v{k}_{s}: .word __f{k}_{s}, __seg{k}_paras']
        src = os.path.join(tmp, f'thunk{k}.S')
        open(src, 'w').write('\n'.join(asm) + '\n')
        run('as', '--32', '-o', os.path.join(tmp, f'thunk{k}.o'), src)
        ren = os.path.join(tmp, f'ren{k}.txt')
        open(ren, 'w').write(''.join(f'{s} __t{k}_{s}\n' for s in imports[k]))
        renamed = []
        for n, o in enumerate(objs):
            ro = os.path.join(tmp, f's{k}_{n}.o')
            # Section groups go: an inline function emitted in several
            # segments must stay in each of them, not be merged into one.
            run('objcopy', f'--redefine-syms={ren}', '--remove-section=.group', o, ro)
            renamed.append(ro)
        # A function's address taken here (pointer, vtable) for a function of
        # another segment would be a near address in the wrong segment.
        for ro, o in zip(renamed, objs):
            for line in run('objdump', '-r', ro).splitlines():
                parts = line.split()
                if len(parts) == 3 and parts[2].startswith(f'__t{k}_') and 'PC' not in parts[1]:
                    f = parts[2][len(f'__t{k}_'):].split('+')[0].split('-')[0]
                    sys.exit(f'dosbuild: {os.path.basename(o)} in code segment {names[k]} takes the '
                             f'address of {run("c++filt", f).strip()} (code segment '
                             f'{names[home[f]]}): a function pointer '
                             f'may not cross code segments')
        so = os.path.join(tmp, f'seg{k}.o')
        run('ld', '-m', 'elf_i386', '-r', '-z', 'noexecstack', '-o', so, *renamed,
            os.path.join(tmp, f'thunk{k}.o'))
        if k and any(x in run('objdump', '-h', so) for x in ('.init_array', '.ctors')):
            sys.exit(f'dosbuild: code segment {names[k]} has static constructors')
        weak = [s for s, kind in info[k][0].items() if kind == 'W']
        if weak:
            run('objcopy', *sum([['-L', s] for s in weak], []), so)
        segobjs.append([so])

    S = [HEADER]
    prev = '0x20'
    for k, objs in enumerate(segobjs):
        keep = 'KEEP(*(.text.start)) ' if k == 0 else ''
        # code kept although nothing calls it
        keep += ' '.join(f'KEEP({o}(.text.keep .text.keep.*))' for o in objs) + ' ' if multi \
            else 'KEEP(*(.text.keep .text.keep.*)) '
        sel = f'{keep}' + (' '.join(f'{o}(.text .text.*)' for o in objs) if multi else '*(.text .text.*)')
        S.append(f'  .text{k} 0 : AT({prev}) {{ {sel} . = ALIGN(16); }}')
        S.append(f'  __seg{k}_paras = ({prev} - 0x20) / 16;')
        S.append(f'  __seg{k}_bytes = SIZEOF(.text{k});')
        prev = f'{prev} + SIZEOF(.text{k})'
    S.append(f'  __code_paras = ({prev} - 0x20) / 16;')
    S.append(f'  __code_bytes = {prev} - 0x20;')
    S.append(DATA.replace('STACK_SIZE', str(args.stack)))
    for k in range(len(segobjs)):
        S.append(f'ASSERT(SIZEOF(.text{k}) <= 0x10000, "code segment {names[k]} is over 64 KB")')
    script = os.path.join(tmp, 'link.ld')
    open(script, 'w').write('\n'.join(S) + '\n')
    elf = args.out + '.elf'
    flat = [o for objs in segobjs for o in objs]
    r = subprocess.run(['ld', '-m', 'elf_i386', '-z', 'noexecstack', '--no-warn-rwx-segments',
                        '--gc-sections', '-T', script, '-Map', args.out + '.map', '-o', elf,
                        *flat, *([] if multi else args.lib)], capture_output=True, text=True)
    if r.returncode:
        sys.exit(f'dosbuild: linking {os.path.basename(args.out)} failed\n' + r.stdout + r.stderr)
    run('objcopy', '-O', 'binary', '--only-section=.mzhdr',
        *sum([['--only-section', f'.text{k}'] for k in range(len(segobjs))], []),
        '--only-section=.data', elf, args.out)
    syms = {}
    for line in run('nm', elf).splitlines():
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16)
    lines = [f'code {names[k]} {syms[f"__seg{k}_bytes"]}' for k in range(len(segobjs))]
    lines.append(f'data {syms["__data_bytes"]}')
    lines.append(f'bss {syms["__bss_end"] - syms["__bss_start"]}')
    lines.append(f'heap {syms["__heap_end"] - syms["__heap_start"]}')
    lines.append(f'stack {args.stack}')
    lines.append(f'calls_between_segments {sum(len(i) for i in imports) if multi else 0}')
    open(args.out + '.sizes', 'w').write('\n'.join(lines) + '\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--seg', nargs='+', action='append', default=[], metavar=('NAME', 'OBJ'))
    ap.add_argument('--com', nargs='+', default=None)
    ap.add_argument('--transient', nargs='+', default=[],
                    help='objects (of --com) whose code and constants run only before going resident')
    ap.add_argument('--lib', action='append', default=[])
    ap.add_argument('--stack', type=int, default=12288)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix='dosbuild') as tmp:
        if args.com:
            link_com(args, tmp)
        elif args.seg:
            link_exe(args, tmp)
        else:
            sys.exit('dosbuild: give --seg or --com')


if __name__ == '__main__':
    main()
