#!/usr/bin/env python3
"""Writes the seeds of zip_archive_fuzz: small archives with folders, stored and deflated
entries, a UTF-8 name, a name that climbs out, a wrong CRC, a data descriptor, an empty archive
behind a stub, and one cut short. Run from anywhere; the seeds are checked in."""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "zip_archive_fuzz")
DOS_TIME = (2020 - 1980) << 25 | 6 << 21 | 15 << 16 | 14 << 11 | 30 << 5 | 10


def archive(entries, prefix=b""):
    """entries: (name bytes, data bytes, method, flags, crc or None)."""
    out, directory = bytearray(prefix), bytearray()
    for name, data, method, flags, crc in entries:
        packed = zlib.compress(data)[2:-4] if method == 8 else data
        crc = zlib.crc32(data) if crc is None else crc
        common = struct.pack("<HHHIIIIHH", 20, flags, method, DOS_TIME, crc, len(packed),
                             len(data), len(name), 0)
        offset = len(out)
        out += b"PK\x03\x04" + common + name + packed
        if flags & 0x08:  # the sizes and CRC again, after the data
            out += b"PK\x07\x08" + struct.pack("<III", crc, len(packed), len(data))
        directory += (b"PK\x01\x02" + struct.pack("<H", 20) + common +
                      struct.pack("<HHHII", 0, 0, 0, 0x10 if name.endswith(b"/") else 0x20,
                                  offset - len(prefix)) + name)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                      len(out) - len(prefix), 0)
    return bytes(out + directory + end)


def main():
    os.makedirs(OUT, exist_ok=True)
    text = b"the quick brown fox jumps over the lazy dog\n" * 40
    seeds = {
        "folders-and-files.zip": archive([(b"bin/", b"", 0, 0, None),
                                          (b"bin/a.dll", b"MZ library", 0, 0, None),
                                          (b"doc/readme.txt", text, 8, 0, None)]),
        "utf8-name.zip": archive([("stra\u00dfe.txt".encode(), b"utf-8", 0, 0x800, None)]),
        "climbs-out.zip": archive([(b"ok.txt", b"ok", 0, 0, None),
                                   (b"../escaped.txt", b"out", 0, 0, None)]),
        "bad-crc.zip": archive([(b"bad.txt", text, 8, 0, 0x12345678)]),
        "data-descriptor.zip": archive([(b"streamed.txt", text, 8, 0x08, None)]),
        "empty-behind-stub.zip": archive([], prefix=b"MZ stub"),
    }
    seeds["cut.zip"] = seeds["folders-and-files.zip"][:-30]
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
