// Reads 8-bit palette PNG files (the replay runner's snapshots) into their indexes and palette,
// whatever their compression: the native runner's come from libpng, the Node.js runner's are
// stored uncompressed; and 8-bit RGB or RGBA ones (a browser's screenshots) into their colours.
import { inflateSync } from 'node:zlib';

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The header, the palette (or null) and the inflated image data of a PNG file.
function readChunks(bytes) {
  if (!bytes.subarray(0, 8).equals(kSignature)) throw new Error('not a PNG file');
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    at += 12 + length;
    if (type === 'IHDR') header = body;
    else if (type === 'PLTE') palette = Buffer.from(body);
    else if (type === 'IDAT') data.push(body);
    else if (type === 'IEND') break;
  }
  if (!header) throw new Error('PNG without header');
  return { header, palette, raw: data.length ? inflateSync(Buffer.concat(data)) : Buffer.alloc(0),
           width: header.readUInt32BE(0), height: header.readUInt32BE(4) };
}

// The image's bytes with each row's filter undone: `channels` bytes a pixel.
function unfilter(raw, width, height, channels) {
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0, b = up[x];
      const c = x >= channels ? up[x - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (predictor === undefined) throw new Error(`bad PNG filter ${filter}`);
      out[x] = (row[x] + predictor) & 0xff;
    }
  }
  return pixels;
}

// Returns { width, height, palette (RGB bytes), pixels (one index a pixel) }.
export function readPalettePng(bytes) {
  const { header, palette, raw, width, height } = readChunks(bytes);
  if (!palette) throw new Error('PNG without header or palette');
  if (header[8] !== 8 || header[9] !== 3 || header[12] !== 0) {
    throw new Error('not an 8-bit palette PNG without interlacing');
  }
  return { width, height, palette, pixels: unfilter(raw, width, height, 1) };
}

// Returns { width, height, rgb (three bytes a pixel) } of an 8-bit RGB or RGBA PNG file.
export function readColourPng(bytes) {
  const { header, raw, width, height } = readChunks(bytes);
  if (header[8] !== 8 || (header[9] !== 2 && header[9] !== 6) || header[12] !== 0) {
    throw new Error('not an 8-bit RGB or RGBA PNG without interlacing');
  }
  const channels = header[9] === 6 ? 4 : 3;
  const pixels = unfilter(raw, width, height, channels);
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) {
    pixels.copy(rgb, p * 3, p * channels, p * channels + 3);
  }
  return { width, height, rgb };
}
