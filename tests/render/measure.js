// node measure.js CHART.SVG RSVG.PNG
// Measures a chart as two renderers drew it: librsvg (the PNG rsvg-convert made) and Debian's
// chromium (headless, driven by puppeteer-core, drawing the SVG itself). For each renderer:
// every bar part's run of its colour at the part's middle column starts and ends where the
// running total of cents puts it (within half a pixel of the exact edge), so parts neither
// overlap nor leave gaps; and the two renderers agree on each bar colour's area.
// Exit status: 0 all hold, 1 a check failed (each named), 77 no browser could be started.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const [svgPath, pngPath] = process.argv.slice(2);
const svg = fs.readFileSync(svgPath, 'utf8');
const failures = [];
const fail = (what) => failures.push(what);

const num = (re, text = svg) => {
  const m = re.exec(text);
  if (!m) throw new Error('not found: ' + re);
  return Number(m[1]);
};
const width = num(/<svg [^>]*width="(\d+)"/), height = num(/<svg [^>]*height="(\d+)"/);
const base = num(/data-baseline="(\d+)"/), plotHeight = num(/data-height="(\d+)"/),
      most = num(/data-most="(\d+)"/);

// The bar parts in file order, each stack's from the bottom up.
const parts = [];
for (const m of svg.matchAll(/<rect x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)" fill="#([0-9a-f]{6})" data-month="([^"]+)" data-series="([^"]+)" data-cents="(\d+)"/g))
  parts.push({x: +m[1], y: +m[2], w: +m[3], h: +m[4], colour: m[5], month: m[6], series: m[7],
              cents: BigInt(m[8])});
if (parts.length === 0) fail('no bar parts in the file');

// Everything drawn lies inside the view box.
const inside = (x, y) => x >= 0 && y >= 0 && x <= width && y <= height;
for (const m of svg.matchAll(/<rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)"/g))
  if (!inside(+m[1], +m[2]) || !inside(+m[1] + +m[3], +m[2] + +m[4])) fail('rect outside: ' + m[0]);
for (const m of svg.matchAll(/(?:cx|x)="(-?\d+)" (?:cy|y)="(-?\d+)"/g))
  if (!inside(+m[1], +m[2])) fail('outside the view box: ' + m[0]);
for (const m of svg.matchAll(/points="([^"]+)"/g))
  for (const p of m[1].split(' ')) {
    const [x, y] = p.split(',').map(Number);
    if (!inside(x, y)) fail('a line point outside: ' + p);
  }
for (const m of svg.matchAll(/d="M(-?\d+),(-?\d+)/g))
  if (!inside(+m[1], +m[2]) || !inside(+m[1] + 5, +m[2] + 10) || !inside(+m[1] - 5, +m[2]))
    fail('a mark outside: ' + m[0]);

function hex(px, i) {
  return [px[i], px[i + 1], px[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join('');
}

function check(name, px, w, h) {
  if (w !== width || h !== height) return fail(`${name}: drawn ${w}x${h}, the view box ${width}x${height}`);
  const at = (x, y) => hex(px, 4 * (y * w + x));
  const sums = new Map();  // the running total of each stack (by its x)
  for (const p of parts) {
    const sum = (sums.get(p.x) || 0n) + p.cents;
    sums.set(p.x, sum);
    if (p.h === 0) continue;
    const col = p.x + Math.floor(p.w / 2);
    // The run of the part's colour through its middle row.
    const mid = p.y + Math.floor(p.h / 2);
    if (at(col, mid) !== p.colour) {
      fail(`${name}: ${p.series} ${p.month}: colour ${at(col, mid)} at its middle, not ${p.colour}`);
      continue;
    }
    let top = mid, bottom = mid;
    while (top > 0 && at(col, top - 1) === p.colour) --top;
    while (bottom + 1 < h && at(col, bottom + 1) === p.colour) ++bottom;
    const exactTop = base - Number(sum) * plotHeight / most;
    const exactBottom = base - Number(sum - p.cents) * plotHeight / most;
    if (Math.abs(top - exactTop) > 0.5 || Math.abs(bottom + 1 - exactBottom) > 0.5)
      fail(`${name}: ${p.series} ${p.month}: drawn ${top}..${bottom + 1}, exact ${exactTop}..${exactBottom}`);
    // Drawn as the file says: a part that overlaps the next one is partly painted over.
    if (top !== p.y || bottom + 1 !== p.y + p.h)
      fail(`${name}: ${p.series} ${p.month}: drawn ${top}..${bottom + 1}, the file says ${p.y}..${p.y + p.h}`);
    // The part below (or the axis) starts right under it: no gap.
    const under = at(col, bottom + 1);
    if (bottom + 1 < base && under === 'ffffff') fail(`${name}: ${p.series} ${p.month}: a gap below`);
  }
  const area = new Map();
  for (let i = 0; i < px.length; i += 4) {
    const c = hex(px, i);
    area.set(c, (area.get(c) || 0) + 1);
  }
  return area;
}

async function main() {
  let puppeteer;
  try {
    puppeteer = require('puppeteer-core');
  } catch (e) {
    console.log('no puppeteer-core: ' + e.message);
    process.exit(77);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zxchrome-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                      headless: true, args, userDataDir: profile});
  } catch (e) {
    console.log('chromium could not be started: ' + e.message);
    fs.rmSync(profile, {recursive: true, force: true});
    process.exit(77);
  }
  try {
    const page = await browser.newPage();
    await page.setViewport({width, height, deviceScaleFactor: 1});
    // Both pictures drawn on canvases of the page at one pixel per unit: the SVG by the
    // browser, the PNG as librsvg drew it.
    const draw = async (mime, bytes) => page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth, c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height);
      let s = '';
      for (let i = 0; i < d.data.length; i += 8192)
        s += String.fromCharCode.apply(null, d.data.subarray(i, i + 8192));
      return {w: c.width, h: c.height, data: btoa(s)};
    }, `data:${mime};base64,` + bytes.toString('base64'));
    const chrome = await draw('image/svg+xml', Buffer.from(svg));
    const rsvg = await draw('image/png', fs.readFileSync(pngPath));
    const a = check('chromium', Buffer.from(chrome.data, 'base64'), chrome.w, chrome.h);
    const b = check('rsvg', Buffer.from(rsvg.data, 'base64'), rsvg.w, rsvg.h);
    if (a && b) {
      // The bars' colours and the shading below zero: areas of their own (the lines' colours
      // are drawn smoothed, differently by each renderer).
      const fills = new Set(parts.map((p) => p.colour));
      for (const m of svg.matchAll(/fill="#([0-9a-f]{6})" shape-rendering="crispEdges"><title>below zero/g))
        fills.add(m[1]);
      for (const colour of fills) {
        const x = a.get(colour) || 0, y = b.get(colour) || 0;
        if (Math.abs(x - y) > Math.max(2, 0.01 * Math.max(x, y)))
          fail(`the colour ${colour}: ${x} pixels in chromium, ${y} in rsvg`);
      }
    }
    console.log(`${parts.length} bar parts measured in chromium and rsvg`);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  for (const f of failures) console.log('FAIL ' + f);
  process.exit(failures.length ? 1 : 0);
}

main().catch((e) => {
  console.log('FAIL ' + e.stack);
  process.exit(1);
});
