"""Reads a transcript CSV file as a spreadsheet program would, with Python's
csv module, and prints what it read for the C++ test to compare: one line per
record, its fields as hex of their UTF-8 bytes joined by tabs, then a tab and
the float32 bits of the three value columns read back (empty where a column is
empty or no number)."""

import csv
import struct
import sys

VALUE_COLUMNS = (8, 9, 10)


def float32_bits(text):
    try:
        return "%08x" % struct.unpack("<I", struct.pack("<f", float(text)))[0]
    except (ValueError, OverflowError):
        return ""


def main():
    out = sys.stdout
    with open(sys.argv[1], newline="", encoding="utf-8") as stream:
        for record in csv.reader(stream, strict=True):
            fields = [field.encode("utf-8").hex() for field in record]
            bits = [float32_bits(record[i]) if i < len(record) else "" for i in VALUE_COLUMNS]
            out.write("\t".join(fields) + "\t" + ",".join(bits) + "\n")


if __name__ == "__main__":
    main()
