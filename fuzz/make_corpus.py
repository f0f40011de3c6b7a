#!/usr/bin/env python3
"""Builds the seed corpora in corpus/<target>/ from the project's fixtures and
product data (run from anywhere; files already in a corpus folder are kept,
so inputs that once broke a target stay)."""
import math
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def copy(target, path, name=None):
    with open(os.path.join(ROOT, path), "rb") as f:
        put(target, name or os.path.basename(path), f.read())


def utf16_ini(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def struct_value(data):
    return "".join("%02X" % b for b in data) + "%02X" % (sum(data) & 0xFF)


def wav(channels, rate, bits, frames, tag=1):
    block = channels * bits // 8
    body = bytearray()
    for i in range(frames):
        v = math.sin(2 * math.pi * 440 * i / rate) * 0.5
        for _ in range(channels):
            if bits == 8:
                body += struct.pack("<B", int(128 + v * 127))
            elif bits == 16:
                body += struct.pack("<h", int(v * 32767))
            else:
                body += struct.pack("<i", int(v * 2147483647))
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE" + b"fmt "
            + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + bytes(body))


# Keep in step with device/CheckByte.cpp.
BASIS = [0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC]
TABLE = [0] * 256
for x in range(256):
    for bit in range(8):
        if x & (1 << bit):
            TABLE[x] ^= BASIS[bit]


def check_byte(data):
    acc = 0
    for b in data:
        acc = TABLE[acc ^ b]
    return acc ^ 0xFF


def packet(code, payload=b"", length=40):
    p = bytearray(64)
    p[0] = code
    p[4:4 + len(payload)] = payload
    p[length - 1] = check_byte(p[:length - 1])
    return bytes(p)


