// The browser page in headless Chromium: its stereograms against alzura's output
// for the same files and settings, pixel for pixel, the downloads, bad input, text
// as the depth, the viewing aids, the first view in a 1280 x 800 window, and no
// request leaving 127.0.0.1 or failing.
//
//   node page_test.mjs --dist DIR --alzura PROGRAM --samples DIR --work DIR --alz PROGRAM
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, word, i, all) => (i % 2 === 0 ? [...pairs, [word.replace(/^--/, ''), all[i + 1]]] : pairs), []));
for (const key of ['dist', 'alzura', 'samples', 'work', 'alz']) {
  if (!args[key]) throw new Error(`page_test.mjs: --${key} is missing`);
}
for (const key of ['dist', 'alzura', 'samples', 'work', 'alz']) if (args[key]) args[key] = path.resolve(args[key]);
const work = args.work;
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

let failures = 0;
function check(condition, what) {
  if (condition) {
    console.log(`ok    ${what}`);
  } else {
    console.log(`FAIL  ${what}`);
    failures++;
  }
}

// ----- a static server over the built page, on 127.0.0.1 only -----------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.pcx': 'image/x-pcx' };
function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const target = url.pathname.endsWith('/') ? path.join(file, 'index.html') : file;
    if (!target.startsWith(path.resolve(root)) || !fs.existsSync(target) || fs.statSync(target).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream' });
    res.end(fs.readFileSync(target));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ----- reference pictures ------------------------------------------------------------

// A binary PPM (P6, maxval 255) as {width, height, rgb}.
function parsePpm(bytes) {
  let at = 0;
  const words = [];
  while (words.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[at]))) at++;
    if (bytes[at] === 0x23) {
      while (bytes[at] !== 0x0A) at++;
      continue;
    }
    let word = '';
    while (!/\s/.test(String.fromCharCode(bytes[at]))) word += String.fromCharCode(bytes[at++]);
    words.push(word);
  }
  at++;
  if (words[0] !== 'P6' || words[3] !== '255') throw new Error(`not an 8-bit P6 picture: ${words.join(' ')}`);
  const width = Number(words[1]);
  const height = Number(words[2]);
  return { width, height, rgb: bytes.subarray(at, at + width * height * 3) };
}

function pcxPixels(file) {
  return parsePpm(execFileSync('pcxtoppm', [file], { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] }));
}

// Any PNG as RGB: grey ones widened by ppmtoppm.
function pngPixels(file) {
  return parsePpm(execFileSync('sh', ['-c', 'pngtopnm "$0" | ppmtoppm', file],
    { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] }));
}

function alzuraPicture(name, { sample, pattern, period, cross }) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  const words = [];
  if (pattern) words.push(path.join(args.samples, pattern));
  words.push(path.join(args.samples, sample), 'out.pcx', String(period), cross ? '1' : '0');
  execFileSync(args.alzura, words, { cwd: dir, stdio: 'ignore' });
  const file = path.join(dir, 'out.pcx');
  return { file, bytes: fs.readFileSync(file), ...pcxPixels(file) };
}

// The first pixel where RGBA `canvas` and RGB `picture` differ, or null.
function firstDifference(canvas, picture) {
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    return `size ${canvas.width}x${canvas.height} against ${picture.width}x${picture.height}`;
  }
  const n = picture.width * picture.height;
  for (let i = 0; i < n; ++i) {
    for (let c = 0; c < 3; ++c) {
      if (canvas.rgba[4 * i + c] !== picture.rgb[3 * i + c]) {
        return `pixel (${i % picture.width}, ${Math.floor(i / picture.width)})`;
      }
    }
  }
  return null;
}

// ----- the page ----------------------------------------------------------------------

async function canvasPixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('stereogram');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(data, 'base64') };
}

async function setSettings(page, { sample, pattern, period, depth, cross, seed = 1, watch = false, guides = false }) {
  if (sample) await page.selectOption('#sample', sample);
  await page.selectOption('#pattern-sample', pattern || '');
  await page.fill('#period', String(period));
  await page.fill('#depth', String(depth));
  await page.fill('#seed', String(seed));
  await page.setChecked('#cross-eyed', !!cross);
  await page.setChecked('#watch', watch);
  await page.setChecked('#guides', guides);
}

