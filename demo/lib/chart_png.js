// Draws a small bar chart as a PNG, so that a tool can answer with a real picture.

import { deflateSync } from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typeAndData = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typeAndData));
  return Buffer.concat([length, typeAndData, crc]);
}

// values: the heights of the bars (any non-negative numbers). Gives the PNG bytes.
export function barChartPng(values, { width = 240, height = 120 } = {}) {
  const background = [248, 250, 252];
  const bar = [29, 78, 216];
  const axis = [100, 116, 139];
  const pixels = Array.from({ length: height }, () => Array.from({ length: width }, () => background));
  const top = Math.max(1, ...values);
  const slot = Math.floor((width - 20) / Math.max(1, values.length));
  values.forEach((value, i) => {
    const barHeight = Math.round((value / top) * (height - 20));
    const left = 12 + i * slot + 3;
    for (let x = left; x < left + slot - 6 && x < width; x++) {
      for (let y = height - 10 - barHeight; y < height - 10; y++) pixels[y][x] = bar;
    }
  });
  for (let x = 8; x < width - 4; x++) pixels[height - 10][x] = axis;

  const raw = Buffer.alloc(height * (1 + width * 3));
  let offset = 0;
  for (const row of pixels) {
    raw[offset++] = 0; // no filter
    for (const [r, g, b] of row) {
      raw[offset++] = r;
      raw[offset++] = g;
      raw[offset++] = b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per sample
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
