#!/usr/bin/env python3
"""Large chat-log inputs for bench/chat_import_figures: a plain-text log of "name: message" lines of a given size,
a ZIP archive of such logs that inflates to a given size but is small on disk (its entries repeat one block), and
the same messages as a messenger's JSON export and as an HTML page of message elements.

Usage: bench/make_chat_inputs.py FOLDER [--log-mb 100] [--zip-mb 480] [--doc-mb 100]
Writes FOLDER/big_log.txt, FOLDER/big_export.zip, FOLDER/big_export.json and FOLDER/big_export.html. Nothing of it
belongs in the repository."""

import argparse
import json
import os
import zipfile


def log_block(lines):
    out = []
    for i in range(lines):
        speaker = "小红" if i % 3 else "我"
        out.append(f"{speaker}: 今天天气不错呀，我们出去走走吧 {i % 997}\n")
    return "".join(out).encode("utf-8")


def json_block(lines):
    out = []
    for i in range(lines):
        speaker = "小红" if i % 3 else "我"
        text = f"今天天气不错呀，我们出去走走吧 {i % 997}"
        if i % 5 == 0:  # rich text in pieces, as such exports write formatted words
            text = json.dumps(["今天天气", {"type": "bold", "text": f"不错呀，我们出去走走吧 {i % 997}"}], ensure_ascii=False)
        else:
            text = json.dumps(text, ensure_ascii=False)
        out.append(
            f'  {{"id": {i}, "type": "message", "date": "2024-03-01T20:15:03", "from": "{speaker}", '
            f'"from_id": "user{i % 3}", "text": {text}, "text_entities": [{{"type": "plain", "text": "x"}}]}},\n'
        )
    return "".join(out).encode("utf-8")


def html_block(lines):
    out = []
    for i in range(lines):
        speaker = "小红" if i % 3 else "我"
        out.append(
            f'<div class="item"><b class="sender">{speaker}</b><i class="date">3月1日</i>'
            f'<div class="text">今天天气不错呀，我们出去走走吧 {i % 997}</div></div>\n'
        )
    return "".join(out).encode("utf-8")


def write_document(path, head, block, tail, size_mb):
    with open(path, "wb") as out:
        out.write(head)
        written = 0
        while written < size_mb << 20:
            out.write(block)
            written += len(block)
        out.write(tail)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--log-mb", type=int, default=100)
    parser.add_argument("--zip-mb", type=int, default=480)
    parser.add_argument("--doc-mb", type=int, default=100)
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

    closing = '  {"id": -1, "type": "service", "action": "pin_message", "text": ""}\n'
    write_document(
        os.path.join(args.folder, "big_export.json"),
        '{"name": "小红", "type": "personal_chat", "id": 42, "messages": [\n'.encode("utf-8"),
        json_block(20000),
        (closing + "]}\n").encode("utf-8"),
        args.doc_mb,
    )
    write_document(
        os.path.join(args.folder, "big_export.html"),
        "<html><head><style>.item{margin:0}</style></head><body>\n".encode("utf-8"),
        html_block(20000),
        b"</body></html>\n",
        args.doc_mb,
    )


if __name__ == "__main__":
    main()
