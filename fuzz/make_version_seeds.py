#!/usr/bin/env python3
"""Writes the seeds of executable_version_fuzz: tiny PE32, PE32+ and ELF64 files with a version
block, the bare block, and a few near misses. The layouts are those of the version tests'
images (tests/unit/items/version_images.cpp). Run from anywhere; the seeds are checked in."""

import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "executable_version_fuzz")
RESOURCE_RVA = 0x1000
FILE_ALIGNMENT = 0x200
SUBDIRECTORY = 0x80000000


def put(buf, offset, fmt, value):
    end = offset + struct.calcsize(fmt)
    if len(buf) < end:
        buf.extend(b"\0" * (end - len(buf)))
    struct.pack_into(fmt, buf, offset, value)


def version_block(ms, ls):
    block = bytearray(92)
    put(block, 0, "<H", 92)
    put(block, 2, "<H", 52)
    block[6:6 + 32] = "VS_VERSION_INFO\0".encode("utf-16-le")
    for offset, value in ((40, 0xFEEF04BD), (44, 0x00010000), (48, ms), (52, ls), (56, ms),
                          (60, ls), (64, 0x3F), (72, 0x40004), (76, 2)):
        put(block, offset, "<I", value)
    return bytes(block)


def resource_section(block):
    # Type 16 -> name 1 -> language 0x409 -> data entry -> block.
    section = bytearray()
    put(section, 14, "<H", 1)
    put(section, 16, "<I", 16)
    put(section, 20, "<I", SUBDIRECTORY | 0x18)
    put(section, 0x18 + 14, "<H", 1)
    put(section, 0x18 + 16, "<I", 1)
    put(section, 0x18 + 20, "<I", SUBDIRECTORY | 0x30)
    put(section, 0x30 + 14, "<H", 1)
    put(section, 0x30 + 16, "<I", 0x409)
    put(section, 0x30 + 20, "<I", 0x48)
    put(section, 0x48, "<I", RESOURCE_RVA + 0x58)
    put(section, 0x4C, "<I", len(block))
    section.extend(b"\0" * (0x58 - len(section)))
    return bytes(section + block)


def pe_image(plus, block):
    resources = resource_section(block)
    image = bytearray(b"MZ")
    put(image, 0x3C, "<I", 0x40)
    image[0x40:0x44] = b"PE\0\0"
    optional_size = 240 if plus else 224
    put(image, 0x44, "<H", 0x8664 if plus else 0x14C)
    put(image, 0x46, "<H", 1)
    put(image, 0x54, "<H", optional_size)
    put(image, 0x56, "<H", 0x2022 if plus else 0x2102)
    optional = 0x58
    put(image, optional, "<H", 0x20B if plus else 0x10B)
    count_at = optional + (108 if plus else 92)
    put(image, count_at, "<I", 16)
    put(image, count_at + 4 + 16, "<I", RESOURCE_RVA)
    put(image, count_at + 4 + 20, "<I", len(resources))
    table = optional + optional_size
    image.extend(b"\0" * (table - len(image)))
    image.extend(b".rsrc\0\0\0")
    put(image, table + 8, "<I", len(resources))
    put(image, table + 12, "<I", RESOURCE_RVA)
    put(image, table + 16, "<I", len(resources))
    put(image, table + 20, "<I", FILE_ALIGNMENT)
    put(image, table + 36, "<I", 0x40000040)
    image.extend(b"\0" * (FILE_ALIGNMENT - len(image)))
    return image + resources


def elf_image(block, name=b".velloro.version"):
    image = bytearray(b"\x7fELF\x02\x01\x01")
    put(image, 0x10, "<H", 2)
    put(image, 0x12, "<H", 62)
    put(image, 0x14, "<I", 1)
    put(image, 0x34, "<H", 64)
    put(image, 0x3A, "<H", 64)
    put(image, 0x3C, "<H", 3)
    put(image, 0x3E, "<H", 2)
    image.extend(b"\0" * (64 - len(image)))
    at_block = len(image)
    image.extend(block)
    image.extend(b"\0" * (-len(image) % 8))
    at_names = len(image)
    names = b"\0" + name + b"\0.shstrtab\0"
    image.extend(names)
    image.extend(b"\0" * (-len(image) % 8))
    headers = len(image)
    put(image, 0x28, "<Q", headers)
    image.extend(b"\0" * (3 * 64))
    put(image, headers + 64, "<I", 1)
    put(image, headers + 64 + 4, "<I", 1)
    put(image, headers + 64 + 24, "<Q", at_block)
    put(image, headers + 64 + 32, "<Q", len(block))
    put(image, headers + 128, "<I", 2 + len(name))
    put(image, headers + 128 + 4, "<I", 3)
    put(image, headers + 128 + 24, "<Q", at_names)
    put(image, headers + 128 + 32, "<Q", len(names))
    return image


def main():
    os.makedirs(OUT, exist_ok=True)
    block = version_block(0x00020003, 0x00040005)
    seeds = {
        "block": block,
        "pe32.dll": pe_image(False, block),
        "pe32plus.dll": pe_image(True, block),
        "elf64": elf_image(block),
    }
    # Near misses: a data entry larger than its section, section names cut short, and the
    # section count escaped into the first section header.
    oversized = pe_image(False, block)
    put(oversized, FILE_ALIGNMENT + 0x4C, "<I", 0x10000)
    seeds["pe32-oversized-entry.dll"] = oversized
    cut = elf_image(block)
    names_header = struct.unpack_from("<Q", cut, 0x28)[0] + 128
    put(cut, names_header + 32, "<Q", 8)
    seeds["elf64-cut-names"] = cut
    escaped = elf_image(block)
    put(escaped, 0x3C, "<H", 0)
    put(escaped, struct.unpack_from("<Q", escaped, 0x28)[0] + 32, "<Q", 3)
    seeds["elf64-escaped-count"] = escaped
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(bytes(data))


if __name__ == "__main__":
    main()
