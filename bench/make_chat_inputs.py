#!/usr/bin/env python3
"""Large chat-log inputs for bench/chat_import_figures: a plain-text log of "name: message" lines of a given size,
and a ZIP archive of such logs that inflates to a given size but is small on disk (its entries repeat one block).

Usage: bench/make_chat_inputs.py FOLDER [--log-mb 100] [--zip-mb 480]
Writes FOLDER/big_log.txt and FOLDER/big_export.zip. Nothing of it belongs in the repository."""

import argparse
import os
import zipfile


def log_block(lines):
    out = []
    for i in range(lines):
        speaker = "小红" if i % 3 else "我"
        out.append(f"{speaker}: 今天天气不错呀，我们出去走走吧 {i % 997}\n")
    return "".join(out).encode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--log-mb", type=int, default=100)
    parser.add_argument("--zip-mb", type=int, default=480)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    block = log_block(20000)

    with open(os.path.join(args.folder, "big_log.txt"), "wb") as out:
        written = 0
        while written < args.log_mb << 20:
            out.write(block)
            written += len(block)

    # Four logs of equal size: the importer reads them one after the other.
    per_entry = (args.zip_mb << 20) // 4
    with zipfile.ZipFile(os.path.join(args.folder, "big_export.zip"), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for n in range(4):
            with z.open(f"export/chat_{n}.txt", "w", force_zip64=True) as entry:
                written = 0
                while written < per_entry:
                    entry.write(block)
                    written += len(block)


if __name__ == "__main__":
    main()
