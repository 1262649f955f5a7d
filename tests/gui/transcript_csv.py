"""Reads a saved or recorded CSV file with Python's csv module and prints each
record for the window's tests to compare with the list's rows: its fields
joined by the unit separator (0x1f), the time turned into milliseconds since
1970 (empty when there is none), and each value as C's "%e" writes a float
read back as 32 bits."""

import csv
import datetime
import struct
import sys


def as_float32_text(text):
    if text == "":
        return ""
    if text.startswith("0x"):
        return text
    try:
        value = struct.unpack("<f", struct.pack("<f", float(text)))[0]
    except ValueError:
        return text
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
            values = [as_float32_text(record["Value%d" % n]) for n in (1, 2, 3)]
            fields = [record["Row"], record["Element"], millis, record["Elapsed"], record["Type"],
                      record["Group"], record["Param"], record["Command"]] + values + [record["Text"]]
            print("\x1f".join(fields))


if __name__ == "__main__":
    main()