def main():
    # INI engine: files as the program and the Windows program write them.
    put("ini_file", "settings.db", utf16_ini(
        "[Setting]\nEffect=3\nVolume=80\n[MyCustomEffect]\n0=\"" + struct_value(bytes(range(16))) + "\"\n"
        "[DownloadEffect]\ncount=2\n0=warm-hall.bin\n1=robot.bin\n"))
    put("ini_file", "damaged.db", b"\xff\xfe" + "[Sec\r\nkey=\r\n=value\r\n[]\r\n".encode("utf-16-le") + b"\x00")
    put("ini_file", "utf8.ini", "[Hotkey]\nEffect1=131121\n  Spaced Key  =  \"quoted\"  \n")
    copy("ini_file", "tests/data/store/mood_windows.db")
    put("ini_struct", "four-bytes", b"\x04" + struct_value(b"\x01\x02\x03\x04").encode())
    put("ini_struct", "record-16", b"\x10" + struct_value(bytes(range(16))).encode())
    put("ini_struct", "bad-checksum", b"\x02" + b"0102FF")

    for name in ("parameter.xml", "effect.xml", "rule.xml"):
        copy("definitions", "data/archive/DATA/" + name)

    # Report descriptors: a boot keyboard, the vendor descriptor of the card.
    put("report_descriptor", "boot-keyboard.bin", bytes([
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01,
        0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01,
        0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
        0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0]))
    put("report_descriptor", "vendor-64.bin", bytes([
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x09, 0x02, 0x95, 0x3F,
        0x81, 0x02, 0x09, 0x03, 0x95, 0x3F, 0x91, 0x02, 0xC0]))
    put("report_descriptor", "report-ids-push-pop.bin", bytes([
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xA4, 0x85, 0x02,
        0x95, 0x10, 0x81, 0x02, 0xB4, 0x95, 0x03, 0x81, 0x02, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xC0]))

    # Received packets: action byte, then a 64-byte packet (see the target).
    level = packet(0x1F, bytes([10, 20, 30, 40]))
    report = packet(0x9E, bytes([0x00, 0x03, 0x00, 0x05]))
    changed = packet(0x9A)
    info = packet(0x93, bytes([0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 7]))
    put("protocol_receive", "reports", b"\x00" + level + b"\x01" + report + b"\x02" + changed)
    put("protocol_receive", "device-info", b"\x03" + bytes(64) + b"\x00" + info)
    put("protocol_receive", "custom-slot", b"\x04" + bytes(64) + b"".join(
        b"\x00" + packet(0x99, bytes([i, 0, 0, 0])) for i in range(8)))
    put("protocol_receive", "read-params", b"\x05" + bytes(64) + b"".join(
        b"\x00" + packet(0x9D, bytes([i, 0, 1, 0])) for i in range(4)))
    put("protocol_receive", "handshake-write", b"\x06" + bytes(64) + b"\x00" + packet(0x91) + b"\x00"
        + packet(0x0F, bytes(range(16))) + b"\x0f" + bytes(64) + b"\x00" + packet(0x95))

    # Effect files: the product's (two-list) and a small three-list file.
    copy("effect_file", "data/res/effects/vintage_radio.eff")
    copy("effect_file", "data/res/effects/studio_vocal.eff")
    # Header: version, three words, item sizes of lists A, B, C, their lengths.
    three = struct.pack("<IIII", 2, 0, 0, 0) + struct.pack("<III", 8, 8, 24) + struct.pack("<III", 16, 8, 24)
    three += struct.pack("<I", 0) + bytes(range(16)) + bytes(range(16, 24)) + bytes(range(24, 48))
    put("effect_file", "three-list.eff", three)

    # WAV files: the formats the readers take, and the converter's findings.
    for target in ("wave_file", "sound_convert"):
        put(target, "mono16-44100.wav", wav(1, 44100, 16, 200))
        put(target, "stereo16-48000.wav", wav(2, 48000, 16, 100))
        put(target, "mono8-8000.wav", wav(1, 8000, 8, 300))
        put(target, "stereo32-22050.wav", wav(2, 22050, 32, 50))
    put("wave_file", "float32.wav", wav(1, 44100, 32, 100, tag=3))
    put("wave_file", "extensible-list.wav", wav(2, 44100, 16, 50)[:36] + b"LIST\x04\x00\x00\x00INFO"
        + wav(2, 44100, 16, 50)[36:])

    for name in ("tone-mono-44100.mp3", "corrupt-frames.mp3"):
        copy("mp3_decode", "tests/data/audio/" + name)

    # Cloud replies: the call byte, then the envelope around the sample data.
    samples = [("sound-categories", "data/cloud-sample/sound-categories.json"),
               ("category-sounds", "data/cloud-sample/sounds/1.json"),
               ("cloud-effects", "data/cloud-sample/effects/17.json"),
               ("effect-categories", "data/cloud-sample/effect-categories.json"),
               ("param-groups", "data/cloud-sample/param-groups/18.json")]
    for call, (name, path) in enumerate(samples):
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            data = f.read().replace("{server}", "http://127.0.0.1:8080")
        put("cloud_reply", name, bytes([call]) + ('{"message": "ok", "data": ' + data + "}").encode())
    put("cloud_reply", "refused", b"\x02" + b'{"message": "token expired", "data": null}')

    for i, url in enumerate(["http://127.0.0.1:8080/files/sounds/laugh.mp3",
                             "https://cdn.example/a/b/warm-hall.bin?x=1#frag",
                             "http://host/dir/../..", "http://host/a%2F..%2Fb.mp3", "http://host/"]):
        put("download_name", "url-%d" % i, url)

    for path in ("tests/data/ui/LAYOUT/XML_TEST.xml", "tests/data/ui/LAYOUT/XML_DLG.xml",
                 "tests/data/ui/SMENU/menu_test.xml", "tests/data/ui/UIDEF/xml_init.xml",
                 "ui/controls/res/XML_HOTKEYDLG.xml", "ui/toolkit/res/XML_MSGBOX.xml"):
        copy("toolkit_xml", path)

    for i, text in enumerate(["Ctrl+Alt+Num 1", "F5", "Shift+A", "Alt+Page Up", "Ctrl+Shift+F24", "Num 0"]):
        put("hotkey_text", "hotkey-%d" % i, text)


if __name__ == "__main__":
    main()
