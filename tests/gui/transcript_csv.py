"""Reads a saved or recorded CSV file with Python's csv module and prints each
record for the window's tests to compare with the list's rows: its fields
joined by the unit separator (0x1f), the time turned into milliseconds since
1970 (empty when there is none), and each float value (of results, float
parameters and limits, and array elements) as C's "%e" writes it once read
back as 32 bits; other values as they stand."""

import csv
import datetime
import struct
import sys


FLOAT_TYPES = ("Res", "ParF", "LimF")


def as_float32_text(text):
    if text == "":
        return ""
    value = struct.unpack("<f", struct.pack("<f", float(text)))[0]
    return "%e" % value


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as stream:
        reader = csv.DictReader(stream, strict=True)
        print("\x1f".join(reader.fieldnames))
        for record in reader:
            time = record["Time"]
            millis = ""
            if time:
                moment = datetime.datetime.fromisoformat(time)
                if moment.tzinfo is None:
                    raise ValueError("no offset in " + time)
                millis = str(round(moment.timestamp() * 1000))
            values = [record["Value%d" % n] for n in (1, 2, 3)]
            if record["Element"] != "" or record["Type"] in FLOAT_TYPES:
                values = [as_float32_text(value) for value in values]
            fields = [record["Row"], record["Element"], millis, record["Elapsed"], record["Type"],
                      record["Group"], record["Param"], record["Command"]] + values + [record["Text"]]
            print("\x1f".join(fields))


if __name__ == "__main__":
    main()
