#!/usr/bin/env python3
"""Writes the binary seeds of fuzz/corpus (frames and recordings); run again after a change."""
import json
import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"


def frame(value: bytes) -> bytes:
    return struct.pack("<I", len(value)) + value


def write(folder: str, name: str, data: bytes) -> None:
    path = corpus / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


# Native-messaging frames: one, several in a row, one cut short, one over the limit.
hello = json.dumps({"type": "hello", "version": 1, "tabs": [{"id": 3, "title": "Petição é"}]}).encode()
write("frame_codec", "one", frame(hello))
write("frame_codec", "several", frame(b'{"a":[1,2,{"b":null}]}') + frame(b'"text"') + frame(b"3.5e10"))
write("frame_codec", "cut-short", frame(hello)[:-3])
write("frame_codec", "over-limit", struct.pack("<I", 4194305) + b"{}")
write("frame_codec", "not-json", frame(b"{\"a\":"))


def wav(data_length: int, riff_length: int, frames: int, extensible: bool = True) -> bytes:
    """A float recording's header as the recorder writes it, then `frames` stereo frames."""
    samples = b"".join(struct.pack("<ff", i / 10, -i / 10) for i in range(frames))
    if extensible:
        fmt = struct.pack("<HHIIHHHHIH14s", 0xFFFE, 2, 48000, 384000, 8, 32, 22, 32, 3, 3,
                          bytes.fromhex("000000001000800000aa00389b71"))
    else:
        fmt = struct.pack("<HHIIHH", 3, 2, 48000, 384000, 8, 32)
    return (b"RIFF" + struct.pack("<I", riff_length) + b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", data_length) + samples)


write("wav_file", "closed", wav(8 * 4, 60 + 8 * 4, 4))
write("wav_file", "interrupted", wav(0, 0, 5))
write("wav_file", "plain-float", wav(8 * 2, 36 + 8 * 2, 2, extensible=False))
write("wav_file", "header-only", wav(0, 0, 0)[:40])
write("wav_file", "extra-chunk", wav(0, 0, 0)[:36] + b"LIST" + struct.pack("<I", 3) + b"abc\0" + wav(16, 0, 2)[36:])


# Nesting past the readers' bound, in every reader of outside JSON: arrays and objects, alone
# and under the members a real message has.
def nested(depth: int, inner: str = "0") -> str:
    return "[" * depth + inner + "]" * depth


def nested_objects(depth: int, inner: str = "0") -> str:
    return '{"a":' * depth + inner + "}" * depth


write("frame_codec", "nested-arrays", frame(nested(30000).encode()))
write("frame_codec", "nested-objects", frame(json.dumps({"id": "b1", "ok": True}).encode()[:-1]
                                             + b',"result":' + nested_objects(600).encode() + b"}"))
write("channel_message", "nested-args", ('{"id":"deep","tool":"window.list","args":' + nested(1500) + "}").encode())
write("channel_message", "nested-objects", ('{"args":' + nested_objects(600) + ',"id":"deep"}').encode())
relay_body = '{"state":"abc","idToken":' + nested(5000, '"t"') + "}"
write("relay_request", "nested-body", ("POST /relay HTTP/1.1\r\nHost: localhost:8765\r\nContent-Type: application/json\r\n"
                                       f"Content-Length: {len(relay_body)}\r\n\r\n{relay_body}").encode())
write("model_listing", "nested", ('[{"type":"file","path":"vocab.txt","size":3},' + nested(3000) + "]").encode())
write("update_manifest", "nested", ('{"version":"0.2.34","platforms":{"linux-x86_64":' + nested_objects(1000)
                                    + "}}").encode())
