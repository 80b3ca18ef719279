// Writes a PDF 1.4 with one baseline JPEG per page, each filling an A4 page.
// Debian's ImageMagick refuses to write PDF, so the brand book is put
// together here. Usage: node brand-book.mjs OUT.pdf PAGE.jpg...
import { readFileSync, writeFileSync } from "node:fs";

function jpegSize(bytes) {
  let i = 2;
  while (i < bytes.length) {
    if (bytes[i] !== 0xff) throw new Error("not a JPEG");
    const marker = bytes[i + 1];
    const length = bytes.readUInt16BE(i + 2);
    if (marker === 0xc0 || marker === 0xc1 || marker === 0xc2) {
      return { height: bytes.readUInt16BE(i + 5), width: bytes.readUInt16BE(i + 7) };
    }
    i += 2 + length;
  }
  throw new Error("JPEG without a frame header");
}

const [out, ...pages] = process.argv.slice(2);
if (!out || pages.length === 0) {
  console.error("usage: node brand-book.mjs OUT.pdf PAGE.jpg...");
  process.exit(2);
}

const W = 595.28;
const H = 841.89;
const objects = []; // index + 1 = object number
const add = (body) => objects.push(body) && objects.length;
const catalog = add(null);
const pagesObj = add(null);
const kids = [];
for (const file of pages) {
  const jpeg = readFileSync(file);
  const { width, height } = jpegSize(jpeg);
  const image = add([
    Buffer.from(
      `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>\nstream\n`,
    ),
    jpeg,
    Buffer.from("\nendstream"),
  ]);
  const draw = `q ${W} 0 0 ${H} 0 0 cm /Im0 Do Q`;
  const content = add(`<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`);
  kids.push(
    add(
      `<< /Type /Page /Parent ${pagesObj} 0 R /MediaBox [0 0 ${W} ${H}] /Resources << /XObject << /Im0 ${image} 0 R >> >> /Contents ${content} 0 R >>`,
    ),
  );
}
objects[catalog - 1] = `<< /Type /Catalog /Pages ${pagesObj} 0 R >>`;
objects[pagesObj - 1] =
  `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] /Count ${kids.length} >>`;
const info = add("<< /Title (TALVERN Brand Guidelines) /Producer (TALVERN brand script) >>");

const chunks = [Buffer.from("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "latin1")];
let offset = chunks[0].length;
const offsets = [];
objects.forEach((body, i) => {
  offsets.push(offset);
  const parts = [
    Buffer.from(`${i + 1} 0 obj\n`),
    ...(Array.isArray(body) ? body : [Buffer.from(body)]),
    Buffer.from("\nendobj\n"),
  ];
  for (const p of parts) {
    chunks.push(p);
    offset += p.length;
  }
});
const xref = [
  `xref\n0 ${objects.length + 1}\n`,
  "0000000000 65535 f \n",
  ...offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`),
].join("");
chunks.push(
  Buffer.from(
    `${xref}trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R /Info ${info} 0 R >>\nstartxref\n${offset}\n%%EOF\n`,
  ),
);
writeFileSync(out, Buffer.concat(chunks));
