#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under tests/fuzz/corpus/<target>/.

Small valid inputs of each format (so mutation starts past the format
checks), plus the hostile shapes the readers must refuse: nesting just under
and just over the readers' limits. Run it again after changing a shape; the
files it writes are committed.
"""
import os
import plistlib
import shutil
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
JSON_LIMIT = 512  # the client's nesting limit for JSON and CBOR
DEVHOST_LIMIT = 64  # the local service host's nesting limit for bodies


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def deep_json(depth, objects=False):
    opening, closing = ('{"k":', "}") if objects else ("[", "]")
    return opening * depth + "0" + closing * depth


# --- CBOR, enough of it for the stores' envelopes -------------------------
def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    if n < 0x100:
        return bytes([major << 5 | 24, n])
    if n < 0x10000:
        return bytes([major << 5 | 25]) + struct.pack(">H", n)
    return bytes([major << 5 | 26]) + struct.pack(">I", n)


def cbor(v):
    if v is None:
        return b"\xf6"
    if v is True:
        return b"\xf5"
    if v is False:
        return b"\xf4"
    if isinstance(v, int):
        return cbor_head(0, v) if v >= 0 else cbor_head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v)
    if isinstance(v, bytes):
        return cbor_head(2, len(v)) + v
    if isinstance(v, str):
        b = v.encode("utf-8")
        return cbor_head(3, len(b)) + b
    if isinstance(v, list):
        return cbor_head(4, len(v)) + b"".join(cbor(x) for x in v)
    if isinstance(v, dict):
        return cbor_head(5, len(v)) + b"".join(cbor(k) + cbor(x) for k, x in v.items())
    raise TypeError(v)


def cbor_deep_json_entry(depth):
    # {"json": [[[…null…]]]} with `depth` levels in all.
    return cbor_head(5, 1) + cbor("json") + b"\x81" * (depth - 1) + b"\xf6"


# --- images ----------------------------------------------------------------
def lzw_3bit(pixels):
    """GIF LZW data (minimum code size 2) with every code 3 bits wide: a clear
    code before each pair of pixels keeps the table from growing."""
    codes = []
    for i in range(0, len(pixels), 2):
        codes += [4] + pixels[i:i + 2]
    codes.append(5)
    value = bits = 0
    out = bytearray()
    for c in codes:
        value |= c << bits
        bits += 3
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        out.append(value)
    return bytes(out)


def gif(frames):
    """A 2x2 GIF with a 2-colour global table; frames of raw LZW data."""
    out = b"GIF89a" + struct.pack("<HH", 2, 2) + b"\x80\x00\x00"
    out += b"\x00\x00\x00\xff\xff\xff"
    if len(frames) > 1:
        out += b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for transparent in frames:
        out += b"!\xf9\x04" + bytes([0x05 if transparent else 0x04]) + b"\x0a\x00\x00\x00"
        out += b"," + struct.pack("<HHHH", 0, 0, 2, 2) + b"\x00"
        data = lzw_3bit([0, 1, 1, 0])
        out += b"\x02" + bytes([len(data)]) + data + b"\x00"
    return out + b";"


def png(width, height, colour_type, rows, interlace=0, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    depth = 8
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def main():
    shutil.rmtree(ROOT, ignore_errors=True)

    # JSON text (replies, frames, settings).
    write("json_fuzz", "object", '{"s":"1","m":"success","d":{"list":[1,2.5,"三",true,null]}}')
    write("json_fuzz", "escapes", r'["\u00e9\ud83d\ude00","\"\\\/\b\f\n\r\t",-0.0,1e308]')
    write("json_fuzz", "arrays-at-limit", deep_json(JSON_LIMIT))
    write("json_fuzz", "arrays-past-limit", deep_json(JSON_LIMIT + 1))
    write("json_fuzz", "objects-past-limit", deep_json(JSON_LIMIT + 1, objects=True))

    # Property lists: the app's config shape, XML and binary, and deep arrays.
    config = {"apiHost": "http://127.0.0.1:18080", "timeout": 30, "ratio": 0.5, "debug": True,
              "tabs": ["消息", "通讯录"], "limits": {"tag_max": "30"}, "blob": b"\x00\x01"}
    write("plist_fuzz", "config.xml", plistlib.dumps(config, fmt=plistlib.FMT_XML))
    write("plist_fuzz", "config.bin", plistlib.dumps(config, fmt=plistlib.FMT_BINARY))
    deep = "leaf"
    for _ in range(JSON_LIMIT + 1):
        deep = [deep]
    write("plist_fuzz", "deep.bin", plistlib.dumps(deep, fmt=plistlib.FMT_BINARY))
    write("plist_fuzz", "deep.xml",
          '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">' + "<array>" *
          (JSON_LIMIT + 1) + "<true/>" + "</array>" * (JSON_LIMIT + 1) + "</plist>")

    # Images.
    write("gif_decode_fuzz", "still.gif", gif([False]))
    write("gif_decode_fuzz", "animated.gif", gif([False, True]))
    rgba = [b"\xff\x00\x00\xff\x00\xff\x00\x80", b"\x00\x00\xff\x00\xff\xff\xff\xff"]
    write("png_decode_fuzz", "rgba.png", png(2, 2, 6, rgba))
    write("png_decode_fuzz", "grey-interlaced.png", png(3, 3, 0, [b"\x00\x80\xff"] * 3, interlace=1))
    write("png_decode_fuzz", "palette.png",
          png(2, 1, 3, [b"\x00\x01"], extra=(lambda d: struct.pack(">I", len(d)) + b"PLTE" + d +
                                             struct.pack(">I", zlib.crc32(b"PLTE" + d)))(
                                                 b"\xff\x00\x00\x00\x00\xff")))

    # Chat text: two selection bytes, then the message. Emoji codes that
    # share a prefix, links and mentions next to each other, and broken UTF-8.
    write("richtext_parse_fuzz", "emoji", b"\x03\x02" + "你好[微笑][微笑][ok/::)".encode())
    write("richtext_parse_fuzz", "link-mention",
          b"\x00\x05" + "@张三 看 https://127.0.0.1/a?b=c 和 www.x.cn@李四".encode())
    write("richtext_parse_fuzz", "special-code", b"\x01\x00" + "[a.b|c][微笑][ [/::)".encode())
    write("richtext_parse_fuzz", "broken-utf8", b"\x02\x01" + "前".encode() + b"\xe4\xbd [\xff]@\xc0")

    # The stores' entries: CBOR of {"json": value}, {"record": archive}, "ext".
    write("kvstore_fuzz", "text", cbor({"json": "在吗"}))
    write("kvstore_fuzz", "dictionary", cbor({"json": {"a": [1, -2, 2.5, None, True], "b": {"c": "d"}}}))
    write("kvstore_fuzz", "record", cbor({"record": {"$class": "NSObject", "x": 1}}))
    write("kvstore_fuzz", "record-ext", cbor({"record": {"$class": "NSObject"}, "ext": b"\x01\x02"}))
    write("kvstore_fuzz", "nested-at-limit", cbor_deep_json_entry(JSON_LIMIT))
    write("kvstore_fuzz", "nested-past-limit", cbor_deep_json_entry(JSON_LIMIT + 1))

    # Reply envelopes.
    write("envelope_fuzz", "ok", '{"s":"1","m":"success","r":"ios1","t":"1767225600000",'
          '"d":{"file_key":"k1","size":12,"owner":{"user_id":"10000001","age":3},'
          '"members":[{"user_id":"10000002"}],"extra":{"x":[1]}}}')
    write("envelope_fuzz", "refused", '{"s":"-1","m":"badRequest","t":"1"}')
    write("envelope_fuzz", "token-replaced", '{"s":"-3","m":"tokenReplaced","d":"newtoken"}')
    write("envelope_fuzz", "wrong-types", '{"s":1,"m":[],"d":{"file_key":5,"members":{"a":1}}}')
    write("envelope_fuzz", "deep", '{"s":"1","d":{"extra":' + deep_json(JSON_LIMIT) + "}}")

    # Push frames.
    frame = ('{"p":"msgSend","msg_id":"7","chatroom":"1000000110000002","sender":"10000002",'
             '"msg":%s,"msg_type":"%s","time":"1767225600000","uuid":"u1","at_uids":[],"name":"Bob"}')
    write("frame_fuzz", "text", frame % ('"在吗"', "msg"))
    write("frame_fuzz", "image", frame % ('"{\\"src\\":\\"k\\",\\"width\\":640,\\"height\\":480}"', "img"))
    write("frame_fuzz", "notice", frame % ('"{\\"m\\":\\"groupJoin\\",\\"invitees\\":[{\\"user_id\\":\\"1\\"}]}"',
                                           "notice"))
    write("frame_fuzz", "recall", '{"p":"msgRecall","msg_id":"7","chatroom":"2000000001",'
          '"sender":"10000001","del":"1","del_by":"10000001","msg_type":"msg","msg":"x"}')
    write("frame_fuzz", "deep-content", frame % (
        '"' + deep_json(JSON_LIMIT + 1).replace('"', '\\"') + '"', "img"))

    # The host's bodies: first byte picks the route (see devhost_body_fuzz.cpp).
    routes = {"login": 0, "accountGet": 1, "msgSend": 2, "msgListGet": 3, "put": 10,
              "form": 11, "fault": 12, "message": 13, "as": 14, "reset": 15, "clock": 16}
    write("devhost_body_fuzz", "login", bytes([routes["login"]]) +
          b'{"d":{"zvid":"M000000001","hash":"00","key":"k"}}')
    write("devhost_body_fuzz", "send", bytes([routes["msgSend"]]) +
          '{"p":"msgSend","d":{"chatroom":"1000000110000002","msg":"在吗","msg_type":"msg","uuid":"u"},"r":"x"}'
          .encode())
    write("devhost_body_fuzz", "history", bytes([routes["msgListGet"]]) +
          b'{"d":{"chatroom":"1000000110000002","msg_id":"1"}}')
    write("devhost_body_fuzz", "upload", bytes([routes["put"]]) +
          b'--fuzzboundary\r\nContent-Disposition: form-data; name="type"\r\n\r\nmessage\r\n'
          b'--fuzzboundary\r\nContent-Disposition: form-data; name="file"; filename="a.jpg"\r\n'
          b'Content-Type: image/jpeg\r\n\r\nabc\r\n--fuzzboundary--\r\n')
    write("devhost_body_fuzz", "form", bytes([routes["form"]]) + b"userName=alice_p&password=x")
    write("devhost_body_fuzz", "fault", bytes([routes["fault"]]) +
          b'{"match":{"path":"/api/srvc/v1/accountGet"},"count":2,"action":{"status":500}}')
    write("devhost_body_fuzz", "as", bytes([routes["as"]]) +
          b'{"user_id":"10000002","path":"/api/srvc/v2/msgSend","body":{"chatroom":"1000000110000002","msg":"x"}}')
    write("devhost_body_fuzz", "clock", bytes([routes["clock"]]) + b'{"advance_ms":120001}')
    write("devhost_body_fuzz", "deep-control", bytes([routes["message"]]) +
          deep_json(DEVHOST_LIMIT + 1).encode())
    write("devhost_body_fuzz", "deep-call", bytes([routes["accountGet"]]) +
          ('{"d":' + deep_json(DEVHOST_LIMIT - 1) + "}").encode())


if __name__ == "__main__":
    main()
