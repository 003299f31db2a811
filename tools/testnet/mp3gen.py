#!/usr/bin/env python3
"""Generates MP3 files: MPEG-1 Layer III frames with valid headers, distinct contents.

The audio bytes are not music; every frame has a correct 4-byte header and the
right length for its bitrate and sampling frequency, so frame-header analysis
sees a real constant-bitrate stream.
"""

import argparse
import hashlib
import os
import sys

BITRATES = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)
FREQUENCIES = (44100, 48000, 32000)

SONGS = (
    "Demo Band - First Song",
    "Demo Band - Second Song",
    "The Loopbacks - Localhost Blues",
    "Packet Choir - Sixteen Bits",
    "The Loopbacks - Port Zero",
    "Packet Choir - Little Endian",
    "Demo Band - Encore",
    "Null Modem - Handshake",
    "Null Modem - Carrier Lost",
    "Quiet Servers - Message of the Day",
)

# Bitrate and frequency per generated file, cycled, so files differ in both.
FORMATS = ((128, 44100), (192, 44100), (160, 48000), (320, 44100), (112, 32000))


def frame_header(bitrate, freq, padding=False):
    """The 4 bytes of an MPEG-1 Layer III frame header without CRC, stereo."""
    b2 = (BITRATES.index(bitrate) << 4) | (FREQUENCIES.index(freq) << 2) | (2 if padding else 0)
    return bytes((0xFF, 0xFB, b2, 0x00))


def frame_length(bitrate, freq, padding=False):
    return 144000 * bitrate // freq + (1 if padding else 0)


def parse_header(data):
    """(bitrate, freq) of an MPEG-1 Layer III header at the start of data, or None."""
    if len(data) < 4 or data[0] != 0xFF or (data[1] & 0xFE) != 0xFA:
        return None
    bitrate_index = data[2] >> 4
    freq_index = (data[2] >> 2) & 3
    if bitrate_index in (0, 15) or freq_index == 3:
        return None
    return BITRATES[bitrate_index], FREQUENCIES[freq_index]


def id3v2_tag(title):
    """A small ID3v2.3 tag holding a title frame."""
    text = b"\x00" + title.encode("latin-1", "replace")
    body = b"TIT2" + len(text).to_bytes(4, "big") + b"\x00\x00" + text
    size = len(body)
    syncsafe = bytes(((size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F))
    return b"ID3\x03\x00\x00" + syncsafe + body


def mp3_bytes(seed, frames=200, bitrate=128, freq=44100, id3=False):
    """The bytes of one generated file; distinct seeds give distinct contents."""
    out = bytearray()
    if id3:
        out += id3v2_tag(seed)
    header = frame_header(bitrate, freq)
    body_length = frame_length(bitrate, freq) - 4
    counter = 0
    for _ in range(frames):
        body = bytearray()
        while len(body) < body_length:
            body += hashlib.sha256(("%s/%d" % (seed, counter)).encode("utf-8")).digest()
            counter += 1
        out += header + body[:body_length]
    return bytes(out)


def song_name(index):
    if index < len(SONGS):
        return SONGS[index] + ".mp3"
    return "Generated Artist %d - Track %d.mp3" % (index // len(SONGS), index % len(SONGS) + 1)


def generate(directory, count, seed="", frames=200, id3=False, first=0):
    """Writes count files into directory; returns their paths in order."""
    os.makedirs(directory, exist_ok=True)
    paths = []
    for i in range(first, first + count):
        bitrate, freq = FORMATS[i % len(FORMATS)]
        name = song_name(i)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(mp3_bytes("%s:%s" % (seed, name), frames + i, bitrate, freq, id3))
        paths.append(path)
    return paths


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--count", type=int, default=3)
    parser.add_argument("--first", type=int, default=0, help="index of the first song name")
    parser.add_argument("--frames", type=int, default=200, help="frames per file (about 0.026 s each)")
    parser.add_argument("--seed", default="", help="varies the contents between runs")
    parser.add_argument("--id3", action="store_true", help="begin each file with an ID3v2 tag")
    args = parser.parse_args(argv)
    for path in generate(args.directory, args.count, args.seed, args.frames, args.id3, args.first):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