async function makeAndWait(page) {
  await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
  await page.click('#make');
  await page.waitForFunction(() => {
    const state = document.getElementById('stereogram').dataset.state;
    return state === 'done' || document.getElementById('error').textContent !== '';
  }, null, { timeout: 30000 });
  return page.textContent('#error');
}

async function openDepthFile(page, file) {
  // A change of settings just before may still be making its picture, which would
  // mark the canvas done before the file's picture is drawn: let it end first, then
  // wait for the canvas to show the file's own picture.
  await makeAndWait(page);
  await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
  await page.setInputFiles('#depth-file', file);
  const name = path.basename(file).replace(/\.[^.]*$/, '');
  await page.waitForFunction((name) => {
    const canvas = document.getElementById('stereogram');
    return (canvas.dataset.state === 'done' && canvas.dataset.source === name) ||
      document.getElementById('error').textContent !== '';
  }, name, { timeout: 30000 });
}

async function download(page, button, name) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const target = path.join(work, name);
  await file.saveAs(target);
  return target;
}

const server = await serve(path.resolve(args.dist));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    // Chromium's sandbox refuses to start as root, as CI runs.
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
});
const outside = [];
const failed = [];
try {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 1000 } });
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1' || url.protocol === 'file:') return route.continue();
    outside.push(url.href);
    return route.abort();
  });
  // Every request answered, the favicon's included.
  context.on('requestfailed', (r) => failed.push(`${r.url()} (${r.failure() && r.failure().errorText})`));
  context.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.url()} (${r.status()})`); });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.hostname !== '127.0.0.1' && !['data:', 'blob:', 'file:'].includes(url.protocol)) outside.push(url.href);
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: 30000 });

  // alzura's own runs: both samples, random dots and the pattern, the two ends of
  // the period's range and both eye modes, at depth 15.
  const cases = [];
  for (const sample of ['sphere.pcx', 'pyramid.pcx']) {
    for (const pattern of [null, 'pattern.pcx']) {
      for (const period of [40, 100]) {
        for (const cross of [false, true]) cases.push({ sample, pattern, period, cross });
      }
    }
  }
  for (const c of cases) {
    const name = `${c.sample.replace('.pcx', '')}-${c.pattern ? 'pattern' : 'dots'}-${c.period}-${c.cross ? 1 : 0}`;
    const expected = alzuraPicture(name, c);
    const error = await setSettings(page, { ...c, depth: 15 }).then(() => makeAndWait(page));
    check(error === '', `${name}: made without an error (${error})`);
    const difference = firstDifference(await canvasPixels(page), expected);
    check(difference === null, `${name}: canvas equals alzura's picture${difference ? ` (differs: ${difference})` : ''}`);
  }

  // Watched: the pass draws every line, so the end is the same picture.
  {
    const c = { sample: 'pyramid.pcx', pattern: null, period: 80, cross: false };
    const expected = alzuraPicture('watched', c);
    await setSettings(page, { ...c, depth: 15, watch: true });
    await makeAndWait(page);
    check(firstDifference(await canvasPixels(page), expected) === null, 'watched build ends with alzura\'s picture');
  }

  // The downloads of a classic run: the PCX is alzura's file byte for byte, the PNG
  // holds the same pixels and the parameters.
  {
    const c = { sample: 'sphere.pcx', pattern: 'pattern.pcx', period: 70, cross: true };
    const expected = alzuraPicture('downloads', c);
    await setSettings(page, { ...c, depth: 15, seed: 1 });
    await makeAndWait(page);
    const pcx = fs.readFileSync(await download(page, '#download-pcx', 'download.pcx'));
    check(Buffer.compare(pcx, expected.bytes) === 0, 'downloaded PCX is alzura\'s file byte for byte');
    const png = await download(page, '#download-png', 'download.png');
    const decoded = pngPixels(png);
    const difference = firstDifference({ width: decoded.width, height: decoded.height,
      rgba: Uint8Array.from({ length: decoded.width * decoded.height * 4 }, (_, i) => (i % 4 === 3 ? 255 : decoded.rgb[(i >> 2) * 3 + (i % 4)])) }, expected);
    check(difference === null, `downloaded PNG has alzura's pixels${difference ? ` (differs: ${difference})` : ''}`);
    const text = execFileSync('pngcheck', ['-t', png], { encoding: 'utf8' });
    check(text.includes('alz:parameters') && text.includes('method=classic period=70 depth=15 cross-eyed=1 seed=1'),
      'downloaded PNG carries its parameters in a valid tEXt chunk');
  }

  // Guides: a band above the picture, the picture unchanged below it.
  {
    const c = { sample: 'sphere.pcx', pattern: null, period: 60, cross: false };
    const expected = alzuraPicture('guides', c);
    await setSettings(page, { ...c, depth: 15, guides: true });
    await makeAndWait(page);
    const shown = await canvasPixels(page);
    const band = shown.height - expected.height;
    const below = { width: shown.width, height: expected.height, rgba: shown.rgba.subarray(band * shown.width * 4) };
    check(band > 0 && firstDifference(below, expected) === null, 'guides add a band above alzura\'s picture');
    const colours = new Set();
    for (let i = 0; i < band * shown.width; ++i) colours.add(shown.rgba.readUInt32BE(4 * i));
    check(colours.size === 2, 'the guides band holds two colours: background and dots');
  }

  // Depth maps the browser decodes. The sphere's palette is 16 greys, 17 x i for
  // index i, so its picture as a grey PNG reads as the same levels, and with the
  // greys for random dots the page must show alzura's very picture.
  const greyPng = path.join(work, 'sphere-grey.png');
  const rgbPng = path.join(work, 'sphere-rgb.png');
  execFileSync('sh', ['-c', `pcxtoppm "$0" | ppmtopgm | pnmtopng > "$1"`, path.join(args.samples, 'sphere.pcx'), greyPng]);
  execFileSync('sh', ['-c', `pcxtoppm "$0" | pnmtopng > "$1"`, path.join(args.samples, 'sphere.pcx'), rgbPng]);
  const pngCases = [
    { name: 'grey PNG', file: greyPng, period: 90, cross: false },
    { name: 'RGB PNG', file: rgbPng, period: 50, cross: true },
  ];
  for (const c of pngCases) {
    const expected = alzuraPicture(`png-${c.period}`, { sample: 'sphere.pcx', period: c.period, cross: c.cross });
    await setSettings(page, { sample: 'sphere.pcx', period: c.period, depth: 15, cross: c.cross });
    await page.setChecked('#grey', true);
    await openDepthFile(page, c.file);
    const difference = firstDifference(await canvasPixels(page), expected);
    check(difference === null, `${c.name} depth map with greys gives alzura's picture${difference ? ` (differs: ${difference})` : ''}`);
  }
  // Its PCX download: the page's own header and palette, the pixels on the canvas.
  {
    const pcx = await download(page, '#download-pcx', 'from-png.pcx');
    const difference = firstDifference(await canvasPixels(page), pcxPixels(pcx));
    check(difference === null, `a PCX download of a PNG depth map holds the canvas${difference ? ` (differs: ${difference})` : ''}`);
  }

  // The modern command: `alz make` with the same file and settings gives the page's
  // picture, PNG depth maps and PCX ones, with and without a pattern.
  const alzCases = [
    { name: 'grey PNG, VGA dots, guides', file: greyPng, period: 125, depth: 25, cross: false, seed: 1, guides: true },
    { name: 'RGB PNG, greys, cross-eyed', file: rgbPng, period: 90, depth: 20, cross: true, seed: 7, grey: true },
    { name: 'grey PNG, PCX pattern', file: greyPng, period: 100, depth: 30, cross: false, seed: 1, pattern: 'pattern.pcx' },
    { name: 'PCX at depth 10', sample: 'pyramid.pcx', period: 80, depth: 10, cross: true, seed: 3, guides: true },
  ];
  for (const c of alzCases) {
    const out = path.join(work, `alz-${alzCases.indexOf(c)}.png`);
    const words = ['make', c.file || path.join(args.samples, c.sample), '-o', out, '-q', '--method', 'classic', '--period', String(c.period),
      '--depth', String(c.depth), '--seed', String(c.seed)];
    if (c.cross) words.push('--cross-eyed');
    if (c.grey) words.push('--grey');
    if (c.guides) words.push('--guides');
    if (c.pattern) words.push('--pattern', path.join(args.samples, c.pattern));
    execFileSync(args.alz, words, { stdio: 'ignore' });
    const expected = pngPixels(out);
    await setSettings(page, { sample: 'sphere.pcx', ...c, sample: c.sample || 'sphere.pcx' });
    await page.setChecked('#grey', !!c.grey);
    await page.selectOption('#pattern-sample', c.pattern || '');
    if (c.file) {
      await openDepthFile(page, c.file);
    } else {
      await makeAndWait(page);
    }
    const difference = firstDifference(await canvasPixels(page), expected);
    check(difference === null, `${c.name}: the page gives alz make's picture${difference ? ` (differs: ${difference})` : ''}`);
  }
  await page.setChecked('#grey', false);
  await page.selectOption('#pattern-sample', '');

  // Another depth scale: PCX index i and grey 17 x i land on the same level
  // round(i x D / 15), so the PCX and its grey PNG give the same picture.
  {
    await setSettings(page, { sample: 'sphere.pcx', period: 60, depth: 7 });
    await page.setChecked('#grey', true);
    await makeAndWait(page);
    const fromPcx = await canvasPixels(page);
    await page.selectOption('#sample', 'file');
    await makeAndWait(page);
    const fromPng = await canvasPixels(page);
    check(Buffer.compare(fromPcx.rgba, fromPng.rgba) === 0, 'depth 7: a PCX and its grey PNG give the same picture');
    await setSettings(page, { sample: 'sphere.pcx', period: 60, depth: 7, seed: 2 });
    await makeAndWait(page);
    check(Buffer.compare(fromPcx.rgba, (await canvasPixels(page)).rgba) !== 0, 'another seed gives other dots');
    await page.setChecked('#grey', false);
  }

  // A JPEG depth map: lossy, so only taken and made.
  {
    const jpeg = path.join(work, 'sphere.jpg');
    execFileSync('sh', ['-c', `pcxtoppm "$0" | ppmtopgm | pnmtojpeg > "$1"`, path.join(args.samples, 'sphere.pcx'), jpeg]);
    await setSettings(page, { sample: 'sphere.pcx', period: 90, depth: 18 });
    await openDepthFile(page, jpeg);
    const shown = await canvasPixels(page);
    check(await page.textContent('#error') === '' && shown.width === 640 && shown.height === 480, 'a JPEG depth map is taken');
  }

  // A file dropped on the page is taken as the depth picture.
  {
    const expected = alzuraPicture('dropped', { sample: 'sphere.pcx', period: 76, cross: false });
    await setSettings(page, { sample: 'sphere.pcx', period: 76, depth: 15 });
    await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
    const bytes = fs.readFileSync(path.join(args.samples, 'sphere.pcx')).toString('base64');
    await page.evaluate((data) => {
      const raw = atob(data);
      const file = new File([Uint8Array.from(raw, (ch) => ch.charCodeAt(0))], 'dropped.pcx');
      const transfer = new DataTransfer();
      transfer.items.add(file);
      document.getElementById('picture').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => document.getElementById('stereogram').dataset.state === 'done', null, { timeout: 30000 });
    check(firstDifference(await canvasPixels(page), expected) === null, 'a dropped PCX gives alzura\'s picture');
  }

  // Bad input: a clear message, and the picture already shown stays.
  const notPicture = path.join(work, 'notes.png');
  fs.writeFileSync(notPicture, 'these bytes are no picture\n');
  const narrowPattern = path.join(work, 'narrow.png');
  execFileSync('sh', ['-c', `pcxtoppm "$0" | pamcut -width 30 | pnmtopng > "$1"`, path.join(args.samples, 'pattern.pcx'), narrowPattern]);
  const tooWide = path.join(work, 'wide.png');
  execFileSync('sh', ['-c', `pgmmake 0.5 8193 1 | pnmtopng > "$0"`, tooWide]);
  // A PNG that claims 100000 × 100000 pixels: refused on its header, never decoded.
  const claimsHuge = path.join(work, 'huge.png');
  {
    const png = fs.readFileSync(tooWide);
    png.writeUInt32BE(100000, 16);
    png.writeUInt32BE(100000, 20);
    fs.writeFileSync(claimsHuge, png);
  }
  const make = () => page.click('#make');
  const bad = [
    { what: 'a file that is no picture', settings: { period: 100, depth: 15 },
      act: () => page.setInputFiles('#depth-file', notPicture), expect: /not a picture/ },
    { what: 'a picture past the size limit', settings: { period: 100, depth: 15 },
      act: () => page.setInputFiles('#depth-file', tooWide), expect: /too large/ },
    { what: 'a PNG stating a huge size', settings: { period: 100, depth: 15 },
      act: () => page.setInputFiles('#depth-file', claimsHuge), expect: /too large \(100000 × 100000/ },
    { what: 'a period wider than the picture', settings: { period: 700, depth: 15 }, act: make,
      expect: /period .* wider than the depth picture/ },
    { what: 'a depth of half the period', settings: { period: 100, depth: 50 }, act: make,
      expect: /below half the period/ },
    { what: 'a pattern narrower than the period', settings: { period: 40, depth: 15 },
      act: () => page.setInputFiles('#pattern-file', narrowPattern), expect: /narrower than the period/ },
    { what: 'a period that is not whole', settings: { period: '12.5', depth: 15 }, act: make, expect: /whole number/ },
  ];
  for (const b of bad) {
    // The settings first (choosing the sample makes a picture), then the bad step.
    await setSettings(page, { sample: 'sphere.pcx', ...b.settings });
    await page.waitForFunction(() => document.getElementById('stereogram').dataset.state === 'done' ||
      document.getElementById('error').textContent !== '', null, { timeout: 30000 });
    const before = await canvasPixels(page);
    await page.evaluate(() => { document.getElementById('error').textContent = ''; });
    await b.act();
    await page.waitForFunction(() => document.getElementById('error').textContent !== '', null, { timeout: 10000 });
    const message = await page.textContent('#error');
    check(b.expect.test(message), `${b.what}: "${message}"`);
    const after = await canvasPixels(page);
    check(after.width === before.width && after.height === before.height && Buffer.compare(after.rgba, before.rgba) === 0,
      `${b.what}: the previous picture stays`);
  }

  // Opened from a file, without a server: the engine and samples are embedded.
  {
    const expected = alzuraPicture('from-file', { sample: 'pyramid.pcx', period: 64, cross: true });
    const local = await context.newPage();
    local.on('pageerror', (e) => pageErrors.push(String(e)));
    await local.goto(`file://${path.resolve(args.dist, 'index.html')}`);
    await local.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: 30000 });
    // Until it is edited, the depth follows the period: round(period / 5).
    check(await local.inputValue('#depth') === '25', 'the depth starts at 25 for the period 125');
    await local.fill('#period', '88');
    check(await local.inputValue('#depth') === '18', 'the depth follows a new period until edited');
    await setSettings(local, { sample: 'pyramid.pcx', period: 64, depth: 15, cross: true });
    await makeAndWait(local);
    check(firstDifference(await canvasPixels(local), expected) === null, 'the page opened from a file gives alzura\'s picture');
    await local.close();
  }

  // Text as the depth: typed, Enter makes it, in the size chosen.
  const waitDone = (p, id = 'stereogram') => p.waitForFunction((which) => document.getElementById(which).dataset.state === 'done' ||
    document.getElementById('error').textContent !== '', id, { timeout: 30000 });
  const sphere = await setSettings(page, { sample: 'sphere.pcx', period: 100, depth: 20 }).then(() => makeAndWait(page))
    .then(() => canvasPixels(page));
  {
    await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
    await page.fill('#text', 'Hi 3D');
    check(await page.inputValue('#sample') === 'text', 'typing a text makes it the depth source');
    await page.press('#text', 'Enter');
    await waitDone(page);
    const shown = await canvasPixels(page);
    check(await page.textContent('#error') === '' && shown.width === 640 && shown.height === 480,
      `a typed text gives a 640 × 480 stereogram (${await page.textContent('#error')})`);
    check(Buffer.compare(shown.rgba, sphere.rgba) !== 0, 'the text\'s stereogram is not the sample\'s');
    check(/^Done:/.test(await page.textContent('#status')), 'the status says the build is done');
    for (const profile of ['0', '2']) {
      await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
      await page.selectOption('#profile', profile);
      await waitDone(page);
      check(Buffer.compare((await canvasPixels(page)).rgba, shown.rgba) !== 0, `profile ${profile} gives another relief`);
    }
    await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
    await page.selectOption('#text-size', '800x600');
    await waitDone(page);
    const larger = await canvasPixels(page);
    check(larger.width === 800 && larger.height === 600, 'the text is made at the size chosen');
    await page.selectOption('#text-size', '640x480');
    await waitDone(page);
    await page.fill('#text', '   ');
    await page.evaluate(() => { document.getElementById('error').textContent = ''; });
    await page.click('#make');
    await page.waitForFunction(() => document.getElementById('error').textContent !== '', null, { timeout: 10000 });
    check(/Type a text/.test(await page.textContent('#error')), 'an empty text is refused with a message');
    await page.fill('#text', 'Hi 3D');
    await makeAndWait(page);
  }

  // Show me: the aids of the stereogram on the page, read back out of it.
  {
    await setSettings(page, { sample: 'sphere.pcx', period: 100, depth: 18 });
    await makeAndWait(page);
    const kinds = [
      { value: '0', name: 'anaglyph', width: 640, coloured: true },
      { value: '1', name: 'relief', width: 640, coloured: false },
      { value: '2', name: 'side by side', width: 1280, coloured: true },
      { value: 'wiggle', name: 'wiggle', width: 640, coloured: true },
    ];
    for (const k of kinds) {
      await page.selectOption('#aid-kind', k.value);
      await page.evaluate(() => { document.getElementById('aid').dataset.state = 'waiting'; });
      await page.click('#show-me');
      await waitDone(page, 'aid');
      const aid = await page.evaluate(() => {
        const c = document.getElementById('aid');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let red = 0;
        let grey = 0;
        const tones = new Set();
        for (let i = 0; i < d.length; i += 4) {
          if (d[i] !== d[i + 1] || d[i + 1] !== d[i + 2]) red++;
          else grey++;
          tones.add(d[i]);
        }
        return { width: c.width, height: c.height, red, grey, tones: tones.size, visible: !document.getElementById('aid-box').hidden,
          error: document.getElementById('error').textContent };
      });
      check(aid.visible && aid.error === '' && aid.width === k.width && aid.height === 480,
        `show me: the ${k.name} appears at ${k.width} × 480 (${aid.width} × ${aid.height}, ${aid.error})`);
      // The anaglyph has its red and cyan where the sphere stands out; the relief
      // is greys in many shades.
      if (k.value === '0') check(aid.red > 10000 && aid.grey > 10000, `the anaglyph has colour fringes on the sphere only (${aid.red} / ${aid.grey})`);
      if (k.value === '1') check(aid.red === 0 && aid.tones > 20, `the relief is shades of grey (${aid.tones} shades)`);
    }
    await page.evaluate(() => { document.getElementById('stereogram').dataset.state = 'waiting'; });
    await page.click('#make');
    await waitDone(page);
    check(await page.evaluate(() => document.getElementById('aid-box').hidden), 'a new stereogram hides the aid of the old one');
  }

  // The page as a person first sees it in a 1280 x 800 window, for the
  // documentation: the picture in sight, its frame no wider than it, the build
  // seen under way and then done.
  {
    const first = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    first.on('requestfailed', (r) => failed.push(`${r.url()} (${r.failure() && r.failure().errorText})`));
    first.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.url()} (${r.status()})`); });
    const fresh = await first.newPage();
    fresh.on('pageerror', (e) => pageErrors.push(String(e)));
    await fresh.goto(`${origin}/index.html`);
    await fresh.waitForFunction(() => /^Building/.test(document.getElementById('status').textContent), null, { timeout: 30000 });
    check(await fresh.evaluate(() => document.getElementById('progress').value > 0 ||
      document.getElementById('stereogram').dataset.state === 'building'), 'the first build is seen under way');
    await waitDone(fresh);
    check(/^Done:/.test(await fresh.textContent('#status')), 'and then done');
    const icon = await fresh.evaluate(() => (document.querySelector('link[rel~=icon]') || {}).href || '');
    check(icon.startsWith('data:image/'), 'the page names its favicon');
    await fresh.screenshot({ path: path.join(work, 'web-screenshot.png') });
    const box = await fresh.evaluate(() => {
      const r = document.getElementById('picture').getBoundingClientRect();
      const c = document.getElementById('stereogram').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, width: r.width, canvas: c.width };
    });
    check(box.top >= 0 && box.top < 800, `the picture's box starts within the 1280 × 800 window (top ${box.top})`);
    check(box.bottom <= 800, `the whole picture is above the fold (bottom ${box.bottom})`);
    check(box.width <= box.canvas + 2, `the picture's frame is no wider than the picture (${box.width} for ${box.canvas})`);
    await first.close();
  }

  check(pageErrors.length === 0, `no script errors (${pageErrors.join('; ')})`);
} finally {
  await browser.close();
  server.close();
}
check(outside.length === 0, `no request left 127.0.0.1 (${outside.join(', ')})`);
check(failed.length === 0, `no request failed, a favicon's included (${failed.join(', ')})`);
console.log(failures === 0 ? 'all checks passed' : `${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
