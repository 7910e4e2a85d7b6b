#!/usr/bin/python3
"""Writes small seed inputs for every fuzz target into <out>/<target>/: hand-written samples of each format, the
chat-log fixtures, PNGs of every colour type (Pillow) and the message strings of the chat tests."""

import io
import json
import pathlib
import re
import sys

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = pathlib.Path(sys.argv[1])


def put(target, name, data):
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


INI = [
    "[DEFAULT]\nSIZE=160\nOPACITY: 98\n# comment\n; comment\nAI_API_KEY =\nNOTE=first\n  second\n\tthird\n",
    "\ufeff[default]\nTopmost = true\n[other]\nx=1\n",
    "[DEFAULT]\nA=1\na=2\n",
    "SIZE=1\n[DEFAULT]\n",
    "[DEFAULT]\n  indented=1\nbroken line\n",
]
for i, text in enumerate(INI):
    put("ini_file", f"ini{i}", text)
    put("set_ini_value", f"set{i}", "SIZE\n200\n" + text)
put("set_ini_value", "setx", "note\nline\x85two\u2028three\n[DEFAULT]\nnote : old\n   more\nNOTE=again\n")

NOW = 1.7e9
commands = [
    {"action": "jump", "created_at": NOW},
    {"command": "say", "text": "你好", "ts": NOW - 10},
    {"command": "sequence", "steps": ["wave", "jump"], "created_at": "1700000000"},
    {"command": "old", "created_at": 1.0},
    [1, 2, 3],
]
for i, command in enumerate(commands):
    put("command_file", f"cmd{i}", json.dumps(command, ensure_ascii=False))
put("command_file", "bom", "\ufeff{\"action\": \"idle\"}")

status = {"running": True, "pid": 4242, "updated_at": NOW - 2, "renderer": "tavi", "window_engine": "qt",
          "action": "idle", "mode": "normal", "motion_detail": "stable", "auto_big_actions": False,
          "idle_breathe": True, "queue_count": 2, "sequence_label": "", "sequence_caption": "",
          "chat_visible": False, "ai_busy": False, "x": 100.5, "y": 200, "size": 160}
put("status_text", "status", json.dumps(status, ensure_ascii=False))
put("status_text", "status_old", json.dumps({**status, "updated_at": "soon"}))
put("status_text", "status_nokey", json.dumps({k: v for k, v in status.items() if k != "updated_at"}))

memories = [
    {"version": 3, "facts": [], "preferences": [], "notes": [], "recent_turns": []},
    {"version": 2, "facts": ["我在杭州上班", "  我叫   阿岚  ", "", "我的密码是123"],
     "preferences": ["我喜欢猫", {"text": "我不喜欢下雨", "importance": 4}], "notes": ["周五交报告"],
     "recent_turns": [{"user": "你好", "pet": "嗨", "mood": "happy"}, "坏掉的条目"], "extra": True},
    {"version": 3, "facts": [{"id": "000000000001", "text": "我在杭州上班", "topic": "location", "source": "user",
                              "created_at": "2023-11-14 22:13:20", "updated_at": "2023-11-14 22:13:20",
                              "expires_at": "2023-11-15 22:13:20", "importance": 3, "pinned": False,
                              "previous_values": ["我在上海上班"]}],
     "preferences": [], "notes": [{"text": "记得喝水", "expires_at": 1700000100, "pinned": True}],
     "recent_turns": [{"id": "t1", "user": "早", "pet": "早呀", "time": "2023-11-14 08:00:00"}]},
    {"facts": "not a list", "recent_turns": {"a": 1}},
]
for i, memory in enumerate(memories):
    text = json.dumps(memory, ensure_ascii=False, indent=2)
    put("memory_file", f"mem{i}", text)
    put("status_text", f"mem{i}", text)

for path in sorted((ROOT / "tests/fixtures/chat_logs").rglob("*")):
    if not path.is_file() or path.suffix == ".py":
        continue
    data = path.read_bytes()[:64 * 1024]
    target = {".txt": "chat_text", ".md": "chat_text", ".html": "chat_html", ".json": "chat_json"}[path.suffix]
    put(target, path.name, data)
put("chat_text", "lines", "小雨: 你好\n我: 在吗\n2024-03-01 20:15:03 小雨\n今天下雨了\n-----\n[系统] 撤回了一条消息\n")
put("chat_html", "tags", "<html><style>p{}</style><script>x()</script><p>小雨：你好&amp;&#x4f60;&nbsp;</p><br/>我：嗨</html>")
put("chat_json", "messages", json.dumps({"messages": [{"sender": "小雨", "content": "你好"},
                                                       {"from": "我", "text": ["在", "吗"]}]}, ensure_ascii=False))

models = [
    {"Version": 3, "FileReferences": {"Moc": "m.moc3", "Textures": ["t.png", "t2.png"], "Physics": "p.physics3.json",
                                      "Motions": {"Idle": [{"File": "idle.motion3.json"}], "Tap": [{"File": "t.motion3.json"}]}}},
    {"FileReferences": {"Moc": " m.moc3 ", "Textures": "t.png"}},
    {"FileReferences": []},
]
for i, model in enumerate(models):
    put("live2d_model", f"model{i}", json.dumps(model))

animations = [
    {"actions": {"idle": [{"file": "idle_1.png", "duration": 0.2}],
                 "walk": [{"file": "walk_1.png", "duration": 0.1}, {"file": "idle_1.png"}]}},
    {"actions": {"jump": [{"file": "walk_1.png", "duration": 0}], "idle": []}},
    {"actions": {"idle": [{"file": "missing.png", "duration": -1}]}},
    {"actions": []},
]
for i, animation in enumerate(animations):
    put("animation_json", f"anim{i}", json.dumps(animation))

for mode in ["RGBA", "RGB", "L", "LA", "P", "1", "I;16"]:
    image = Image.new(mode, (5, 3))
    for x in range(5):
        for y in range(3):
            image.putpixel((x, y), (x * 50, y * 80, 100, 200)[: len(mode)] if mode in ("RGBA", "RGB", "LA") else x * 40)
    buffer = io.BytesIO()
    options = {"transparency": 0} if mode in ("P", "L", "RGB") else {}
    if mode == "RGB":
        options = {"transparency": (0, 0, 100)}
    image.save(buffer, "PNG", **options)
    put("png_decode", f"png_{mode.replace(';', '_')}", buffer.getvalue())

messages = set()
for test in ["reactions_test.cpp", "weather_query_test.cpp", "weather_reply_test.cpp", "chat_motions_test.cpp"]:
    source = (ROOT / "tests/chat" / test).read_text(encoding="utf-8")
    messages.update(m for m in re.findall(r'"((?:[^"\\\n]|\\.)*)"', source) if m and not m.isascii())
for i, message in enumerate(sorted(messages)):
    put("reactions", f"msg{i}", message)
    put("weather_query", f"msg{i}", message)
